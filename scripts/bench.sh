#!/usr/bin/env bash
# Builds and runs the benchmarks (with their reference libraries) in build-bench.
# Extra arguments go to the benchmark program, e.g. --benchmark_filter=Resample
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build-bench" -DOSTREL_BUILD_BENCH=ON -DOSTREL_BUILD_TESTS=OFF -- ostrel_bench
"$root/build-bench/ostrel_bench" "$@"
