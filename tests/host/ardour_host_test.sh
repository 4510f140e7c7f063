#!/usr/bin/env bash
# Real-DAW check: Ardour scans the bundle from a temporary ~/.vst3, puts it on a track in a headless
# session with the dummy backend, rolls the transport and confirms the plug-in processed audio.
set -euo pipefail
bundle=${1:?usage: ardour_host_test.sh path/to/Ostrel.vst3}
here=$(cd "$(dirname "$0")" && pwd)

command -v ardour7-lua >/dev/null || { echo "ardour7-lua is missing: run scripts/setup.sh"; exit 1; }
[ -d "$bundle" ] || { echo "no bundle at $bundle"; exit 1; }
bundle=$(cd "$bundle" && pwd)

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.vst3"
cp -r "$bundle" "$home/.vst3/"
installed="$home/.vst3/$(basename "$bundle")"

HOME="$home" LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 /usr/lib/ardour7/ardour-vst3-scanner -f "$installed" >"$home/scan.log" 2>&1 || {
    cat "$home/scan.log"; echo "FAIL: the scanner could not load the bundle"; exit 1; }
grep -q "Found Plugin: Ostrel" "$home/scan.log" || { cat "$home/scan.log"; echo "FAIL: scanner found no plug-in"; exit 1; }

# Ardour trusts its cache only when the module is strictly older than the cache file.
find "$home/.vst3" -exec touch -h -d "2 hours ago" {} +

out=$(cd "$home" && HOME="$home" OSTREL_SESSION_DIR="$home/session" timeout 180 ardour7-lua "$here/ardour_session.lua" 2>&1) || true
echo "$out" | grep -v "^\[WARNING\]" | tail -n 5
echo "$out" | grep -q "^RESULT PASS" || { echo "FAIL: Ardour did not run the plug-in"; exit 1; }
echo "PASS"
