#!/usr/bin/env bash
# Compiles every source of a Windows x64 build with Debian's MinGW-w64 against the framework's
# headers. The commands come from a configure-only Windows build in build-mingw/ (Ninja, with
# cmake/toolchains/mingw-w64-x86_64.cmake), so the defines and flags are the build's own: our
# sources are compiled with -Werror and without MinGW's global ssize_t, which MSVC lacks; the
# framework's module units and the binary data are checked for syntax. Then a small DLL linked with
# the plug-in's runtime flags must import no compiler runtime. A full link is not possible here:
# Debian's framework package leaves out the bundled codec, image and zlib sources a Windows build
# compiles in (scripts/windows_compile_check.py names the units it skips for that).
# Usage: scripts/windows-check.sh [build dir, default build-mingw]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-mingw}
case "$build" in /*) ;; *) build="$root/$build" ;; esac

juce_config=$(ls /usr/lib/*/cmake/JUCE-7.0.5/JUCEConfig.cmake 2>/dev/null | head -n 1 || true)
if [ -z "$juce_config" ]; then
  echo "windows-check: JUCE 7.0.5's CMake package is missing (juce-modules-source)" >&2
  exit 2
fi

if ! command -v ninja >/dev/null; then
  echo "windows-check: needs ninja (ninja-build)" >&2
  exit 2
fi

# Headers of Debian's libraries that the sources include, each alone in a folder of the build tree
# (never the whole /usr/include in a Windows compile). mpg123.h declares its reader callbacks with
# ssize_t except under MSVC: it gets the type it gives MSVC.
include_dir="$build/windows-check/include"
rm -rf "$include_dir"
mkdir -p "$include_dir"
for dir in /usr/include /usr/include/*-linux-gnu; do
  if [ -f "$dir/mpg123.h" ] && [ -f "$dir/fmt123.h" ]; then
    ln -s "$dir/fmt123.h" "$include_dir/fmt123.h"
    printf '%s\n' '#include <stddef.h>' '#define ssize_t ptrdiff_t' "#include \"$dir/mpg123.h\"" '#undef ssize_t' \
      > "$include_dir/mpg123.h"
    break
  fi
done
if [ ! -f "$include_dir/mpg123.h" ]; then
  echo "windows-check: libmpg123's headers are missing (libmpg123-dev)" >&2
  exit 2
fi

# The check never links the plug-in, so libmpg123 for Windows is an empty archive: enough for the
# configure, and a link against it would fail on every mpg123 symbol.
no_library="$build/windows-check/libmpg123-empty.a"
printf '!<arch>\n' > "$no_library"

generator=(-G Ninja)
[ -f "$build/CMakeCache.txt" ] && generator=()
# The check precompiles the framework's headers its own way, so the build's commands go without.
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-x86_64.cmake" \
  -DJUCE_DIR="$(dirname "$juce_config")" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DOSTREL_PRECOMPILE_HEADERS=OFF \
  -DOSTREL_MPG123_INCLUDE_DIR="$include_dir" -DOSTREL_MPG123_LIBRARY="$no_library" >/dev/null

# The binary-data sources are generated (by the framework's juceaide, on this machine).
mapfile -t generated < <(python3 - "$build" <<'PY'
import json, os, sys
build = os.path.realpath(sys.argv[1])
for e in json.load(open(os.path.join(build, "compile_commands.json"))):
    f = os.path.realpath(os.path.join(e["directory"], e["file"]))
    if f.startswith(build + os.sep) and f.endswith(".cpp"):
        print(os.path.relpath(f, build))
PY
)
if [ ${#generated[@]} -gt 0 ]; then
  cmake --build "$build" --target "${generated[@]}" >/dev/null
fi

status=0
python3 "$root/scripts/windows_compile_check.py" "$build" "$root" "$root/scripts/windows-check-prelude.h" \
  --jobs "${OSTREL_JOBS:-$(nproc)}" || status=1

# The compiler runtime goes inside the bundle: a DLL that uses threads, locks and exceptions, linked
# with the runtime flags of the plug-in's own link command, imports no runtime DLL.
if [ -f "$build/build.ninja" ]; then
  link=$(ninja -C "$build" -t commands Ostrel_VST3 | tail -n 1 | tr ' ' '\n')
  compiler=$(grep -m 1 -E 'g\+\+' <<<"$link")
  mapfile -t runtime_flags < <(grep -E '^-(static|Wl,-B)' <<<"$link" || true)
  probe="$build/windows-check/runtime-probe"
  cat > "$probe.cpp" <<'CPP'
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
extern "C" __declspec (dllexport) int probe (int n)
{
    static std::mutex lock;
    int r = 0;
    std::thread t ([&] { std::lock_guard<std::mutex> held (lock); r = 2 * n; });
    t.join();
    try { if (r > n) throw std::runtime_error (std::to_string (r)); } catch (const std::exception& e) { return (int) std::string (e.what()).size(); }
    return r;
}
CPP
  "$compiler" -O2 -shared "$probe.cpp" "${runtime_flags[@]}" -o "$probe.dll"
  runtime_dlls=$("${compiler%g++*}objdump" -p "$probe.dll" | sed -n 's/^[[:space:]]*DLL Name: //p' | grep -iE '^lib(stdc\+\+|gcc|winpthread)' || true)
  if [ -n "$runtime_dlls" ]; then
    echo "windows-check: the plug-in's link flags (${runtime_flags[*]:-none}) leave it needing" $runtime_dlls
    status=1
  else
    echo "windows-check: the compiler runtime is linked in (${runtime_flags[*]})"
  fi
else
  echo "windows-check: no Ninja build, the runtime link is not checked" >&2
  status=1
fi
exit $status
