#!/usr/bin/env bash
# cmake --install into a folder of the test's own (DESTDIR): the installed
# tree holds the program, its manual page, the README, the copyright and
# changelog and the examples, and the installed program lists an example
# from a pipe as the build does.
# Usage: install_test.sh CMAKE BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
cmake=$1 build=$(cd "$2" && pwd) source=$(cd "$3" && pwd) version=$4
. "$source/tests/install/lib.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/pagitor-install-XXXXXX")
trap 'rm -rf "$work"' EXIT

DESTDIR="$work/root" "$cmake" --install "$build" --prefix /usr >/dev/null
expected=$(installed_files "$source" usr)
installed=$(cd "$work/root" && find . -type f | sed 's|^\./||' | sort)
[ "$installed" = "$expected" ] || fail "installed tree:"$'\n'"$installed"$'\n'"expected:"$'\n'"$expected"
[ -x "$work/root/usr/bin/pagitor" ] || fail "usr/bin/pagitor is not executable"
check_documents "$source" "$work/root/usr/share/doc/pagitor" "$work/root/usr/share/man/man1/pagitor.1.gz"

examples="$work/root/usr/share/doc/pagitor/examples"
list_example "$build/pagitor" "$source/examples" "$work/reference.spool"
list_example "$work/root/usr/bin/pagitor" "$examples" out.txt
check_listing "$examples/out.txt" "$work/reference.spool"
check_version "$work/root/usr/bin/pagitor" "$version"
echo "installed tree and listing of the installed program checked"
