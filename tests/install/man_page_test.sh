#!/usr/bin/env bash
# The manual page renders without a warning, with man-db and groff alike,
# and has the sections a user looks for.
# Usage: man_page_test.sh PAGE
set -euo pipefail
page=$1
warnings=$({ MANWIDTH=80 man --warnings -l "$page" >/dev/null; } 2>&1)
[ -z "$warnings" ] || { echo "man: $warnings" >&2; exit 1; }
warnings=$(groff -ww -z -man "$page" 2>&1)
[ -z "$warnings" ] || { echo "groff: $warnings" >&2; exit 1; }
for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS PRINTERS "FILE NAMES" ENVIRONMENT \
  "EXIT STATUS" FILES EXAMPLES BUGS "REPORTING BUGS"; do
  grep -q "^\.SH \"\?$section\"\?\$" "$page" || { echo "no section $section" >&2; exit 1; }
done
echo "$page renders without warnings"
