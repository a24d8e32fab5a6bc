#!/usr/bin/env bash
# Builds PAGITOR and runs every test: a release build with warnings as
# errors (ci), then the same tests built with AddressSanitizer and UBSan
# (asan). Both halves run, whatever the first gives; at the end it names the
# tests that were skipped, grouped by their reason, and what failed. With CI
# set, as root, the Debian package is also installed, run and removed.
set -uo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh test || exit 1
jobs=${PAGITOR_JOBS:-$(($(nproc) < 8 ? $(nproc) : 8))}  # PAGITOR_JOBS: another number
failed=()
summaries=()

# The tests that |ctest_output| names as not run, each with its reason: the
# line after GoogleTest's "Skipped", or else the last line the test wrote
# (a script's exit 77), from ctest's log |log|; grouped by reason.
skipped_by_reason() {
  local ctest_output=$1 log=$2
  awk '
    FNR == NR {
      if ($0 ~ /^The following tests did not run:/) listing = 1
      else if (listing && $0 ~ /^[ \t]*[0-9]+ - .* \((Skipped|Not Run|Disabled)\)$/) {
        name = $0
        sub(/^[ \t]*[0-9]+ - /, "", name)
        sub(/ \([A-Za-z ]+\)$/, "", name)
        wanted[name] = 1
      } else if (listing && $0 !~ /^[ \t]*[0-9]+ - /) listing = 0
      next
    }
    /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); next }
    /^Output:$/ { inside = 1; reason = ""; last = ""; after = 0; getline; next }
    /^<end of output>$/ {
      inside = 0
      if (name in wanted) {
        why = reason != "" ? reason : (last != "" ? last : "(no reason given)")
        sub(/^[Ss]kipped: /, "", why)
        count[why]++
        tests[why] = tests[why] "    " name "\n"
      }
      next
    }
    inside {
      if (after && reason == "" && $0 != "") reason = $0
      after = ($0 ~ /: Skipped$/)
      if ($0 != "" && $0 !~ /^\[/) last = $0
    }
    END {
      for (why in count) printf "  %d skipped: %s\n%s", count[why], why, tests[why]
    }
  ' "$ctest_output" "$log"
}

for preset in ci asan; do
  echo "=== $preset build ==="
  if ! { cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j "$jobs"; }; then
    failed+=("the $preset build")
    continue
  fi
  echo "=== $preset tests ==="
  output="build/$preset/ctest-output.txt"
  ctest --preset "$preset" -j "$jobs" 2>&1 | tee "$output"
  [ "${PIPESTATUS[0]}" -eq 0 ] || failed+=("$preset tests")
  skipped=$(skipped_by_reason "$output" "build/$preset/Testing/Temporary/LastTest.log")
  summaries+=("=== $preset: skipped tests ===" "${skipped:-  none}")
done

# In CI, as root: the Debian package installed with apt-get, run, removed.
if [ -n "${CI:-}" ] && [ "$(id -u)" -eq 0 ] && [ -f build/ci/CMakeCache.txt ]; then
  echo "=== package install ==="
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/ci/CMakeCache.txt)
  bash tests/install/package_test.sh cpack build/ci . "$version" --apt || failed+=("package install")
fi
[ -f build/ci/compile_commands.json ] && ln -sf build/ci/compile_commands.json compile_commands.json
# The format and clang-tidy (tools/lint.sh; outside CI a missing tool is
# skipped with a note). In CI also the bench and fuzz builds and each
# fuzzer for 20 s (tools/fuzz_briefly.sh).
echo "=== format and lint ==="
bash tools/lint.sh || failed+=("the format and lint checks")
if [ -n "${CI:-}" ]; then
  echo "=== bench and fuzz builds, each fuzzer briefly ==="
  bash tools/fuzz_briefly.sh || failed+=("the bench and fuzz builds or a fuzzer")
fi

echo
printf '%s\n' "${summaries[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  printf '=== failed: %s\n' "${failed[@]}"
  exit 1
fi
echo "=== every test passed or was skipped for the reason given ==="
