#!/usr/bin/env bash
# Lists DOS-saved BASIC programs of 100 and of 10,000 pages with the real
# binary to a PDF file, beside the same listings to a spool file, and
# prints sheets per second, the time ratio PDF / spool and the peak memory
# of each, whole process; then the 100 sheets on greenbar paper
# (PAGITOR_PAPER=greenbar) against plain, the two run in turns: the median
# times, their ratio and the PDF sizes.
#
#   bench/pdf_bench.sh            # build/bench/pagitor, 5 runs each
#   PAGITOR_BIN=build/pagitor BENCH_RUNS=3 bench/pdf_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."

. bench/programs.sh
take_one_build
command -v pdfinfo >/dev/null || { echo "pdf_bench.sh needs pdfinfo (poppler-utils)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A program of |pages| pages: 57 one-line statements a page, CR LF, Ctrl+Z.
make_program() {  # pages, path
  awk -v lines=$(($1 * 57)) 'BEGIN {
    for (n = 1; n <= lines; n++)
      printf "%d PRINT \"ROW %d OF THE TABLE\";A(%d);B$;X+%d\r\n", n * 10, n, n % 97, n % 13
    printf "\032" }' >"$2"
}

# One run of PAGITOR listing $1 to $2 in the work folder, keys from a pipe,
# on paper of the stock $3 (plain when not given); prints the wall time in
# seconds and the peak resident memory in KiB. A runaway run stops at a
# time limit and a cap on what it writes.
measure() {  # program, printer[, stock]
  local start end
  rm -f "$work/$2"
  printf ' %s\r' "$1" >"$work/keys"
  start=$(date +%s%N)
  (cd "$work" && ulimit -f $((1024 * 1024)) && PAGITOR_LPT1="$2" PAPERSIZE=a4 PAGITOR_PAPER="${3:-plain}" \
    timeout 600 /usr/bin/time -f %M -o "$work/rss" "$bin" <"$work/keys" >/dev/null)
  end=$(date +%s%N)
  echo "$(((end - start) / 1000))" "$(tail -n 1 "$work/rss")" | awk '{ printf "%.4f %d\n", $1 / 1e6, $2 }'
}

# The median time and the largest peak memory of |runs| runs.
median_of() {  # program, printer
  local i
  for ((i = 0; i < runs; i++)); do measure "$1" "$2"; done |
    sort -n | awk '{ t[NR] = $1; if ($2 > m) m = $2 } END { printf "%.4f %d\n", t[int((NR + 1) / 2)], m }'
}

report() {  # pages wanted
  local program="P$1.BAS" sheets t_pdf m_pdf t_spool m_spool
  make_program "$1" "$work/$program"
  measure "$program" out.pdf >/dev/null  # warms the caches, shows the PDF is whole
  sheets=$(pdfinfo "$work/out.pdf" | awk '/^Pages:/ { print $2 }')
  read -r t_pdf m_pdf < <(median_of "$program" out.pdf)
  read -r t_spool m_spool < <(median_of "$program" out.spool)
  awk -v s="$sheets" -v tp="$t_pdf" -v mp="$m_pdf" -v ts="$t_spool" -v ms="$m_spool" \
      -v size="$(stat -c %s "$work/out.pdf")" 'BEGIN {
    printf "%6d sheets (PDF %.1f MB): PDF %.3f s, %.0f sheets/s, peak %.1f MiB; spool %.3f s, peak %.1f MiB; PDF / spool time %.1f\n",
           s, size / 1e6, tp, s / tp, mp / 1024, ts, ms / 1024, tp / ts }'
  echo "$m_pdf" >"$work/peak.$1"
}

# The 100 sheets of report 100 on greenbar paper against plain, in turns.
greenbar() {
  local i stock size_plain size_greenbar
  for stock in plain greenbar; do
    measure P100.BAS out.pdf "$stock" >/dev/null
    : >"$work/times.$stock"
  done
  size_greenbar=$(stat -c %s "$work/out.pdf")
  measure P100.BAS out.pdf plain >/dev/null
  size_plain=$(stat -c %s "$work/out.pdf")
  for ((i = 0; i < runs; i++)); do
    for stock in plain greenbar; do measure P100.BAS out.pdf "$stock" >>"$work/times.$stock"; done
  done
  awk -v sp="$size_plain" -v sg="$size_greenbar" -v tp="$(sort -n "$work/times.plain" | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }')" \
      -v tg="$(sort -n "$work/times.greenbar" | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }')" 'BEGIN {
    printf "   100 sheets on greenbar paper: %.3f s (PDF %.2f MB); plain %.3f s (PDF %.2f MB); greenbar / plain time %.2f, size %.2f\n",
           tg, sg / 1e6, tp, sp / 1e6, tg / tp, sg / sp }'
}

echo "median of $runs runs, $bin"
report 100
greenbar
report 10000
awk -v small="$(cat "$work/peak.100")" -v large="$(cat "$work/peak.10000")" 'BEGIN {
  printf "peak memory, 10,000 sheets / 100 sheets: %.2f (goal: at most 2)\n", large / small }'
echo "goal: 100 sheets in under 0.5 s"
