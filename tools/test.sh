#!/usr/bin/env bash
# Builds PAGITOR and runs every test: a release build with warnings as
# errors, then the same tests built with AddressSanitizer and UBSan. With
# CI set, as root, the Debian package is also installed, run and removed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
jobs=$(($(nproc) < 8 ? $(nproc) : 8))
for preset in ci asan; do
  echo "=== $preset build ==="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== $preset tests ==="
  ctest --preset "$preset" -j "$jobs"
done
# In CI, as root: the Debian package installed with apt-get, run, removed.
if [ -n "${CI:-}" ] && [ "$(id -u)" -eq 0 ]; then
  echo "=== package install ==="
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/ci/CMakeCache.txt)
  bash tests/install/package_test.sh cpack build/ci . "$version" --apt
fi
ln -sf build/ci/compile_commands.json compile_commands.json
# The format and clang-tidy (tools/lint.sh; outside CI a missing tool is
# skipped with a note). In CI also the bench and fuzz builds and each
# fuzzer for 20 s (tools/fuzz_briefly.sh).
bash tools/lint.sh
if [ -n "${CI:-}" ]; then
  bash tools/fuzz_briefly.sh
fi
