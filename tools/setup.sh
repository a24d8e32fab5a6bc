#!/usr/bin/env bash
# Installs what building and testing PAGITOR needs, where it is missing.
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config googletest libgtest-dev libgmock-dev libvterm-dev
  libncurses-dev dpkg-dev man-db groff-base
  libcairo2-dev libfontconfig-dev libfreetype-dev fonts-dejavu-core poppler-utils
  libcups2-dev cups-daemon cups-client cups-ipp-utils avahi-daemon dbus-daemon iproute2
  valgrind time)  # the last two for bench/compare_bench.sh
# In CI also clang for the fuzz targets, and the format and lint tools.
if [ -n "${CI:-}" ]; then packages+=(clang clang-format clang-tidy); fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
else
  echo "PAGITOR needs these Debian packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
