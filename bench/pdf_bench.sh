#!/usr/bin/env bash
# Lists DOS-saved BASIC programs of 100 and of 10,000 pages with the real
# binary to a PDF file, beside the same listings to a spool file, and
# prints sheets per second, the time ratio PDF / spool and the peak memory
# of each, whole process.
#
#   bench/pdf_bench.sh            # build/bench/pagitor, 5 runs each
#   PAGITOR_BIN=build/pagitor BENCH_RUNS=3 bench/pdf_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."

bin=$(realpath "${PAGITOR_BIN:-build/bench/pagitor}")
runs=${BENCH_RUNS:-5}
[ -x "$bin" ] || { echo "no binary at $bin: cmake --preset bench && cmake --build --preset bench" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "pdf_bench.sh needs /usr/bin/time (package time)" >&2; exit 1; }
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

# One run of PAGITOR listing $1 to $2 in the work folder, keys from a pipe;
# prints the wall time in seconds and the peak resident memory in KiB. A
# runaway run stops at a time limit and a cap on what it writes.
measure() {  # program, printer
  local start end
  rm -f "$work/$2"
  printf ' %s\r' "$1" >"$work/keys"
  start=$(date +%s%N)
  (cd "$work" && ulimit -f $((1024 * 1024)) && PAGITOR_LPT1="$2" PAPERSIZE=a4 \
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

echo "median of $runs runs, $bin"
report 100
report 10000
awk -v small="$(cat "$work/peak.100")" -v large="$(cat "$work/peak.10000")" 'BEGIN {
  printf "peak memory, 10,000 sheets / 100 sheets: %.2f (goal: at most 2)\n", large / small }'
echo "goal: 100 sheets in under 0.5 s"
