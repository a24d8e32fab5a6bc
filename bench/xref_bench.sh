#!/usr/bin/env bash
# The whole run with the cross-reference (PAGITOR_XREF=1) against without,
# side by side in one run: the median times, their ratio and the peak
# memory of each, whole process, on a 5 MB DOS-saved program made of
# superstartrek.bas with its lines numbered anew; then the 50 MB program of
# listing_bench.sh with the cross-reference, once, its time and memory.
#
#   bench/xref_bench.sh             # build/bench/pagitor, 5 runs each
#   PAGITOR_BIN=build/pagitor BENCH_RUNS=3 TREK_MB=5 BENCH_MB=50 bench/xref_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."

. bench/programs.sh
take_one_build
trek_megabytes=${TREK_MB:-5}
megabytes=${BENCH_MB:-50}
corpus=${PAGITOR_CORPUS:-../shared/corpus/basic-computer-games}
[ -d "$corpus" ] || { echo "no corpus at $corpus" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PAGITOR_LPT1="$work/lpt1.spool" PAGITOR_LPT2= PAGITOR_LPT3=

make_trek_program $((trek_megabytes * 1024 * 1024)) "$work/TREK.BAS"

# One run listing |name|, with the cross-reference when |xref| is 1; prints
# the wall time in seconds and the peak memory in KiB. A runaway run stops
# at a time limit and a cap on what it writes.
measure() {  # name xref
  local start end
  printf ' %s\r' "$1" > "$work/keys"
  rm -f "$PAGITOR_LPT1"
  start=$EPOCHREALTIME
  (cd "$work" && ulimit -f $((4 * 1024 * 1024)) && PAGITOR_XREF=$2 \
    timeout 900 /usr/bin/time -f %M -o "$work/rss" "$bin" < "$work/keys" > /dev/null)
  end=$EPOCHREALTIME
  echo "$start $end $(tail -n 1 "$work/rss")" | awk '{ printf "%.6f %d\n", $2 - $1, $3 }'
}

median() { sort -n | awk '{ t[NR] = $1 } END { printf "%.4f", t[int((NR + 1) / 2)] }'; }
largest() { awk '{ if ($2 > m) m = $2 } END { printf "%d", m }'; }

measure TREK.BAS 0 > /dev/null  # warms the caches
measure TREK.BAS 1 > /dev/null
[ "$(grep -c 'LINE REFERENCES' "$PAGITOR_LPT1")" -eq 1 ] || { echo "no cross-reference printed" >&2; exit 1; }
: > "$work/without"
: > "$work/with"
for ((i = 0; i < runs; i++)); do
  measure TREK.BAS 0 >> "$work/without"
  measure TREK.BAS 1 >> "$work/with"
done
awk -v bytes="$(stat -c %s "$work/TREK.BAS")" -v t0="$(median < "$work/without")" \
    -v t1="$(median < "$work/with")" -v m0="$(largest < "$work/without")" \
    -v m1="$(largest < "$work/with")" 'BEGIN {
  printf "%.1f MB program, median of %d runs: without %.3f s, peak %.1f MiB; with the cross-reference %.3f s, peak %.1f MiB\n",
         bytes / 1e6, '"$runs"', t0, m0 / 1024, t1, m1 / 1024
  printf "ratio with / without: time %.2f, peak memory %.2f\n", t1 / t0, m1 / m0 }'

make_program $((megabytes * 1024 * 1024)) "$work/BENCH.BAS"
read -r t m < <(measure BENCH.BAS 1)
grep -q 'VARIABLES   (A NAME' "$PAGITOR_LPT1" || { echo "the 50 MB cross-reference is not whole" >&2; exit 1; }
awk -v bytes="$(stat -c %s "$work/BENCH.BAS")" -v t="$t" -v m="$m" \
    -v pages="$(grep -c $'\f' "$PAGITOR_LPT1")" 'BEGIN {
  printf "%.1f MB program with the cross-reference: %.3f s, peak %.1f MiB, %d pages\n", bytes / 1e6, t, m / 1024, pages }'
