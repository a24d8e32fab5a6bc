#!/usr/bin/env bash
# Builds PAGITOR (build/pagitor and build/spool_to_pdf) and starts it in
# this terminal, in the folder of sample programs; arguments go to the
# program (bash tools/run.sh liftoff.bas lists that file without the
# dialogue). Unless PAGITOR_LPT1 is set, the first printer prints its sheets
# as a PDF file in the build folder, build/listing.pdf. build/ is the
# README's build folder, configured as it is by hand, so the README's other
# commands go on from it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
bash "$root/tools/setup.sh" run
configure=(cmake -S "$root" -B "$build")
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "Building PAGITOR in $build; the first time takes a little while."
  configure+=(-G Ninja)
fi
"${configure[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target pagitor spool_to_pdf
export PAGITOR_LPT1="${PAGITOR_LPT1-$build/listing.pdf}"
# What a regular file was before the run, to tell whether anything was printed.
printer_file() { [ -f "$PAGITOR_LPT1" ] && stat -c '%i %s %y' "$PAGITOR_LPT1" || true; }
before=$(printer_file)
cd "$root/examples"
status=0
"$build/pagitor" "$@" || status=$?
if [ -n "$PAGITOR_LPT1" ]; then
  if [[ "$PAGITOR_LPT1" != *://* && "$PAGITOR_LPT1" != cups:* ]] &&
    { [ ! -e "$PAGITOR_LPT1" ] || { [ -f "$PAGITOR_LPT1" ] && [ "$(printer_file)" = "$before" ]; }; }; then
    echo "Nothing was printed; $PAGITOR_LPT1 is as it was"
  elif [ -f "$PAGITOR_LPT1" ] && [[ "${PAGITOR_LPT1,,}" == *.pdf ]]; then
    echo "The printed sheets are in $PAGITOR_LPT1"
  else
    echo "The printed listing went to $PAGITOR_LPT1"
  fi
fi
exit $status
