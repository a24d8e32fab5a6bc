#!/usr/bin/env bash
# Whether two builds of PAGITOR print and show the same: every corpus
# program as saved here (LF line ends) and as DOS saves it (CR LF and a
# Ctrl+Z), and a 50 MB program made from the corpus. The listings are
# compared byte for byte but for the date and time of their headers; the
# screens byte for byte.
#
#   bench/compare_outputs.sh OLD_BINARY NEW_BINARY
set -euo pipefail
cd "$(dirname "$0")/.."

. bench/programs.sh
take_two_builds "$@"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PAGITOR_LPT2= PAGITOR_LPT3=

# Lists |name| in the work folder with |binary|: the listing goes to
# $work/NAME.TAG, the screen to $work/NAME.TAG.screen.
list() {  # binary tag name
  printf ' %s\r ' "$3" > "$work/keys"
  rm -f "$work/lpt1.spool"
  (cd "$work" && PAGITOR_LPT1="$work/lpt1.spool" timeout 300 "$1" < "$work/keys" \
    > "$work/$3.$2.screen")
  mv "$work/lpt1.spool" "$work/$3.$2"
}

# Lists |name| with both builds; complains and counts when they differ.
differences=0
compare() {  # name label
  list "$old" old "$1"
  list "$new" new "$1"
  if ! same_listing "$work/$1.old" "$work/$1.new"; then
    echo "$2: the listings differ" >&2
    differences=$((differences + 1))
  elif ! cmp -s "$work/$1.old.screen" "$work/$1.new.screen"; then
    echo "$2: the screens differ" >&2
    differences=$((differences + 1))
  fi
  rm -f "$work/$1".*
}

programs=0
for program in "$corpus"/*.bas; do
  cp "$program" "$work/LF.BAS"
  sed 's/$/\r/' "$program" > "$work/DOS.BAS" && printf '\032' >> "$work/DOS.BAS"
  compare LF.BAS "$(basename "$program") (LF)"
  compare DOS.BAS "$(basename "$program") (DOS)"
  programs=$((programs + 1))
done
make_program $((megabytes * 1024 * 1024)) "$work/BIG.BAS"
compare BIG.BAS "the ${megabytes} MB program"

echo "$programs corpus programs in two forms and a ${megabytes} MB program: $differences differences"
[ "$differences" -eq 0 ]
