#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/*.cpp) with clang-14 and runs each over its seed
# corpus fuzz/corpus/<name>/ for a fixed time. Exits non-zero when any target crashes.
# Usage: scripts/run-fuzz.sh [build dir, default build-fuzz] [seconds per target, default 60]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-build-fuzz}"
seconds="${2:-60}"

case "$build" in
  /*) ;;
  *) build="$root/$build" ;;
esac

if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "run-fuzz: seconds must be a whole number above 0, got '$seconds'" >&2
  exit 2
fi

shopt -s nullglob
sources=("$root"/fuzz/*.cpp)
if [ ${#sources[@]} -eq 0 ]; then
  echo "run-fuzz: no fuzz targets in $root/fuzz" >&2
  exit 2
fi

targets=()
for src in "${sources[@]}"; do
  targets+=("fuzz_$(basename "$src" .cpp)")
done

export CCACHE_BASEDIR="$root"
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_BUILD_FUZZ=ON -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_BENCH=OFF
cmake --build "$build" --target "${targets[@]}"

artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"
passed=0
failed=0

for src in "${sources[@]}"; do
  name="$(basename "$src" .cpp)"
  seeds="$root/fuzz/corpus/$name"
  # New inputs go to a scratch folder, so the seed corpus in the repository stays as it is.
  work="$(mktemp -d)"
  dirs=("$work")
  [ -d "$seeds" ] && dirs+=("$seeds")
  log="$artifacts/$name.log"
  # The names the readers know, so mutations reach past the first unknown element.
  dict=()
  [ -f "$root/fuzz/$name.dict" ] && dict=(-dict="$root/fuzz/$name.dict")

  if "$build/fuzz_$name" "${dict[@]}" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
       -artifact_prefix="$artifacts/$name-" -print_final_stats=1 "${dirs[@]}" >"$log" 2>&1; then
    runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)"
    echo "run-fuzz: fuzz_$name ok (${runs:-?} runs in ${seconds} s)"
    passed=$((passed + 1))
  else
    echo "run-fuzz: fuzz_$name FAILED; last lines of $log:"
    tail -n 40 "$log"
    failed=$((failed + 1))
  fi

  rm -rf "$work"
done

echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
