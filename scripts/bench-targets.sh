#!/usr/bin/env bash
# Runs every benchmark that has a target (five repetitions each), keeps the results as JSON in
# build-bench/targets.json and prints a table of each figure against its target.
# Extra arguments go to the benchmark program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
filter='Resample|DetectSlicesAgainstAubio|LiveCurves|LoadSource|TakeRoundTrip|MidiPerformance'
"$root/scripts/bench.sh" --benchmark_filter="$filter" --benchmark_out="$root/build-bench/targets.json" \
    --benchmark_out_format=json "$@"
python3 "$root/scripts/bench_targets.py" "$root/build-bench/targets.json"
