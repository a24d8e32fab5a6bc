#!/usr/bin/env bash
# The program links none of the libraries that it loads while it runs, not
# even through another library: their loading and relocation would cost
# every run, also the runs that never use them.
# Usage: linked_test.sh BINARY SOURCE_DIR
set -euo pipefail
binary=$1 source=$(cd "$2" && pwd)
. "$source/tests/install/lib.sh"
loaded=$(loaded_libraries "$source")
[ -n "$loaded" ] || fail "no library opened in $source/src"
linked=$(ldd "$binary" | awk '{print $1}') || fail "ldd $binary: $linked"
for soname in $loaded; do
  if grep -qxF "$soname" <<<"$linked"; then
    fail "$binary links $soname, which it loads when it needs it:"$'\n'"$linked"
  fi
done
echo "$binary links none of:" $loaded
