#!/usr/bin/env bash
# Builds PAGITOR and starts it in this terminal, in the folder of sample
# programs. Unless PAGITOR_LPT1 is set, the first printer is a spool file
# in the build folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/tools/setup.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DPAGITOR_TESTS=OFF >/dev/null
cmake --build "$root/build" --target pagitor >/dev/null
export PAGITOR_LPT1="${PAGITOR_LPT1-$root/build/lpt1.spool}"
cd "$root/examples"
status=0
"$root/build/pagitor" || status=$?
if [ -n "$PAGITOR_LPT1" ]; then
  echo "The printed listing went to $PAGITOR_LPT1"
fi
exit $status
