#!/usr/bin/env bash
# Builds PAGITOR and starts it in this terminal, in the folder of sample
# programs. Unless PAGITOR_LPT1 is set, the first printer prints its sheets
# as a PDF file in the build folder, build/listing.pdf.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/tools/setup.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DPAGITOR_TESTS=OFF >/dev/null
cmake --build "$root/build" --target pagitor >/dev/null
export PAGITOR_LPT1="${PAGITOR_LPT1-$root/build/listing.pdf}"
# What a regular file was before the run, to tell whether anything was printed.
printer_file() { [ -f "$PAGITOR_LPT1" ] && stat -c '%i %s %y' "$PAGITOR_LPT1" || true; }
before=$(printer_file)
cd "$root/examples"
status=0
"$root/build/pagitor" || status=$?
if [ -n "$PAGITOR_LPT1" ]; then
  if [ -f "$PAGITOR_LPT1" ] && [ "$(printer_file)" = "$before" ]; then
    echo "Nothing was printed; $PAGITOR_LPT1 is as it was"
  elif [ -f "$PAGITOR_LPT1" ] && [[ "${PAGITOR_LPT1,,}" == *.pdf ]]; then
    echo "The printed sheets are in $PAGITOR_LPT1"
  else
    echo "The printed listing went to $PAGITOR_LPT1"
  fi
fi
exit $status
