#!/usr/bin/env bash
# The app starter tells a user without a display that the window cannot be seen, and how to see
# it; with a display it starts the app there and says nothing of the kind.
set -uo pipefail
starter=${1:?usage: start_app_test.sh path/to/start-app.sh}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A stand-in app that records where it ran.
cat >"$work/app" <<'APP'
#!/bin/sh
echo "app ran with DISPLAY=${DISPLAY:-none} args=$*"
APP
chmod +x "$work/app"

fail=0
without=$(env -u DISPLAY "$starter" "$work/app" one two 2>&1) || { echo "FAIL: without a display the starter failed"; fail=1; }
echo "$without" | grep -q "No display (DISPLAY is not set)" || { echo "FAIL: no word about the missing display"; fail=1; }
echo "$without" | grep -q "ssh -X" || { echo "FAIL: no word on how to see the window"; fail=1; }
echo "$without" | grep -q "app ran with DISPLAY=:[0-9]* args=one two" || { echo "FAIL: the app did not run under a virtual display"; fail=1; }

with=$(DISPLAY=:4711 "$starter" "$work/app" one 2>&1) || { echo "FAIL: with a display the starter failed"; fail=1; }
echo "$with" | grep -q "No display" && { echo "FAIL: a display was there, yet the starter said there was none"; fail=1; }
echo "$with" | grep -q "app ran with DISPLAY=:4711 args=one" || { echo "FAIL: the app did not run on the given display"; fail=1; }

[ $fail -eq 0 ] && echo PASS || { printf '%s\n---\n%s\n' "$without" "$with"; exit 1; }
