#!/usr/bin/env bash
# The includes of src/ run one way:
#   base/      includes only base/;
#   platform/  base/ and platform/;
#   the model (listing/, input/, output/, errors/, machine.*) never host/;
#   host/      never the model;
#   main.cc    anything: it puts a machine on the host.
# Then the same check is shown to fail on a copy with a wrong include.
# Usage: include_rule_test.sh SOURCE_DIR
set -euo pipefail
src=$(cd "$1" && pwd)

# Prints every include of the tree under $1 that breaks the rule.
wrong_includes() {
  local root=$1 file rel target
  while IFS= read -r file; do
    rel=${file#"$root"/}
    while IFS= read -r target; do
      case "$rel" in
        base/*) [[ $target == base/* ]] || echo "$rel includes $target";;
        platform/*) [[ $target == base/* || $target == platform/* ]] || echo "$rel includes $target";;
        host/*) [[ $target =~ ^(listing|input|output|errors)/|^machine\.h$ ]] && echo "$rel includes $target";;
        main.cc) ;;
        *) [[ $target == host/* ]] && echo "$rel includes $target";;
      esac
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
  done < <(find "$root" -name '*.h' -o -name '*.cc')
  return 0
}

found=$(wrong_includes "$src")
if [ -n "$found" ]; then
  echo "includes that run the wrong way:" >&2
  echo "$found" >&2
  exit 1
fi

# The check itself: each wrong include planted in a copy is found.
copy=$(mktemp -d "${TMPDIR:-/tmp}/pagitor-layout-XXXXXX")
trap 'rm -rf "$copy"' EXIT
for plant in "listing/page_header.cc host/process/real_clock.h" \
  "base/cp437.cc platform/host.h" "platform/display.h host/terminal/terminal_display.h" \
  "host/files/host_names.cc input/file_spec.h"; do
  read -r into target <<<"$plant"
  rm -rf "${copy:?}"/*
  cp -r "$src"/. "$copy"
  printf '#include "%s"\n' "$target" >>"$copy/$into"
  if ! wrong_includes "$copy" | grep -qxF "$into includes $target"; then
    echo "the check missed $into including $target" >&2
    exit 1
  fi
done
echo "includes run one way; the check finds a planted wrong include"
