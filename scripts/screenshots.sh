#!/usr/bin/env bash
# Renders the plug-in's window in each state the screenshot program knows into
# docs/screenshots/STATE.png. Usage: screenshots.sh [STATE...] (default: every state).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${OSTREL_SCREENSHOT_BUILD:-$root/build}

"$root/scripts/build.sh" "$build" -DOSTREL_BUILD_TESTS=ON -- ostrel_screenshot
program="$build/ostrel_screenshot"

states=("$@")
if [ ${#states[@]} -eq 0 ]; then
  mapfile -t states < <("$program" --list)
fi

mkdir -p "$root/docs/screenshots"
for state in "${states[@]}"; do
  xvfb-run -a "$program" "$state" "$root/docs/screenshots/$state.png"
  echo "docs/screenshots/$state.png"
done
