#!/usr/bin/env bash
# The main job: set up, build the VST3 and the standalone app, install the VST3 into ~/.vst3,
# then start the standalone app (under Xvfb, saying so, when there is no display).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build" -DOSTREL_BUILD_TESTS=OFF -- Ostrel_VST3 Ostrel_Standalone

bundle="$root/build/Ostrel_artefacts/Release/VST3/Ostrel.vst3"
dest="$HOME/.vst3"
mkdir -p "$dest"
rm -rf "$dest/Ostrel.vst3"
cp -r "$bundle" "$dest/"
echo "Installed the VST3 bundle at $dest/Ostrel.vst3"

exec "$root/scripts/start-app.sh" "$root/build/Ostrel_artefacts/Release/Standalone/Ostrel"
