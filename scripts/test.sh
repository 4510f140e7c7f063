#!/usr/bin/env bash
# Sets up, builds and runs every test: every source compiled for Windows x64 with MinGW-w64, unit
# tests, the in-process VST3 host, the Ardour session, every unit test again under ThreadSanitizer
# and under AddressSanitizer with UndefinedBehaviorSanitizer, and a short run of every fuzz target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fuzz_seconds=${OSTREL_FUZZ_SECONDS:-60}

"$root/scripts/setup.sh"

echo "== Windows x64: every source compiled with the Windows build's flags (MinGW-w64)"
"$root/scripts/windows-check.sh" "$root/build-mingw"

echo "== build and unit/host tests"
"$root/scripts/build.sh" "$root/build" -DOSTREL_BUILD_TESTS=ON
(cd "$root/build" && xvfb-run -a ctest --output-on-failure --timeout 900)

echo "== ThreadSanitizer: every unit test, the hand-over and worker tests among them"
"$root/scripts/build.sh" "$root/build-tsan" -DOSTREL_SANITIZE=thread -DOSTREL_BUILD_TESTS=ON -- ostrel_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" xvfb-run -a "$root/build-tsan/ostrel_tests"

echo "== AddressSanitizer and UndefinedBehaviorSanitizer: every unit test"
# clang: it leaves the framework's own code out of the undefined-behaviour checks and rejects
# out-of-range pointers in constant expressions.
CC=clang-14 CXX=clang++-14 "$root/scripts/build.sh" "$root/build-asan" \
  -DOSTREL_SANITIZE=address,undefined -DOSTREL_BUILD_TESTS=ON -- ostrel_tests
ASAN_OPTIONS="detect_leaks=1 detect_stack_use_after_return=1 strict_string_checks=1 check_initialization_order=1" \
UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" \
  xvfb-run -a "$root/build-asan/ostrel_tests"

if ls "$root"/fuzz/*.cpp >/dev/null 2>&1; then
  echo "== fuzz targets, ${fuzz_seconds} s each"
  "$root/scripts/run-fuzz.sh" "$root/build-fuzz" "$fuzz_seconds"
fi
echo "== all tests passed"
