#!/usr/bin/env bash
# Two builds of PAGITOR side by side in one run, with the same programs:
# the instructions a listed byte costs (callgrind, whole run, on a 5 MB
# DOS-saved program made of superstartrek.bas), the time of a 50 MB listing
# against `cat` and `pr -f -h NAME` (medians, the four run in turn), the peak
# memory, and the whole run of a 10 KB program (start to exit, keys from a
# pipe). Both builds must print the same bytes.
#
#   bench/compare_bench.sh OLD_BINARY NEW_BINARY
#   BENCH_MB=50 BENCH_RUNS=5 TREK_MB=5 SHORT_RUNS=31 bench/compare_bench.sh old new
set -euo pipefail
cd "$(dirname "$0")/.."

. bench/programs.sh
take_two_builds "$@"
runs=${BENCH_RUNS:-5}
trek_megabytes=${TREK_MB:-5}
short_runs=${SHORT_RUNS:-31}
command -v valgrind > /dev/null || { echo "valgrind is not installed" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_program $((megabytes * 1024 * 1024)) "$work/BENCH.BAS"
make_trek_program $((trek_megabytes * 1024 * 1024)) "$work/TREK.BAS"
make_short_program $((10 * 1024)) "$work/SHORT.BAS"
max_kib=$(($(stat -c %s "$work/BENCH.BAS") / 1024 * 4 + 1024))
export PAGITOR_LPT1="$work/lpt1.spool" PAGITOR_LPT2= PAGITOR_LPT3=

# Lists |name| with |binary| as a user does without a terminal: a key for
# the notice screen, the name and Enter on standard input. Prints the wall
# time in seconds and the peak memory in KiB; the listing is left in
# $work/NAME.BINARY-TAG.
list() {  # binary tag name
  printf ' %s\r' "$3" > "$work/keys"
  rm -f "$PAGITOR_LPT1"
  local start end
  start=$EPOCHREALTIME
  (cd "$work" && ulimit -f "$max_kib" &&
    timeout 300 /usr/bin/time -f %M -o "$work/rss" "$1" < "$work/keys" > "$work/screen.$2")
  end=$EPOCHREALTIME
  mv "$PAGITOR_LPT1" "$work/$3.$2"
  echo "$start $end $(tail -n 1 "$work/rss")" | awk '{ printf "%.6f %d\n", $2 - $1, $3 }'
}

# Times one run of the peers on BENCH.BAS: pr or cat.
peer() {  # pr | cat
  local start end
  start=$EPOCHREALTIME
  case $1 in
    pr) (cd "$work" && pr -f -h BENCH.BAS BENCH.BAS > "$work/pr.out") ;;
    cat) (cd "$work" && cat BENCH.BAS > "$work/cat.out") ;;
  esac
  end=$EPOCHREALTIME
  echo "$start $end" | awk '{ printf "%.6f 0\n", $2 - $1 }'
}

