#!/usr/bin/env bash
# Lists the 50 MB program of listing_bench.sh with the real binary to a
# spool file, to a raw queue of a private CUPS scheduler (cups:raw) and to
# a raw TCP printer (socket://), in one run; then a 100-sheet listing to a
# PDF file and to a CUPS queue whose printer takes PDF. Prints the median
# times, their ratios to the spool file's (or the PDF file's) and the peak
# memory of each, whole process, with the peak memory of a listing a tenth
# the size to show that it stays flat.
#
# The servers run in private network, process and mount namespaces (only
# the loopback interface, a /tmp of memory of their own), so it runs as
# root; nothing is sent off the machine and no server outlives it.
#
#   bench/net_bench.sh            # build/bench/pagitor, 50 MB, 5 runs each
#   PAGITOR_BIN=build/pagitor BENCH_MB=10 BENCH_RUNS=3 bench/net_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${PAGITOR_NET_BENCH_INSIDE:-}" ]; then
  [ "$(id -u)" -eq 0 ] || { echo "net_bench.sh runs as root (private namespaces)" >&2; exit 1; }
  for tool in cupsd lpadmin unshare /usr/bin/time pdfinfo; do
    command -v "$tool" >/dev/null || PATH=$PATH:/usr/sbin command -v "$tool" >/dev/null ||
      { echo "net_bench.sh needs $tool: bash tools/setup.sh" >&2; exit 1; }
  done
  export PAGITOR_NET_BENCH_INSIDE=1
  exec unshare --net --pid --fork --kill-child --mount-proc --propagation private bash "$0" "$@"
fi

export PATH=$PATH:/usr/sbin
bin=$(realpath "${PAGITOR_BIN:-build/bench/pagitor}")
sink=$(realpath "${PAGITOR_TCP_SINK:-build/bench/bench/tcp_sink}")
corpus=${PAGITOR_CORPUS:-../shared/corpus/basic-computer-games}
megabytes=${BENCH_MB:-50}
runs=${BENCH_RUNS:-5}
[ -x "$bin" ] || { echo "no binary at $bin: cmake --preset bench && cmake --build --preset bench" >&2; exit 1; }
[ -x "$sink" ] || { echo "no tcp_sink at $sink: cmake --build --preset bench" >&2; exit 1; }

ip link set lo up
mount -t tmpfs -o size=1536m,mode=1777 tmpfs /tmp
work=$(mktemp -d)
chmod 755 "$work"

