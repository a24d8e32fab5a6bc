#!/usr/bin/env bash
# A printer whose libraries cannot be loaded is a printer that is not there:
# with cairo hidden, a PDF printer gives the screen that no printer at all
# gives, and makes no file. The library is hidden by an empty file mounted
# over it in a private mount namespace.
# Usage: missing_library_test.sh BINARY SOURCE_DIR  (root; exits 77, skipped, without it)
set -euo pipefail
binary=$(realpath "$1") source=$(cd "$2" && pwd)
. "$source/tests/install/lib.sh"
in_private_mount_namespace "hiding a library" "$0" "$@"
work=$(mktemp -d "${TMPDIR:-/tmp}/pagitor-hidden-XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -r "$source/examples" "$work/examples"

# run LPT1: the screen of a run that lists HELLO.BAS with LPT1 bound so.
run() {
  (cd "$work/examples" && printf ' HELLO.BAS\r' |
    PAGITOR_LPT1="$1" PAGITOR_LPT2= PAGITOR_LPT3= "$binary") || fail "$binary ended with status $?"
}

none=$(run "")
# awk reads the whole list: leaving early would end ldconfig with SIGPIPE
# when it is still writing, and pipefail would end the test there.
library=$(ldconfig -p | awk '$1 == "libcairo.so.2" && !found {print $NF; found = 1}')
[ -n "$library" ] || fail "libcairo.so.2 is not installed"
: >"$work/empty"
mount --bind "$work/empty" "$(realpath "$library")"
hidden=$(run "$work/listing.pdf")
[ "$hidden" = "$none" ] || fail "without cairo the screen was:"$'\n'"$hidden"$'\n'"not:"$'\n'"$none"
[ ! -e "$work/listing.pdf" ] || fail "without cairo a PDF was made"
echo "without cairo a PDF printer is not there"