# The instructions of a whole run of |binary| on |name|, per byte of the file.
instructions() {  # binary name
  printf ' %s\r' "$2" > "$work/keys"
  rm -f "$PAGITOR_LPT1"
  (cd "$work" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" \
    < "$work/keys" > /dev/null 2> "$work/callgrind.log")
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/callgrind.log"
}

median() { sort -n | awk '{ t[NR] = $1 } END { printf "%.4f", t[int((NR + 1) / 2)] }'; }
largest() { awk '{ if ($2 > m) m = $2 } END { printf "%d", m }'; }

# The same bytes on paper and on the screen from both builds.
for name in BENCH.BAS TREK.BAS SHORT.BAS; do
  list "$old" old "$name" > /dev/null
  list "$new" new "$name" > /dev/null
  same_listing "$work/$name.old" "$work/$name.new" ||
    { echo "the builds list $name differently" >&2; exit 1; }
  cmp -s "$work/screen.old" "$work/screen.new" ||
    { echo "the builds show different screens for $name" >&2; exit 1; }
done
bytes_trek=$(stat -c %s "$work/TREK.BAS")
bytes_bench=$(stat -c %s "$work/BENCH.BAS")
bytes_short=$(stat -c %s "$work/SHORT.BAS")
listed_bench=$(stat -c %s "$work/BENCH.BAS.new")

ir_old=$(instructions "$old" TREK.BAS)
ir_new=$(instructions "$new" TREK.BAS)
ir_short_old=$(instructions "$old" SHORT.BAS)
ir_short_new=$(instructions "$new" SHORT.BAS)

# The four on the 50 MB program, in turn, |runs| times.
: > "$work/t.old" && : > "$work/t.new" && : > "$work/t.pr" && : > "$work/t.cat"
for ((i = 0; i < runs; i++)); do
  list "$old" old BENCH.BAS >> "$work/t.old"
  list "$new" new BENCH.BAS >> "$work/t.new"
  peer pr >> "$work/t.pr"
  peer cat >> "$work/t.cat"
done
# The 10 KB program, the two builds in turn.
: > "$work/s.old" && : > "$work/s.new"
for ((i = 0; i < short_runs; i++)); do
  list "$old" old SHORT.BAS >> "$work/s.old"
  list "$new" new SHORT.BAS >> "$work/s.new"
done

awk -v trek="$bytes_trek" -v bench="$bytes_bench" -v short="$bytes_short" -v listed="$listed_bench" \
    -v runs="$runs" -v short_runs="$short_runs" \
    -v ir_old="$ir_old" -v ir_new="$ir_new" -v irs_old="$ir_short_old" -v irs_new="$ir_short_new" \
    -v t_old="$(median < "$work/t.old")" -v t_new="$(median < "$work/t.new")" \
    -v t_pr="$(median < "$work/t.pr")" -v t_cat="$(median < "$work/t.cat")" \
    -v m_old="$(cat "$work/t.old" "$work/s.old" | largest)" \
    -v m_new="$(cat "$work/t.new" "$work/s.new" | largest)" \
    -v s_old="$(median < "$work/s.old")" -v s_new="$(median < "$work/s.new")" 'BEGIN {
  printf "programs: %.1f MB (superstartrek.bas), %.1f MB (the corpus, listed as %.1f MB), %.1f KB\n",
         trek / 1e6, bench / 1e6, listed / 1e6, short / 1e3
  printf "the two builds print the same bytes and show the same screens for all three\n\n"
  printf "| %-44s | %10s | %10s | %-8s |\n", "measure", "old", "new", "goal"
  printf "|%s|%s|%s|%s|\n", "----------------------------------------------", "------------", "------------", "----------"
  printf "| %-44s | %10.2f | %10.2f | %-8s |\n", "instructions per byte, 5 MB (callgrind)", ir_old / trek, ir_new / trek, "<= 6"
  printf "| %-44s | %10.3f | %10.3f | %-8s |\n", "seconds for 50 MB, median of " runs, t_old, t_new, ""
  printf "| %-44s | %10.2f | %10.2f | %-8s |\n", "pagitor / cat on 50 MB (cat " sprintf("%.3f", t_cat) " s)", t_old / t_cat, t_new / t_cat, "<= 3"
  printf "| %-44s | %10.3f | %10.3f | %-8s |\n", "pagitor / pr on 50 MB (pr " sprintf("%.3f", t_pr) " s)", t_old / t_pr, t_new / t_pr, "<= 0.15"
  printf "| %-44s | %10.1f | %10.1f | %-8s |\n", "peak memory, MiB", m_old / 1024, m_new / 1024, "< 8"
  printf "| %-44s | %10.2f | %10.2f | %-8s |\n", "10 KB whole run, ms, median of " short_runs, s_old * 1000, s_new * 1000, "no slower"
  printf "| %-44s | %10.2f | %10.2f | %-8s |\n", "10 KB whole run, million instructions", irs_old / 1e6, irs_new / 1e6, "no more"
}'
