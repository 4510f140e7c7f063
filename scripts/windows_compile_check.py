#!/usr/bin/env python3
"""Compiles every source a Windows x64 build compiles, with that build's own commands.

Reads compile_commands.json of a build directory configured for Windows with MinGW-w64 and runs
each command again:
- our sources are compiled whole (an unused function, for one, is only reported by code
  generation), with -Werror so that a warning only Windows shows fails, and without the global
  ssize_t that MinGW declares and MSVC does not (see the prelude header). The framework's module
  headers they include are precompiled once for the flags most of them share (those sources then
  see all of these headers);
- the framework's module units and the generated binary data are checked for syntax only, except
  the units that include sources Debian's framework package leaves out.

Usage: windows_compile_check.py BUILD_DIR SOURCE_ROOT PRELUDE_HEADER [--jobs N]
"""
import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import time

# The framework's module units that include sources Debian's package leaves out, with the folder
# whose absence shows it. They are checked when the folder is there (the framework's own release).
BUNDLED_CODE = {
    "juce_core.cpp": "juce_core/zip/zlib",
    "juce_graphics.cpp": "juce_graphics/image_formats/pnglib",
    "juce_audio_formats.cpp": "juce_audio_formats/codecs/flac",
}

MODULE_HEADER = re.compile(r"^\s*#\s*include\s*<(juce_\w+/juce_\w+\.h)>", re.M)


def split_command(entry):
    """The entry's arguments without -c and -o, and its source."""
    arguments = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    out, skip = [], False
    for a in arguments:
        if skip:
            skip = False
        elif a == "-o":
            skip = True
        elif a != "-c":
            out.append(a)
    return out[:-1], out[-1]


def module_root(flags):
    for a in flags:
        if a.startswith("-I") and a.endswith("/modules"):
            return a[2:]
    return None


def run(command, directory):
    result = subprocess.run(command, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return result.returncode, result.stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("root")
    parser.add_argument("prelude")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    args = parser.parse_args()

    root = os.path.realpath(args.root)
    build = os.path.realpath(args.build)
    work = os.path.join(build, "windows-check")
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)

    extra = ["-Werror", "-D_SSIZE_T_DEFINED"]

    ours, theirs, skipped, seen = [], [], [], set()
    for entry in entries:
        flags, source = split_command(entry)
        source = os.path.realpath(os.path.join(entry["directory"], source))
        if not source.endswith((".cpp", ".c")) or (tuple(flags), source) in seen:
            continue
        seen.add((tuple(flags), source))
        if source.startswith(root + os.sep) and not source.startswith(build + os.sep):
            ours.append((flags + extra, source, entry["directory"]))
            continue
        name = os.path.basename(source)
        modules = module_root(flags)
        if name in BUNDLED_CODE and (modules is None or not os.path.isdir(os.path.join(modules, BUNDLED_CODE[name]))):
            skipped.append(name)
            continue
        theirs.append((flags + ["-fsyntax-only", source], source, entry["directory"]))

    if not ours:
        print("windows-check: no project sources in compile_commands.json", file=sys.stderr)
        return 2

    # One precompiled header per set of flags that many sources share: the prelude, then every module
    # header that the files of those sources' top folders include. The other sources take the prelude.
    groups = {}
    for flags, source, _ in ours:
        groups.setdefault(tuple(flags), []).append(os.path.relpath(source, root).split(os.sep)[0])
    headers = {key: os.path.realpath(args.prelude) for key in groups}
    precompiled = {}
    for key, folders in groups.items():
        if len(folders) < 10:
            continue
        wanted = set()
        for folder in set(folders):
            for path, _, files in os.walk(os.path.join(root, folder)):
                for name in files:
                    if name.endswith((".h", ".cpp")):
                        with open(os.path.join(path, name), errors="replace") as f:
                            wanted.update(MODULE_HEADER.findall(f.read()))
        header = os.path.join(work, f"prefix-{len(precompiled)}.h")
        with open(header, "w") as f:
            f.write(f'#include "{os.path.realpath(args.prelude)}"\n')
            f.writelines(f"#include <{h}>\n" for h in sorted(wanted))
        headers[key] = precompiled[key] = header

    started = time.monotonic()
    failures = []

    def report(name, code, output):
        if code != 0 or output.strip():
            print(f"--- {name}" + ("" if code == 0 else " (failed)"))
            print(output.rstrip())
        if code != 0:
            failures.append(name)

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        # The framework's units take longest: they start first, beside the precompiled headers.
        framework = [(pool.submit(run, command, directory), source) for command, source, directory in theirs]
        prefixes = {key: pool.submit(run, list(key) + ["-x", "c++-header", header, "-o", header + ".gch"], build)
                    for key, header in precompiled.items()}
        for key, future in prefixes.items():
            report(headers[key], *future.result())

        def compile_ours(flags, source, directory):
            return run(flags + ["-include", headers[tuple(flags)], "-c", source, "-o", os.devnull], directory)

        own = [(pool.submit(compile_ours, *job), job[1]) for job in ours]
        for future, source in own:
            report(os.path.relpath(source, root), *future.result())
        for future, source in framework:
            report(source, *future.result())

    for header in precompiled.values():
        if os.path.exists(header + ".gch"):
            os.remove(header + ".gch")

    for name in skipped:
        print(f"windows-check: skipped {name}: it needs sources the framework's package here leaves out")
    print(f"windows-check: {len(ours)} of our sources, {len(theirs)} framework and generated units, "
          f"{len(failures)} failed, {time.monotonic() - started:.0f} s")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
