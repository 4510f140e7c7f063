#!/usr/bin/env bash
# Starts the standalone app: on the display when there is one, else under Xvfb, saying so.
# Ctrl+C (SIGINT), SIGTERM or closing the terminal (SIGHUP) ends the app the orderly way: it saves
# its session, then quits.
# Usage: start-app.sh APP [arguments...]
set -euo pipefail
app=${1:?usage: start-app.sh APP [arguments...]}
shift

echo "Starting the standalone app: $app"
if [ -n "${DISPLAY:-}" ]; then
  exec "$app" "$@"
fi

# Ctrl+C reaches every process in the terminal's foreground group, and an X server takes SIGINT as
# its own cue to end: the display would go from under the app before the app saved its session. So
# Xvfb runs in a session of its own, and this script hands the signals it gets to the app alone.
# A signal that comes before the app runs waits for it (Xvfb takes a moment to start); one that
# comes before Xvfb starts ends the script, and the app never starts.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pending=
forward() {
  local pid
  pid=$(cat "$work/app.pid" 2>/dev/null || true)
  if [ -n "$pid" ]; then
    kill -"$1" "$pid" 2>/dev/null || true
  else
    pending=$1
  fi
}
trap 'forward INT' INT
trap 'forward TERM' TERM
trap 'forward TERM' HUP # the terminal closed

# A closed terminal takes no more output (EIO): the message is lost, and that is no reason to stop.
cat <<'MESSAGE' || true
No display (DISPLAY is not set): the app starts under Xvfb, a virtual X server whose screen
nothing shows. The app runs, but you cannot see or use its window.
To see the window, run this script where an X display is available: from a terminal of a
desktop session, over SSH with X forwarding (ssh -X), or with DISPLAY naming an X server you
may use. Press Ctrl+C to stop the app; it saves its session first.
MESSAGE
if [ -n "$pending" ]; then
  exit $((128 + $(kill -l "$pending")))
fi

setsid xvfb-run -a sh -c 'echo $$ >"$0"; exec "$@"' "$work/app.pid" "$app" "$@" &
runner=$!

# A signal interrupts the wait; the app's own status is the result once it has ended.
status=0
while :; do
  if [ -n "$pending" ]; then
    if [ -s "$work/app.pid" ]; then
      signal=$pending
      pending=
      forward "$signal"
    elif kill -0 "$runner" 2>/dev/null; then
      sleep 0.1 || true # Ctrl+C reaches it too
    else
      pending= # it ended without starting the app
    fi
    continue
  fi
  wait "$runner" && status=0 || status=$?
  kill -0 "$runner" 2>/dev/null || break
done
exit "$status"
