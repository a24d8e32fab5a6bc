#!/usr/bin/env bash
# Installs the Debian packages that a step of work on PAGITOR needs, where
# they are missing: as root through apt-get, otherwise it names them.
#   bash tools/setup.sh run       build and run the program (tools/run.sh)
#   bash tools/setup.sh test      build it and run every test (tools/test.sh)
#   bash tools/setup.sh bench     the benchmarks (bench/)
#   bash tools/setup.sh pictures  the README's pictures (tools/pictures.sh)
# Without a step: all of them. --list names the packages of the steps and
# installs nothing.
set -euo pipefail
usage="usage: bash tools/setup.sh [--list] [run|test|bench|pictures]..."

# A C++20 compiler, CMake with Ninja, and the headers of the libraries the
# program loads as it runs (cairo, fontconfig, FreeType, libcups, Avahi's
# client, terminfo); the PDF printer's typeface.
run=(g++ cmake ninja-build pkg-config libncurses-dev libcairo2-dev libfontconfig-dev
  libfreetype-dev libcups2-dev libavahi-client-dev fonts-dejavu-core)
# GoogleTest and libvterm (the real binary's screen), poppler's tools (PDFs
# read back), what the installation tests use (the manual page, the Debian
# package and its checks), and the servers of the network tests: the CUPS
# scheduler and its tools, the IPP printer simulator, the bus and DNS-SD
# daemon it talks to, and ip for the private namespace's loopback; Python
# for the cross-reference's second count.
test=("${run[@]}" googletest libgtest-dev libgmock-dev libvterm-dev poppler-utils python3
  dpkg-dev man-db groff-base lintian
  cups-daemon cups-client cups-ipp-utils avahi-daemon dbus-daemon iproute2)
# The benchmarks: the peers' cost (valgrind), peak memory (time), and the
# servers the network benchmark prints on.
bench=("${run[@]}" valgrind time poppler-utils cups-daemon cups-client iproute2)
pictures=("${run[@]}" tmux poppler-utils)

list=no
steps=()
for argument in "$@"; do
  case "$argument" in
    run | test | bench | pictures) steps+=("$argument") ;;
    --list) list=yes ;;
    -h | --help) echo "$usage"; exit 0 ;;
    *) echo "setup.sh: no step '$argument'; $usage" >&2; exit 2 ;;
  esac
done
[ ${#steps[@]} -gt 0 ] || steps=(run test bench pictures)

packages=()
for step in "${steps[@]}"; do
  declare -n of_step="$step"
  for p in "${of_step[@]}"; do
    [[ " ${packages[*]} " == *" $p "* ]] || packages+=("$p")
  done
done
# In CI also clang for the fuzz targets, and the format and lint tools.
if [ -n "${CI:-}" ]; then packages+=(clang clang-format clang-tidy); fi
if [ "$list" = yes ]; then
  echo "${packages[*]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing for ${steps[*]}: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
else
  echo "To ${steps[*]} PAGITOR these Debian packages are missing: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