# --- The programs ---
# The corpus repeated until it is large enough, as DOS saves it (as
# listing_bench.sh makes it); generated lines where there is no corpus.
make_program() {  # bytes, path
  local piece="$work/piece.txt"
  if [ ! -f "$piece" ]; then
    if [ -d "$corpus" ]; then
      cat "$corpus"/*.bas | sed 's/$/\r/' >"$piece"
    else
      awk 'BEGIN { for (n = 1; n <= 20000; n++)
        printf "%d PRINT \"ROW %d\";A(%d):IF X>%d THEN GOSUB 100:REM A REMARK\r\n", n * 10, n, n % 97, n % 13 }' >"$piece"
    fi
  fi
  : >"$2"
  while [ "$(stat -c %s "$2")" -lt "$1" ]; do cat "$piece" >>"$2"; done
  printf '\032' >>"$2"
}
make_program $((megabytes * 1024 * 1024)) "$work/BENCH.BAS"
make_program $((megabytes * 1024 * 1024 / 10)) "$work/SMALL.BAS"
# 100 sheets: 57 one-line statements a page, as pdf_bench.sh makes them.
awk -v lines=$((100 * 57)) 'BEGIN {
  for (n = 1; n <= lines; n++) printf "%d PRINT \"ROW %d OF THE TABLE\";A(%d);B$;X+%d\r\n", n * 10, n, n % 97, n % 13
  printf "\032" }' >"$work/P100.BAS"

# --- The servers ---
# A CUPS scheduler of its own, whose queues' printer reads each document
# as a printer would and keeps nothing.
cups=$work/cups
mkdir -p "$cups"/{etc,spool,cache,state,log,client,bin/backend,bin/daemon,data/mime,data/banners}
chmod -R 755 "$cups"
cp /usr/lib/cups/daemon/cups-exec "$cups/bin/daemon/"
cp /usr/share/cups/mime/mime.types "$cups/data/mime/"
: >"$cups/data/mime/mime.convs"
cat >"$cups/bin/backend/sink" <<'EOF'
#!/bin/sh
[ $# -eq 0 ] && { echo 'direct sink "Unknown" "benchmark printer"'; exit 0; }
cat "${6:--}" >/dev/null
EOF
chmod 755 "$cups/bin/backend/sink"
cat >"$cups/etc/cupsd.conf" <<EOF
Listen $cups/cups.sock
LogLevel warn
Browsing No
WebInterface No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
cat >"$cups/etc/cups-files.conf" <<EOF
ServerRoot $cups/etc
StateDir $cups/state
CacheDir $cups/cache
RequestRoot $cups/spool
TempDir $cups/spool
ServerBin $cups/bin
DataDir $cups/data
AccessLog $cups/log/access_log
ErrorLog $cups/log/error_log
PageLog $cups/log/page_log
EOF
cat >"$cups/pdf.ppd" <<'EOF'
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "BENCH.PPD"
*Manufacturer: "PAGITOR"
*Product: "(Benchmark PDF)"
*ModelName: "Benchmark PDF"
*ShortNickName: "Benchmark PDF"
*NickName: "Benchmark PDF"
*PSVersion: "(3010.000) 0"
*cupsFilter2: "application/pdf application/pdf 0 -"
*OpenUI *PageSize/Media Size: PickOne
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*DefaultImageableArea: A4
*ImageableArea A4/A4: "18 36 577 806"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
EOF
export CUPS_SERVER=$cups/cups.sock CUPS_SERVERROOT=$cups/client HOME=$work
cupsd -f -c "$cups/etc/cupsd.conf" -s "$cups/etc/cups-files.conf" &
for _ in $(seq 200); do [ "$(lpstat -r 2>/dev/null)" = "scheduler is running" ] && break; sleep 0.05; done
lpadmin -p raw -v sink:/ -E
lpadmin -p pdf -v sink:/ -P "$cups/pdf.ppd" -E 2>/dev/null
"$sink" 9100 &
sleep 0.2

# --- The runs ---
# One run of PAGITOR listing $1 on the printer $2 in the work folder, keys
# from a pipe; prints the wall time in seconds and the peak memory in KiB.
measure() {  # program, printer
  local start end
  rm -f "$work/out.spool" "$work/out.pdf"
  printf ' %s\r' "$1" >"$work/keys"
  start=$(date +%s%N)
  (cd "$work" && PAGITOR_LPT1="$2" PAGITOR_LPT2= PAGITOR_LPT3= PAPERSIZE=a4 \
    timeout 600 /usr/bin/time -f %M -o "$work/rss" "$bin" <"$work/keys" >"$work/screen")
  end=$(date +%s%N)
  if grep -q "PRESS\|Press any key" "$work/screen"; then
    echo "the run on $2 failed:" >&2
    cat "$work/screen" >&2
    exit 1
  fi
  echo "$(((end - start) / 1000))" "$(tail -n 1 "$work/rss")" | awk '{ printf "%.4f %d\n", $1 / 1e6, $2 }'
}

# One run of `lp` handing the spool file of the listing to the raw queue:
# the scheduler's own intake of the same bytes (lp ends when the job is
# queued, before it is printed); prints the wall time in seconds.
lp_of_spool() {
  local start end
  start=$(date +%s%N)
  lp -d raw -o raw "$work/listing.spool" >/dev/null
  end=$(date +%s%N)
  echo "$(((end - start) / 1000))" | awk '{ printf "%.4f\n", $1 / 1e6 }'
}

# Runs $1 on each printer after it in turns, |runs| times (so that a change
# in the machine's load falls on each alike) after a run each that warms
# the caches; writes "printer seconds KiB" lines. After each run on the
# spool file, lp hands that file to the raw queue: a line "lp seconds 0".
in_turns() {  # program, printers...
  local program=$1 i printer
  shift
  for printer in "$@"; do measure "$program" "$printer" >/dev/null; done
  for ((i = 0; i < runs; i++)); do
    for printer in "$@"; do
      echo "$printer $(measure "$program" "$printer")"
      if [ "$printer" = out.spool ]; then
        cp "$work/out.spool" "$work/listing.spool"
        echo "lp $(lp_of_spool) 0"
      fi
    done
  done
}

# The median time of each printer of the lines on standard input, its ratio
# to the first's (called |base|), its largest peak memory and the peak
# memory in the file $2 ("printer small seconds KiB" lines), if any.
table() {  # base, small
  awk -v basename="$1" '
    FILENAME == ARGV[1] { small[$1] = $4; next }
    { t[$1, ++n[$1]] = $2; if ($3 > peak[$1]) peak[$1] = $3; if (!($1 in seen)) { seen[$1] = 1; order[++k] = $1 } }
    END {
      for (i = 1; i <= k; i++) {
        p = order[i]
        m = n[p]
        for (a = 1; a <= m; a++) v[a] = t[p, a]
        for (a = 1; a <= m; a++) for (b = a + 1; b <= m; b++) if (v[b] < v[a]) { x = v[a]; v[a] = v[b]; v[b] = x }
        median[p] = v[int((m + 1) / 2)]
      }
      base = median[order[1]]
      for (i = 1; i <= k; i++) {
        p = order[i]
        if (p == "lp") {
          printf "  %-24s %7.3f s  %5.2fx %s  (the scheduler taking in the same bytes)\n", "lp of the spool file", median[p], median[p] / base, basename
        } else if (p in small) {
          printf "  %-24s %7.3f s  %5.2fx %s  peak %5.1f MiB (%5.1f MiB for a tenth the size)\n", p, median[p], median[p] / base, basename, peak[p] / 1024, small[p] / 1024
        } else {
          printf "  %-24s %7.3f s  %5.2fx %s  peak %5.1f MiB\n", p, median[p], median[p] / base, basename, peak[p] / 1024
        }
      }
    }' "$2" -
}

size=$(stat -c %s "$work/BENCH.BAS")
echo "median of $runs runs, taken in turns, $bin; program of $(awk -v s="$size" 'BEGIN { printf "%.1f", s / 1e6 }') MB"
printers=(out.spool cups:raw socket://127.0.0.1:9100)
for printer in "${printers[@]}"; do echo "$printer small $(measure SMALL.BAS "$printer")"; done >"$work/small"
in_turns BENCH.BAS "${printers[@]}" | table spool "$work/small"
echo "  goal: the network printers within 1.5x of the spool file, memory flat"
echo "100 sheets as PDF:"
: >"$work/none"
in_turns P100.BAS out.pdf cups:pdf | table "PDF file" "$work/none"
