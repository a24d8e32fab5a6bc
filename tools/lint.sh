#!/usr/bin/env bash
# The format (clang-format, .clang-format) of every C++ file the repository
# holds, and clang-tidy's checks (.clang-tidy) over src/, by the ci build's
# compile commands (cmake --preset ci makes them). A finding fails. Outside
# CI, a tool that is missing is passed over with a note; in CI (CI set) it
# is a failure.
set -euo pipefail
cd "$(dirname "$0")/.."

missing() {
  if [ -n "${CI:-}" ]; then
    echo "lint: $1 is missing (bash tools/setup.sh installs it in CI)" >&2
    exit 1
  fi
  echo "lint: $1 not found, its check is skipped (apt-get install $2)"
}

if command -v clang-format >/dev/null; then
  echo "=== format ==="
  git ls-files -z -- '*.cc' '*.h' | xargs -0 clang-format --dry-run --Werror
else
  missing clang-format clang-format
fi

if command -v run-clang-tidy >/dev/null && command -v clang-tidy >/dev/null; then
  echo "=== clang-tidy ==="
  [ -f build/ci/compile_commands.json ] || cmake --preset ci >/dev/null
  jobs=$(($(nproc) < 8 ? $(nproc) : 8))
  # -quiet leaves out the per-file notes; the findings and the count stay.
  if ! run-clang-tidy -p build/ci -j "$jobs" -quiet "$PWD/src/" >build/ci/clang-tidy.log 2>&1; then
    grep -E "(warning|error):" build/ci/clang-tidy.log | sort -u >&2 || cat build/ci/clang-tidy.log >&2
    echo "lint: clang-tidy found the above (all of it in build/ci/clang-tidy.log)" >&2
    exit 1
  fi
else
  missing clang-tidy clang-tidy
fi
