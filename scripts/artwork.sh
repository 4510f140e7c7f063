#!/usr/bin/env bash
# Redraws the artwork into resources/ with the generator (resources/generator/), then checks it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" "$root/build" -- ostrel_artwork
"$root/build/ostrel_artwork" "$root/resources"
"$root/build/ostrel_artwork" --check "$root/resources"
