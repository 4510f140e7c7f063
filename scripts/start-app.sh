#!/usr/bin/env bash
# Starts the standalone app: on the display when there is one, else under Xvfb, saying so.
# Ctrl+C (SIGINT) or SIGTERM ends the app the orderly way: it saves its session, then quits.
# Usage: start-app.sh APP [arguments...]
set -euo pipefail
app=${1:?usage: start-app.sh APP [arguments...]}
shift

echo "Starting the standalone app: $app"
if [ -n "${DISPLAY:-}" ]; then
  exec "$app" "$@"
fi

cat <<'MESSAGE'
No display (DISPLAY is not set): the app starts under Xvfb, a virtual X server whose screen
nothing shows. The app runs, but you cannot see or use its window.
To see the window, run this script where an X display is available: from a terminal of a
desktop session, over SSH with X forwarding (ssh -X), or with DISPLAY naming an X server you
may use. Press Ctrl+C to stop the app; it saves its session first.
MESSAGE

# Ctrl+C reaches every process in the terminal's foreground group, and an X server takes SIGINT as
# its own cue to end: the display would go from under the app before the app saved its session. So
# Xvfb runs in a session of its own, and this script hands the signals it gets to the app alone.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
setsid xvfb-run -a sh -c 'echo $$ >"$0"; exec "$@"' "$work/app.pid" "$app" "$@" &
runner=$!

forward() {
  local pid
  pid=$(cat "$work/app.pid" 2>/dev/null || true)
  [ -n "$pid" ] && kill -"$1" "$pid" 2>/dev/null || true
}
trap 'forward INT' INT
trap 'forward TERM' TERM
trap 'forward TERM' HUP # the terminal closed

# A signal interrupts the wait; the app's own status is the result once it has ended.
status=0
while :; do
  wait "$runner" && status=0 || status=$?
  kill -0 "$runner" 2>/dev/null || break
done
exit "$status"
