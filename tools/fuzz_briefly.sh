#!/usr/bin/env bash
# Builds the bench and fuzz presets (warnings as errors) and runs each
# fuzzer for a short, bounded time: SECONDS_EACH (20) of fuzzing, at most
# 2 GiB of memory, from an empty corpus in a folder of its own that is
# removed afterwards. A crash leaves its input in build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${SECONDS_EACH:-20}
jobs=$(($(nproc) < 8 ? $(nproc) : 8))
for preset in bench fuzz; do
  echo "=== $preset build ==="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
mkdir -p build/fuzz/findings
for fuzzer in build/fuzz/fuzz/*_fuzzer; do
  name=$(basename "$fuzzer")
  echo "=== $name, ${seconds} s ==="
  corpus=$(mktemp -d)
  status=0
  "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="build/fuzz/findings/$name-" "$corpus" 2>build/fuzz/findings/"$name".log ||
    status=$?
  rm -rf "$corpus"
  if [ "$status" -ne 0 ]; then
    tail -40 build/fuzz/findings/"$name".log >&2
    echo "$name failed (status $status); its input is in build/fuzz/findings/" >&2
    exit 1
  fi
  tail -1 build/fuzz/findings/"$name".log
done
