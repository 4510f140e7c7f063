#!/usr/bin/env bash
# Sets up, builds and runs every test: every source compiled for Windows x64 with MinGW-w64, unit
# tests, the in-process VST3 host, the Ardour session, every unit test again under ThreadSanitizer
# and under AddressSanitizer with UndefinedBehaviorSanitizer, and a short run of every fuzz target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fuzz_seconds=${OSTREL_FUZZ_SECONDS:-60}

# Tests run in two shards side by side, each under an X display of its own, so that two cores work.
shard_pids=()
shard_logs=()
start_shard() {
  shard_logs+=("$(mktemp)")
  xvfb-run -a "$@" >"${shard_logs[-1]}" 2>&1 &
  shard_pids+=($!)
}
# Waits for every shard and prints its output; fails when one failed.
finish_shards() {
  local status=0 i
  for i in "${!shard_pids[@]}"; do
    wait "${shard_pids[i]}" || status=1
    echo "-- shard $((i + 1)) of ${#shard_pids[@]}"
    cat "${shard_logs[i]}"
    rm -f "${shard_logs[i]}"
  done
  shard_pids=()
  shard_logs=()
  return $status
}
unit_tests_in_two_shards() {
  for i in 0 1; do
    GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=$i start_shard "$1"
  done
  finish_shards
}

"$root/scripts/setup.sh"

echo "== Windows x64: every source compiled with the Windows build's flags (MinGW-w64)"
"$root/scripts/windows-check.sh" "$root/build-mingw"

echo "== build and unit/host tests"
"$root/scripts/build.sh" "$root/build" -DOSTREL_BUILD_TESTS=ON
for first in 1 2; do # every other test in each shard
  start_shard ctest --test-dir "$root/build" --output-on-failure --timeout 900 -I "$first,,2"
done
finish_shards

echo "== ThreadSanitizer: every unit test, the hand-over and worker tests among them"
"$root/scripts/build.sh" "$root/build-tsan" -DOSTREL_SANITIZE=thread -DOSTREL_BUILD_TESTS=ON -- ostrel_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" unit_tests_in_two_shards "$root/build-tsan/ostrel_tests"

# One clang build serves the unit tests and the fuzz targets: AddressSanitizer and
# UndefinedBehaviorSanitizer everywhere, libFuzzer's instrumentation on top. Clang leaves the
# framework's own code out of the undefined-behaviour checks and rejects out-of-range pointers in
# constant expressions.
echo "== AddressSanitizer and UndefinedBehaviorSanitizer: every unit test"
CC=clang-14 CXX=clang++-14 "$root/scripts/build.sh" "$root/build-asan" \
  -DOSTREL_SANITIZE=address,undefined -DOSTREL_BUILD_TESTS=ON -DOSTREL_BUILD_FUZZ=ON -- ostrel_tests ostrel_fuzz
ASAN_OPTIONS="detect_leaks=1 detect_stack_use_after_return=1 strict_string_checks=1 check_initialization_order=1" \
UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" \
  unit_tests_in_two_shards "$root/build-asan/ostrel_tests"

if ls "$root"/fuzz/*.cpp >/dev/null 2>&1; then
  echo "== fuzz targets (the same build), ${fuzz_seconds} s each"
  "$root/scripts/run-fuzz.sh" "$root/build-asan" "$fuzz_seconds"
fi
echo "== all tests passed"
