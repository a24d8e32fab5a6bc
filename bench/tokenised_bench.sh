#!/usr/bin/env bash
# Lists tokenised BASIC programs beside their text forms with the real
# binary to a spool file, and prints the instructions of the whole runs
# (callgrind) as a ratio tokenised / text, and the peak memory of each: on
# a real program (SFC.BAS of the test data, 44 KB tokenised, 55 KB as
# text) and on a file of about 5 MB made by repeating the line records of
# the real programs of the test data (their line numbers as they come).
#
#   bench/tokenised_bench.sh          # build/bench: pagitor and tokenised_text
#   BENCH_MB=20 bench/tokenised_bench.sh
#   BENCH_KEEP=/tmp/tok bench/tokenised_bench.sh   # keeps the files made in that folder
#   BENCH_EACH=1 bench/tokenised_bench.sh   # also each program's records alone, to BENCH_MB
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath "${PAGITOR_BUILD:-build/bench}")
bin=$build/pagitor
decode=$build/bench/tokenised_text
megabytes=${BENCH_MB:-5}
data=tests/data/tokenised
for tool in "$bin" "$decode"; do
  [ -x "$tool" ] || { echo "no $tool: cmake --preset bench && cmake --build --preset bench" >&2; exit 1; }
done
command -v valgrind > /dev/null || { echo "valgrind is needed" >&2; exit 1; }

work=${BENCH_KEEP:-$(mktemp -d)}
mkdir -p "$work"
[ -n "${BENCH_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
export PAGITOR_LPT1="$work/lpt1.spool"

# The line records of |program| (the mark and the end mark left off, and
# what follows it), appended to |records|: the bytes from 1 to its end
# mark, found as the shortest prefix that, given an end mark, decodes to
# the whole text.
records_of() {  # program records
  "$decode" < "$1" > "$work/whole.txt"
  local low=1 high mid
  high=$(stat -c %s "$1")
  while [ $((high - low)) -gt 1 ]; do
    mid=$(((low + high) / 2))
    if { head -c "$mid" "$1"; printf '\0\0\x1a'; } | "$decode" 2> /dev/null |
      cmp -s - "$work/whole.txt"; then high=$mid; else low=$mid; fi
  done
  tail -c +2 "$1" | head -c $((high - 1)) >> "$2"
}
# A program of about BENCH_MB megabytes, |name|.BAS, of |records| over and
# over, and its text form |name|.TXT.
repeated() {  # records name
  local reps i
  reps=$(((megabytes * 1024 * 1024) / $(stat -c %s "$1") + 1))
  { printf '\xff'; for ((i = 0; i < reps; i++)); do cat "$1"; done; printf '\0\0\x1a'; } \
    > "$work/$2.BAS"
  "$decode" < "$work/$2.BAS" > "$work/$2.TXT"
}
# The files listed (names the dialogue takes: at most 8 bytes before the
# dot) and what each is.
names=(SFC BIG)
labels=(SFC BIG)
: > "$work/records"
for program in "$data"/*.BAS; do
  records_of "$program" "$work/records"
  if [ -n "${BENCH_EACH:-}" ]; then
    name=EACH${#names[@]}
    : > "$work/$name.records"
    records_of "$program" "$work/$name.records"
    repeated "$work/$name.records" "$name"
    names+=("$name")
    labels+=("$(basename "$program" .BAS) repeated")
  fi
done
repeated "$work/records" BIG
cp "$data/SFC.BAS" "$work/SFC.BAS"
"$decode" < "$work/SFC.BAS" > "$work/SFC.TXT"

# The instructions of a whole run on |name|, and its peak memory in KiB.
instructions() {  # name
  printf ' %s\r' "$1" > "$work/keys"
  rm -f "$PAGITOR_LPT1"
  (cd "$work" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$bin" \
    < "$work/keys" > /dev/null 2> "$work/callgrind.log")
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/callgrind.log"
}
peak() {  # name
  printf ' %s\r' "$1" > "$work/keys"
  rm -f "$PAGITOR_LPT1"
  (cd "$work" && /usr/bin/time -f %M -o "$work/rss" "$bin" < "$work/keys" > /dev/null)
  tail -n 1 "$work/rss"
}
# The same listing from both forms, but for the name and the time in the
# headers (the two runs may fall in different seconds).
same_listing() {  # name
  local clock='s/[0-9][0-9]:[0-9][0-9]:[0-9][0-9]/XX:XX:XX/'
  printf ' %s.BAS\r' "$1" > "$work/keys"; rm -f "$PAGITOR_LPT1"
  (cd "$work" && "$bin" < "$work/keys" > /dev/null); sed "s/$1\.BAS/$1.XXX/; $clock" "$PAGITOR_LPT1" > "$work/a"
  printf ' %s.TXT\r' "$1" > "$work/keys"; rm -f "$PAGITOR_LPT1"
  (cd "$work" && "$bin" < "$work/keys" > /dev/null); sed "s/$1\.TXT/$1.XXX/; $clock" "$PAGITOR_LPT1" > "$work/b"
  [ -s "$work/a" ] && cmp -s "$work/a" "$work/b"
}

printf '%-28s %12s %12s %14s %14s %7s %9s %9s\n' file "tokenised B" "text B" \
  "Ir tokenised" "Ir text" ratio "KiB tok" "KiB text"
for i in "${!names[@]}"; do
  name=${names[i]}
  same_listing "$name" || { echo "$name.BAS and $name.TXT list differently" >&2; exit 1; }
  ir_tok=$(instructions "$name.BAS")
  ir_txt=$(instructions "$name.TXT")
  printf '%-28s %12d %12d %14d %14d %7.3f %9d %9d\n' "${labels[i]}" \
    "$(stat -c %s "$work/$name.BAS")" "$(stat -c %s "$work/$name.TXT")" "$ir_tok" "$ir_txt" \
    "$(echo "$ir_tok $ir_txt" | awk '{ print $1 / $2 }')" "$(peak "$name.BAS")" "$(peak "$name.TXT")"
done
