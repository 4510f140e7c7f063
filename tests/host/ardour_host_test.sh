#!/usr/bin/env bash
# Real-DAW check: Ardour scans the bundle from a temporary ~/.vst3, puts it on a track in a headless
# session with the dummy backend, rolls the transport and confirms the plug-in processed audio.
# Then the saved session gets a take in the plug-in's state (written into the session file: Ardour's
# Lua load_preset never returns for this plug-in), is reopened and exported at 1024 and 256 samples
# a block; host-synced playback must give the same audio at both, looping the take in place.
set -euo pipefail
bundle=${1:?usage: ardour_host_test.sh path/to/Ostrel.vst3 path/to/ostrel_take_state}
take_state=${2:?usage: ardour_host_test.sh path/to/Ostrel.vst3 path/to/ostrel_take_state}
here=$(cd "$(dirname "$0")" && pwd)

command -v ardour7-lua >/dev/null || { echo "ardour7-lua is missing: run scripts/setup.sh"; exit 1; }
[ -d "$bundle" ] || { echo "no bundle at $bundle"; exit 1; }
[ -x "$take_state" ] || { echo "no ostrel_take_state at $take_state"; exit 1; }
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

# Runs the Lua session with the given environment; its status: 0 on "RESULT PASS", 1 on
# "RESULT FAIL", 2 when Ardour died before it reported. Ardour 7.3's headless export corrupts its own
# heap now and then (with its own ACE plug-ins too), mostly while it closes the session after
# reporting; an export that dies before reporting is run again.
session() {
    local out
    out=$(cd "$home" && HOME="$home" OSTREL_SESSION_DIR="$home/session" timeout 180 env "$@" ardour7-lua "$here/ardour_session.lua" 2>&1) || true
    echo "$out" | grep -v "^\[WARNING\]" | grep -v "^\[ERROR\]: Ignored format" | tail -n 5
    grep -q "^RESULT PASS" <<<"$out" && return 0
    grep -q "^RESULT FAIL" <<<"$out" && return 1
    return 2
}

session || { echo "FAIL: Ardour did not run the plug-in"; exit 1; }

# One bar at 120 BPM, the session's tempo; two bars exported at each block size.
seconds=4
"$take_state" "$home/take.chunk"
python3 "$here/ardour_take.py" put-state "$home/session/ostrel-host.ardour" "$home/take.chunk"
for block in 1024 256; do
    status=2
    for attempt in 1 2 3 4; do
        rm -rf "$home/export-$block"
        status=0
        session OSTREL_EXPORT_DIR="$home/export-$block" OSTREL_BLOCK_SIZE=$block OSTREL_EXPORT_SECONDS=$seconds || status=$?
        [ $status -eq 2 ] || break
        echo "Ardour died during the export at $block samples a block (attempt $attempt)"
    done
    [ $status -eq 0 ] || { echo "FAIL: Ardour did not export the take at $block samples a block"; exit 1; }
done
exports=("$home"/export-1024/*.wav "$home"/export-256/*.wav)
[ ${#exports[@]} -eq 2 ] && [ -f "${exports[0]}" ] && [ -f "${exports[1]}" ] || { echo "FAIL: expected one WAV per export"; exit 1; }
python3 "$here/ardour_take.py" compare "${exports[@]}" $seconds 2.0
echo "PASS"
