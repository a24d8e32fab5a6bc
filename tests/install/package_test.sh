#!/usr/bin/env bash
# cpack -G DEB: the package holds the installed tree, depends on the
# libraries the program links (found by dpkg-shlibdeps) and on those it
# loads while it runs, has a short and a wrapped long description, passes
# lintian where it is installed, and its program lists an example. With
# --apt (root only, in CI) the package is installed with apt-get, run from
# /usr/bin, and removed again.
# Usage: package_test.sh CPACK BUILD_DIR SOURCE_DIR VERSION [--apt]
set -euo pipefail
cpack=$1 build=$(cd "$2" && pwd) source=$(cd "$3" && pwd) version=$4 apt=${5:-}
. "$source/tests/install/lib.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/pagitor-package-XXXXXX")
trap 'rm -rf "$work"' EXIT

"$cpack" -G DEB -B "$work" --config "$build/CPackConfig.cmake" >"$work/cpack.log" ||
  fail "cpack: $(cat "$work/cpack.log")"
deb=$(echo "$work"/pagitor_*.deb)
[ -f "$deb" ] || fail "no package made: $(cat "$work/cpack.log")"

contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
expected=$(installed_files "$source" ./usr)
[ "$contents" = "$expected" ] || fail "package contents:"$'\n'"$contents"$'\n'"expected:"$'\n'"$expected"
[ "$(dpkg-deb -f "$deb" Package)" = pagitor ] || fail "package name"
# The first Debian package of the version.
[ "$(dpkg-deb -f "$deb" Version)" = "$version-1" ] || fail "package version $(dpkg-deb -f "$deb" Version)"
description=$(dpkg-deb -f "$deb" Description)
summary=$(head -n 1 <<<"$description")
[ "${#summary}" -le 80 ] || fail "a short description of ${#summary} bytes: $summary"
[ "$(wc -l <<<"$description")" -ge 3 ] || fail "no long description: $description"
long=$(awk 'length($0) > 80' <<<"$description")
[ -z "$long" ] || fail "long description lines over 80 columns: $long"
depends=$(dpkg-deb -f "$deb" Depends)
packages=$(tr ',|' '\n\n' <<<"$depends" | awk '{print $1}')
for library in libc6 libstdc++6; do
  grep -qxF "$library" <<<"$packages" || fail "Depends lacks $library: $depends"
done
# The libraries the program loads while it runs, which dpkg-shlibdeps does
# not see: the packages that hold them here.
multiarch=$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)
for soname in $(loaded_libraries "$source"); do
  holder=$(dpkg -S "*/$multiarch/$soname" 2>/dev/null | cut -d: -f1 | sort -u | head -n 1)
  [ -n "$holder" ] || fail "no installed package holds $soname"
  grep -qxF "$holder" <<<"$packages" || fail "Depends lacks $holder, for $soname: $depends"
done

# The package's program, unpacked, lists an example as the build does.
dpkg-deb -x "$deb" "$work/unpacked"
check_documents "$source" "$work/unpacked/usr/share/doc/pagitor" \
  "$work/unpacked/usr/share/man/man1/pagitor.1.gz"
# lintian, where it is installed, finds nothing but the tags of what this
# project has not settled: the first changelog entry closes no bug (it asks
# for no upload to Debian); the program's fixed texts, spelt as the PC
# program spelt them.
if command -v lintian >/dev/null; then
  accepted=initial-upload-closes-no-bugs,spelling-error-in-binary,binary-has-unneeded-section
  # A package of the sanitizers' debug build is built without the release's hardening.
  if grep -q '^PAGITOR_SANITIZE:BOOL=ON$' "$build/CMakeCache.txt"; then
    accepted+=,hardening-no-bindnow,hardening-no-fortify-functions
  fi
  lintian --pedantic -I --suppress-tags "$accepted" "$deb" >"$work/lintian.log" 2>&1 ||
    fail "lintian: $(cat "$work/lintian.log")"
  tags=$(grep -E '^[EWIPX]: ' "$work/lintian.log" || true)
  [ -z "$tags" ] || fail "lintian: $tags"
else
  echo "lintian is not installed: the package is not checked with it"
fi
list_example "$build/pagitor" "$source/examples" "$work/reference.spool"
list_example "$work/unpacked/usr/bin/pagitor" "$work/unpacked/usr/share/doc/pagitor/examples" "$work/out.txt"
check_listing "$work/out.txt" "$work/reference.spool"
echo "package $(basename "$deb") checked: Depends: $depends"

if [ "$apt" = --apt ]; then
  [ "$(id -u)" -eq 0 ] || fail "--apt needs root"
  if dpkg-query -W -f='${Status}' pagitor 2>/dev/null | grep -q "install ok installed"; then
    echo "pagitor is already installed on this machine: the apt-get install is not tried"
    exit 0
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq -o DPkg::Lock::Timeout=120 "$deb" >"$work/apt.log" 2>&1 ||
    fail "apt-get install: $(cat "$work/apt.log")"
  removed=no
  remove() {
    if [ "$removed" = no ]; then
      apt-get remove -y -qq -o DPkg::Lock::Timeout=120 pagitor >/dev/null 2>&1 || true
      removed=yes
    fi
    rm -rf "$work"
  }
  trap remove EXIT
  [ "$(command -v pagitor)" = /usr/bin/pagitor ] || fail "pagitor is not /usr/bin/pagitor"
  list_example /usr/bin/pagitor /usr/share/doc/pagitor/examples "$work/apt.spool"
  check_listing "$work/apt.spool" "$work/reference.spool"
  check_version /usr/bin/pagitor "$version"
  MANWIDTH=80 man --warnings pagitor >/dev/null 2>"$work/man.log" && [ ! -s "$work/man.log" ] ||
    fail "man pagitor: $(cat "$work/man.log")"
  remove
  [ ! -e /usr/bin/pagitor ] || fail "apt-get remove left /usr/bin/pagitor"
  echo "package installed with apt-get, run from /usr/bin and removed"
fi
