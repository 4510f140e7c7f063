#!/usr/bin/env bash
# Starts the standalone app: on the display when there is one, else under Xvfb, saying so.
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
may use. Press Ctrl+C to stop the app.
MESSAGE
exec xvfb-run -a "$app" "$@"
