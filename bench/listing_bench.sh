#!/usr/bin/env bash
# Lists a large DOS-saved BASIC program (CR LF line ends, a Ctrl+Z at the
# end, made from the corpus) with the real binary to a spool file, beside
# `pr -f -h NAME` and `cat` of the same file, and prints the times, their
# ratios and PAGITOR's peak memory.
#
#   bench/listing_bench.sh            # build/bench/pagitor, 50 MB, 5 runs each
#   PAGITOR_BIN=build/pagitor BENCH_MB=10 BENCH_RUNS=3 bench/listing_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."

bin=$(realpath "${PAGITOR_BIN:-build/bench/pagitor}")
corpus=${PAGITOR_CORPUS:-../shared/corpus/basic-computer-games}
megabytes=${BENCH_MB:-50}
runs=${BENCH_RUNS:-5}
[ -x "$bin" ] || { echo "no binary at $bin: cmake --preset bench && cmake --build --preset bench" >&2; exit 1; }
[ -d "$corpus" ] || { echo "no corpus at $corpus" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. bench/programs.sh
make_program $((megabytes * 1024 * 1024)) "$work/BENCH.BAS"
make_program $((megabytes * 1024 * 1024 / 10)) "$work/SMALL.BAS"
size=$(stat -c %s "$work/BENCH.BAS")
max_kib=$((size / 1024 * 4 + 1024))

have_time=0
[ -x /usr/bin/time ] && have_time=1
export PAGITOR_LPT1="$work/lpt1.spool"

# Runs the program "$@" in the work folder, standard input from $1 and
# output to $2; prints its wall time in seconds and its peak resident
# memory in KiB (0 when /usr/bin/time is missing).
measure() {
  local in=$1 out=$2 start end kib=0
  shift 2
  start=$(date +%s%N)
  # A runaway program stops at a time limit and a cap on the size of what it writes.
  if [ "$have_time" = 1 ]; then
    (cd "$work" && ulimit -f "$max_kib" &&
      timeout 300 /usr/bin/time -f %M -o "$work/rss" "$@" < "$in" > "$out")
    kib=$(tail -n 1 "$work/rss")
  else
    (cd "$work" && ulimit -f "$max_kib" && timeout 300 "$@" < "$in" > "$out")
  fi
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 ))" "$kib" | awk '{ printf "%.4f %d\n", $1 / 1e6, $2 }'
}

# One run of each. PAGITOR is driven as a user drives it without a
# terminal: a key for the notice screen, the file name and Enter on
# standard input; the printer is a spool file, always appended to.
run() {  # pagitor NAME | pr | cat
  case $1 in
    pagitor)
      rm -f "$PAGITOR_LPT1"
      printf ' %s\r' "$2" > "$work/keys"
      measure "$work/keys" /dev/null "$bin" ;;
    pr) measure /dev/null "$work/pr.out" pr -f -h BENCH.BAS BENCH.BAS ;;
    cat) measure /dev/null "$work/cat.out" cat BENCH.BAS ;;
  esac
}

# The median time of |runs| runs, and the largest peak memory.
median_of() {
  local i
  for ((i = 0; i < runs; i++)); do run "$@"; done |
    sort -n | awk '{ t[NR] = $1; if ($2 > m) m = $2 } END { printf "%.4f %d\n", t[int((NR + 1) / 2)], m }'
}

# A first run warms the page cache and shows that the listing is whole.
run pagitor BENCH.BAS > /dev/null
spool=$(stat -c %s "$PAGITOR_LPT1")
pages=$(tr -cd '\f' < "$PAGITOR_LPT1" | wc -c)
[ "$(tail -c 3 "$PAGITOR_LPT1" | od -An -tx1 | tr -d ' ')" = 0c0d0a ] ||
  { echo "the listing does not end with the form feed" >&2; exit 1; }

read -r t_pagitor m_pagitor < <(median_of pagitor BENCH.BAS)
read -r t_pr _ < <(median_of pr)
read -r t_cat _ < <(median_of cat)
read -r _ m_small < <(run pagitor SMALL.BAS)

awk -v size="$size" -v spool="$spool" -v pages="$pages" -v runs="$runs" \
    -v tp="$t_pagitor" -v tr="$t_pr" -v tc="$t_cat" -v mp="$m_pagitor" -v ms="$m_small" \
    -v have_time="$have_time" 'BEGIN {
  printf "program: %.1f MB, listed as %.1f MB on %d pages; median of %d runs\n",
         size / 1e6, spool / 1e6, pages, runs
  printf "  pagitor  %.3f s\n  pr       %.3f s\n  cat      %.3f s\n", tp, tr, tc
  printf "  pagitor / pr  = %.2f (goal: at most 0.50)\n", tp / tr
  printf "  pagitor / cat = %.2f\n", tp / tc
  if (have_time) {
    printf "  peak memory: %.1f MiB for this program, %.1f MiB for one a tenth its size (goal: under 16)\n",
           mp / 1024, ms / 1024
  } else {
    print "  peak memory: /usr/bin/time is not installed"
  }
}'
