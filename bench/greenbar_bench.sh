#!/usr/bin/env bash
# Greenbar paper against plain paper: a DOS-saved program of 100 pages
# listed with the real binary to a PDF file (A4), PAGITOR_PAPER=greenbar
# against PAGITOR_PAPER=plain, side by side in one run; prints the median
# times, their ratio, the PDF sizes and the peak memory of each.
#
#   bench/greenbar_bench.sh           # build/bench/pagitor, 5 runs each
#   PAGITOR_BIN=build/pagitor BENCH_RUNS=9 bench/greenbar_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."

bin=$(realpath "${PAGITOR_BIN:-build/bench/pagitor}")
runs=${BENCH_RUNS:-5}
[ -x "$bin" ] || { echo "no binary at $bin: cmake --preset bench && cmake --build --preset bench" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "greenbar_bench.sh needs /usr/bin/time (package time)" >&2; exit 1; }
command -v pdfinfo > /dev/null || { echo "greenbar_bench.sh needs pdfinfo (poppler-utils)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 100 pages: 57 one-line statements a page, CR LF, Ctrl+Z.
awk -v lines=$((100 * 57)) 'BEGIN {
  for (n = 1; n <= lines; n++)
    printf "%d PRINT \"ROW %d OF THE TABLE\";A(%d);B$;X+%d\r\n", n * 10, n, n % 97, n % 13
  printf "\032" }' > "$work/P100.BAS"
printf ' P100.BAS\r' > "$work/keys"

# One run on |stock| paper; prints the wall time in seconds and the peak memory in KiB.
measure() {  # stock
  local start end
  rm -f "$work/out.pdf"
  start=$EPOCHREALTIME
  (cd "$work" && ulimit -f $((1024 * 1024)) && PAGITOR_LPT1=out.pdf PAPERSIZE=a4 PAGITOR_PAPER=$1 \
    timeout 300 /usr/bin/time -f %M -o "$work/rss" "$bin" < "$work/keys" > /dev/null)
  end=$EPOCHREALTIME
  echo "$start $end $(tail -n 1 "$work/rss")" | awk '{ printf "%.6f %d\n", $2 - $1, $3 }'
}

median() { sort -n | awk '{ t[NR] = $1 } END { printf "%.4f", t[int((NR + 1) / 2)] }'; }
largest() { awk '{ if ($2 > m) m = $2 } END { printf "%d", m }'; }

for stock in plain greenbar; do
  measure "$stock" > /dev/null  # warms the caches; the PDF is whole
  pdfinfo "$work/out.pdf" | awk '/^Pages:/ { print $2 }' > "$work/pages.$stock"
  stat -c %s "$work/out.pdf" > "$work/size.$stock"
  : > "$work/times.$stock"
done
for ((i = 0; i < runs; i++)); do
  for stock in plain greenbar; do measure "$stock" >> "$work/times.$stock"; done
done
awk -v sheets="$(cat "$work/pages.greenbar")" -v plainSheets="$(cat "$work/pages.plain")" \
    -v tp="$(median < "$work/times.plain")" -v tg="$(median < "$work/times.greenbar")" \
    -v mp="$(largest < "$work/times.plain")" -v mg="$(largest < "$work/times.greenbar")" \
    -v sp="$(cat "$work/size.plain")" -v sg="$(cat "$work/size.greenbar")" 'BEGIN {
  if (sheets != plainSheets) { print "the two PDFs have different page counts" > "/dev/stderr"; exit 1 }
  printf "%d sheets, median of %d runs: plain %.3f s (%.2f MB, peak %.1f MiB); greenbar %.3f s (%.2f MB, peak %.1f MiB)\n",
         sheets, '"$runs"', tp, sp / 1e6, mp / 1024, tg, sg / 1e6, mg / 1024
  printf "ratio greenbar / plain: time %.2f, size %.2f, peak memory %.2f\n", tg / tp, sg / sp, mg / mp }'
