#!/usr/bin/env bash
# The README's first build command on a machine with a compiler and CMake
# but without GoogleTest and libvterm: the program builds, and a one-line
# note says that the tests are not. The libraries are hidden from CMake by
# empty file systems mounted over them in a private mount namespace.
# Usage: bare_build_test.sh CMAKE SOURCE_DIR  (root; exits 77, skipped, without it)
set -euo pipefail
cmake=$1 source=$(cd "$2" && pwd)
. "$source/tests/install/lib.sh"
in_private_mount_namespace "hiding the test libraries" "$0" "$@"
multiarch=$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)
for hidden in /usr/include/gtest /usr/include/gmock /usr/lib/"$multiarch"/cmake/GTest; do
  [ -d "$hidden" ] && mount -t tmpfs -o size=1m,ro none "$hidden"
done
# libvterm's pkg-config file only: the program's own libraries stay found.
for hidden in /usr/lib/"$multiarch"/pkgconfig/vterm.pc /usr/lib/pkgconfig/vterm.pc \
  /usr/share/pkgconfig/vterm.pc; do
  [ -f "$hidden" ] && mount --bind /dev/null "$hidden"
done
work=$(mktemp -d "${TMPDIR:-/tmp}/pagitor-bare-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The command as the README gives it, with the build folder elsewhere and
# the default generator.
"$cmake" -S "$source" -B "$work/build" -G "Unix Makefiles" >"$work/configure.log" 2>&1 ||
  fail "configure: $(cat "$work/configure.log")"
notes=$(grep -c "tests not built" "$work/configure.log" || true)
[ "$notes" = 1 ] || fail "no one-line note about the tests: $(cat "$work/configure.log")"
"$cmake" --build "$work/build" -j 2 >"$work/build.log" 2>&1 || fail "build: $(tail -20 "$work/build.log")"
[ -x "$work/build/pagitor" ] || fail "no build/pagitor"
[ ! -e "$work/build/e2e_tests" ] || fail "tests were built"
list_example "$work/build/pagitor" "$source/examples" "$work/out.txt"
[ -s "$work/out.txt" ] || fail "nothing printed"
grep "tests not built" "$work/configure.log"
echo "built without GoogleTest and libvterm"
