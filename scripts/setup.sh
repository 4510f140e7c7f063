#!/usr/bin/env bash
# Installs every Debian package that building, testing and benchmarking need. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  juce-modules-source
  libflac-dev libvorbis-dev libogg-dev
  libasound2-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev
  libfreetype-dev libfontconfig1-dev libcurl4-openssl-dev libgtk-3-dev
  # DejaVu draws the window; the others are what desktops bring beside it, so that the tests
  # check that the window keeps its one face where they are installed.
  fonts-dejavu-core fonts-liberation fonts-liberation2 fonts-noto-core
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang-14 libclang-rt-14-dev valgrind
  g++-mingw-w64-x86-64-posix python3
  libmpg123-dev
  libsoxr-dev libaubio-dev aubio-tools sox libsox-fmt-all lame mpg123
  xvfb xauth x11-utils
  python3-mido
  locales
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
ardour_needed=0
command -v ardour7-lua >/dev/null 2>&1 || ardour_needed=1

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

# The tempo tests read numbers under a comma-decimal locale.
generate_locale() {
  locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8' && return 0
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
}

if [ ${#missing[@]} -eq 0 ] && [ $ardour_needed -eq 0 ]; then
  generate_locale
  echo "setup: all packages present"
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
if [ $ardour_needed -eq 1 ]; then
  $SUDO apt-get install -y --no-install-recommends ardour
fi
generate_locale
echo "setup: done"
