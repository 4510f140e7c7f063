#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/*.cpp) with clang-14 and runs each over its seed
# corpus fuzz/corpus/<name>/ for a fixed time, as many side by side as there are cores.
# Exits non-zero when any target crashes. A build directory that exists keeps its settings
# (test.sh's build-asan, whose unit tests share the build); a new one is made for fuzzing alone.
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
configure=(-DOSTREL_BUILD_FUZZ=ON)
[ -f "$build/CMakeCache.txt" ] ||
  configure+=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_BENCH=OFF)
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" "${configure[@]}"
cmake --build "$build" --target "${targets[@]}"

artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"

# Runs one target; its verdict goes to $artifacts/<name>.result.
fuzz_one() {
  local name=$1
  local seeds="$root/fuzz/corpus/$name"
  # New inputs go to a scratch folder, so the seed corpus in the repository stays as it is.
  local work
  work="$(mktemp -d)"
  local dirs=("$work")
  [ -d "$seeds" ] && dirs+=("$seeds")
  local log="$artifacts/$name.log"
  # The names the readers know, so mutations reach past the first unknown element.
  local dict=()
  [ -f "$root/fuzz/$name.dict" ] && dict=(-dict="$root/fuzz/$name.dict")

  if "$build/fuzz_$name" "${dict[@]}" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
       -artifact_prefix="$artifacts/$name-" -print_final_stats=1 "${dirs[@]}" >"$log" 2>&1; then
    echo ok >"$artifacts/$name.result"
  else
    echo failed >"$artifacts/$name.result"
  fi
  rm -rf "$work"
}

# Each target runs for its full time on a core of its own.
cores="$(nproc)"
names=()
for src in "${sources[@]}"; do
  name="$(basename "$src" .cpp)"
  names+=("$name")
  rm -f "$artifacts/$name.result"
  while [ "$(jobs -rp | wc -l)" -ge "$cores" ]; do wait -n || true; done
  fuzz_one "$name" &
done
wait

passed=0
failed=0
for name in "${names[@]}"; do
  log="$artifacts/$name.log"
  if [ "$(cat "$artifacts/$name.result" 2>/dev/null)" = ok ]; then
    runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)"
    echo "run-fuzz: fuzz_$name ok (${runs:-?} runs in ${seconds} s)"
    passed=$((passed + 1))
  else
    echo "run-fuzz: fuzz_$name FAILED; last lines of $log:"
    tail -n 40 "$log"
    failed=$((failed + 1))
  fi
done

echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
