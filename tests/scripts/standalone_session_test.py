#!/usr/bin/env python3
"""The standalone app keeps its session when a signal ends it (standard library and x11-utils).

standalone_session_test.py APP TAKE_STATE START_APP

Each case starts the real app with HOME a fresh folder under an X display (its own Xvfb when
DISPLAY is unset), waits for its window, sends SIGINT to its process group as a terminal's Ctrl+C
does, or SIGTERM as `kill` does, or closes its terminal, and checks what the settings file holds
once the app has ended with status 0:
- Ctrl+C and SIGTERM: the seeded session (Host Sync off, 97 BPM, a take from TAKE_STATE) comes back
  in a state the app wrote itself at the quit: a mark that the app does not keep is gone.
- SIGTERM while the "could not read" warning is open over a damaged settings file: the damaged file
  stays untouched where it was moved aside, and the new settings file holds the session.
- The same session through START_APP (scripts/start-app.sh) without a display, where the app runs
  under an Xvfb of the script's: Ctrl+C to the script's group, SIGTERM to the script.
- The terminal closed, for the app itself, START_APP with a display (it execs the app) and START_APP
  without one: the command runs as the session leader of a pseudo-terminal with its output there,
  as a terminal window runs its shell, and the test closes the terminal's side: the kernel sends
  SIGHUP, and from then on every write to the terminal fails (EIO).
- The terminal of START_APP without a display closed while its Xvfb is still starting, before the
  app runs: the script and the app end, and the session stays in the settings file.
"""
import errno
import fcntl
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import xml.etree.ElementTree as ElementTree

# The framework's own base 64: "<bytes>.<characters>", six bits each, low bits first.
ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
VALUE_OF = {c: i for i, c in enumerate(ALPHABET)}
MARK = "seededByTest"


class Failure(Exception):
    pass


def encode_block(data):
    out = []
    for at in range(0, len(data), 3):
        bits = int.from_bytes(data[at:at + 3], "little")
        out.extend(ALPHABET[(bits >> shift) & 63] for shift in (0, 6, 12, 18))
    return "%d.%s" % (len(data), "".join(out)[:(len(data) * 8 + 5) // 6])


def decode_block(text):
    count, _, chars = text.partition(".")
    if not count.isdigit() or len(chars) != (int(count) * 8 + 5) // 6:
        raise Failure("the stored state is not a block of the framework's base 64")
    data = bytearray()
    for at in range(0, len(chars), 4):
        bits = sum(VALUE_OF[c] << (6 * i) for i, c in enumerate(chars[at:at + 4]))
        data += bits.to_bytes(3, "little")
    return bytes(data[:int(count)])


def chunk_xml(chunk):
    """The XML text of a state chunk ("VC2!", text size, text, a zero byte)."""
    if len(chunk) < 9 or chunk[:4] != b"VC2!":
        raise Failure("the stored state is not the plug-in's chunk")
    size = struct.unpack_from("<I", chunk, 4)[0]
    return chunk[8:8 + size].decode("utf-8")


def xml_chunk(text):
    data = text.encode("utf-8")
    return b"VC2!" + struct.pack("<I", len(data)) + data + b"\0"


def seeded_state(take_chunk):
    """The take's state with Host Sync off, 97 BPM and a mark the app drops when it saves."""
    text = chunk_xml(take_chunk)
    text, changed = re.subn(r'hostSync="1" ', 'hostSync="0" ', text)
    text, changed_bpm = re.subn(r' bpm="[^"]*"', ' bpm="97.0"', text)
    if changed != 1 or changed_bpm != 1:
        raise Failure("the take's state has no hostSync and bpm to change")
    return xml_chunk(text.replace("<QuimberState ", '<QuimberState %s="1" ' % MARK, 1))


def settings_file(state):
    """A settings file as the app writes it, holding the session."""
    root = ElementTree.Element("PROPERTIES")
    ElementTree.SubElement(root, "VALUE", name="filterState", val=encode_block(state))
    return ElementTree.tostring(root, encoding="UTF-8", xml_declaration=True)


def write_file(path, contents):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(contents)


def stored_state(path):
    """The attributes of the state in the settings file."""
    if not os.path.isfile(path):
        raise Failure("no settings file was written")
    try:
        values = {v.get("name"): v.get("val") for v in ElementTree.parse(path).getroot().iter("VALUE")}
        if not values.get("filterState"):
            raise Failure("the settings file holds no session (filterState)")
        root = ElementTree.fromstring(chunk_xml(decode_block(values["filterState"])))
    except (ElementTree.ParseError, KeyError, UnicodeDecodeError):
        raise Failure("the settings file or the session in it cannot be read")
    if root.tag != "QuimberState":
        raise Failure("the stored session is not the plug-in's state")
    return root.attrib


def app_process(app, home):
    """The pid of the app started with this HOME (perhaps a grandchild) and its X display."""
    target = os.path.realpath(app)
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.readlink("/proc/%s/exe" % entry) != target:
                continue
            with open("/proc/%s/environ" % entry, "rb") as f:
                env = dict(v.decode(errors="replace").split("=", 1) for v in f.read().split(b"\0") if b"=" in v)
        except OSError:
            continue
        if env.get("HOME") == home:
            return int(entry), {k: env[k] for k in ("DISPLAY", "XAUTHORITY") if k in env}
    return None, {}


def windows_of(pid, display):
    env = dict(os.environ, **display)
    listing = subprocess.run(["xwininfo", "-root", "-children"], env=env, capture_output=True, text=True).stdout
    found = []
    for window in re.findall(r"^\s+(0x[0-9a-f]+)", listing, re.M):
        owner = subprocess.run(["xprop", "-id", window, "_NET_WM_PID"], env=env, capture_output=True, text=True).stdout
        if owner.strip().endswith("= %d" % pid):
            found.append(window)
    return found


def on_own_terminal():
    """In the child: a session of its own whose controlling terminal is its standard input (the
    pseudo-terminal), as a terminal window starts its shell; the hang-up's default action, whatever
    this test runs under (nohup)."""
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)
    signal.signal(signal.SIGHUP, signal.SIG_DFL)


def copy_terminal_output(terminal, log):
    """Whatever the command wrote to its terminal so far, into the log."""
    while True:
        try:
            data = os.read(terminal, 65536)
        except BlockingIOError:
            return
        except OSError as error:
            if error.errno == errno.EIO:  # every process closed the terminal's other side
                return
            raise
        if not data:
            return
        log.write(data)
        log.flush()


def start_on_terminal(command, env):
    """Starts the command as the session leader of a new pseudo-terminal; returns the process and
    the terminal's side (non-blocking), the one whose closing hangs the command's side up."""
    terminal, side = os.openpty()
    try:
        process = subprocess.Popen(command, env=env, stdin=side, stdout=side, stderr=side,
                                   preexec_fn=on_own_terminal)
    except BaseException:
        os.close(terminal)
        raise
    finally:
        os.close(side)
    os.set_blocking(terminal, False)
    return process, terminal


def describe(status):
    if status < 0:
        return "status %d (killed by %s)" % (128 - status, signal.Signals(-status).name)
    return "status %d" % status


def run_app(command, app, home, how, windows=1, display=True):
    """Runs the command (the app, or a starter of it) in a process group of its own, as a terminal
    runs a command; once the app shows its windows sends the signal, to the whole group for Ctrl+C
    as a terminal does, else to the command's process, or closes its terminal ("terminal closed":
    the command is the session leader of a pseudo-terminal); then waits for the command to end."""
    env = dict(os.environ, HOME=home)
    if not display:
        env.pop("DISPLAY", None)
    terminal = None
    with open(os.path.join(home, "app.log"), "wb") as log:
        if how == "terminal closed":
            process, terminal = start_on_terminal(command, env)
        else:
            process = subprocess.Popen(command, env=env, stdout=log, stderr=subprocess.STDOUT,
                                       start_new_session=True)
        pid = None
        try:
            deadline = time.monotonic() + 60
            while True:
                if terminal is not None:
                    copy_terminal_output(terminal, log)
                pid, app_display = app_process(app, home)
                if pid is not None and len(windows_of(pid, app_display)) >= windows:
                    break
                if process.poll() is not None:
                    raise Failure("the app ended before it showed its windows")
                if time.monotonic() > deadline:
                    raise Failure("the app showed no window within 60 s")
                time.sleep(0.1)
            if how == "Ctrl+C":
                os.killpg(process.pid, signal.SIGINT)
            elif how == "terminal closed":
                copy_terminal_output(terminal, log)
                os.close(terminal)
                terminal = None
            else:
                process.send_signal(signal.SIGTERM)
            try:
                status = process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                raise Failure("still running 30 s after %s" % how)
            if status != 0:
                raise Failure("ended with %s after %s" % (describe(status), how))
        finally:
            if terminal is not None:
                os.close(terminal)
            # What a failed case leaves running; a starter runs the app in a session of its own.
            leftovers = [process.pid] if process.poll() is None else []
            if pid is not None and app_process(app, home)[0] == pid:
                leftovers.append(pid)
            for leader in leftovers:
                try:
                    os.killpg(os.getpgid(leader), signal.SIGKILL)
                except ProcessLookupError:
                    pass
            process.wait()


def check_session(settings, take_chunk):
    state = stored_state(settings)
    if MARK in state:
        raise Failure("the session was not saved: the settings still hold the seeded state")
    if state.get("hostSync") != "0" or float(state.get("bpm", "0")) != 97.0:
        raise Failure("the saved session lost Host Sync off or 97 BPM: %s" % {k: state.get(k) for k in ("hostSync", "bpm")})
    if state.get("renderWav") != ElementTree.fromstring(chunk_xml(take_chunk)).get("renderWav"):
        raise Failure("the saved session lost its take")


def session_case(work, seed, name, command, app, how, display=True):
    home = os.path.join(work, name)
    settings = os.path.join(home, ".config", "Ostrel.settings")
    write_file(settings, seed["settings"])
    try:
        run_app(command, app, home, how, display=display)
    except Failure as failure:
        try:
            check_session(settings, seed["take"])
            saved = "the session was saved"
        except Failure as not_saved:
            saved = str(not_saved)
        raise Failure("%s; %s" % (failure, saved))
    check_session(settings, seed["take"])


def descendant_named(root, name):
    """Whether a process of that name descends from root (sessions of its own included)."""
    parents, names = {}, {}
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        # "pid (comm) state ppid ...": the name may hold spaces and parentheses.
        names[int(entry)] = stat[stat.index("(") + 1:stat.rindex(")")]
        parents[int(entry)] = int(stat[stat.rindex(")") + 2:].split()[1])
    for pid, comm in names.items():
        if comm != name:
            continue
        while pid > 1:
            pid = parents.get(pid, 0)
            if pid == root:
                return True
    return False


class TooLate(Failure):
    pass


def early_hangup_case(work, seed, starter, app):
    """early_hangup_attempt, again when a busy machine let the app start before the test could
    close the terminal."""
    for attempt in range(3):
        try:
            return early_hangup_attempt(work, seed, starter, app, "starter-early-hangup-%d" % attempt)
        except TooLate:
            if attempt == 2:
                raise


def early_hangup_attempt(work, seed, starter, app, name):
    """The terminal of START_APP without a display closes while the script's Xvfb is starting,
    before the app runs: the app gets the hang-up (as SIGTERM) once it runs, rather than running on
    with no terminal. It ends as asked, saved, or killed too early to have anything to save (before
    it watches signals), and the session stays in the settings file."""
    home = os.path.join(work, name)
    settings = os.path.join(home, ".config", "Ostrel.settings")
    write_file(settings, seed["settings"])
    env = dict(os.environ, HOME=home)
    env.pop("DISPLAY", None)
    with open(os.path.join(home, "app.log"), "wb") as log:
        process, terminal = start_on_terminal([starter, app], env)
        try:
            deadline = time.monotonic() + 30
            while not descendant_named(process.pid, "Xvfb"):
                copy_terminal_output(terminal, log)
                if process.poll() is not None or time.monotonic() > deadline:
                    raise Failure("the starter started no Xvfb")
                time.sleep(0.01)
            if app_process(app, home)[0] is not None:
                raise TooLate("the app ran before the terminal could be closed while Xvfb started")
            copy_terminal_output(terminal, log)
            os.close(terminal)
            terminal = None
            try:
                status = process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                raise Failure("still running 30 s after its terminal closed%s"
                              % (" (the app runs with no terminal)" if app_process(app, home)[0] else ""))
            if status not in (0, 128 + signal.SIGTERM):
                raise Failure("ended with %s after its terminal closed" % describe(status))
            if app_process(app, home)[0] is not None:
                raise Failure("the app runs on after the starter ended")
        finally:
            if terminal is not None:
                os.close(terminal)
            # What a failed case leaves running: the script, the app and the script's Xvfb.
            leftover = app_process(app, home)[0]
            for leader in ([process.pid] if process.poll() is None else []) + ([leftover] if leftover else []):
                try:
                    os.killpg(os.getpgid(leader), signal.SIGKILL)
                except ProcessLookupError:
                    pass
            process.wait()
    if MARK in stored_state(settings):
        return  # ended before it had read its settings
    check_session(settings, seed["take"])


def damaged_settings_case(work, seed, app):
    home = os.path.join(work, "damaged")
    folder = os.path.join(home, ".config")
    settings = os.path.join(folder, "Ostrel.settings")
    damaged = seed["settings"][:4000]
    write_file(settings, damaged)

    # The main window and the warning, which the quit has to close first.
    run_app([app], app, home, "SIGTERM", windows=2)

    aside = [n for n in os.listdir(folder) if n.startswith("Ostrel-unreadable-")]
    if len(aside) != 1:
        raise Failure("the damaged settings were not moved aside: %s" % sorted(os.listdir(folder)))
    with open(os.path.join(folder, aside[0]), "rb") as f:
        if f.read() != damaged:
            raise Failure("the damaged settings file was changed")
    stored_state(settings)


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    app, take_state, starter = (os.path.abspath(a) for a in sys.argv[1:])
    if not shutil.which("xwininfo") or not shutil.which("xprop"):
        print("FAIL: xwininfo and xprop (x11-utils) are missing: run scripts/setup.sh")
        return 1
    if not os.environ.get("DISPLAY"):
        return subprocess.call(["xvfb-run", "-a", sys.executable, os.path.abspath(__file__), app, take_state, starter])

    failed = False
    with tempfile.TemporaryDirectory() as work:
        take_file = os.path.join(work, "take.chunk")
        subprocess.run([take_state, take_file], check=True)
        with open(take_file, "rb") as f:
            take_chunk = f.read()
        seed = {"take": take_chunk, "settings": settings_file(seeded_state(take_chunk))}

        cases = [
            ("Ctrl+C", lambda: session_case(work, seed, "ctrl-c", [app], app, "Ctrl+C")),
            ("SIGTERM", lambda: session_case(work, seed, "term", [app], app, "SIGTERM")),
            ("SIGTERM over the unreadable-settings warning", lambda: damaged_settings_case(work, seed, app)),
            ("Ctrl+C to the starter without a display",
             lambda: session_case(work, seed, "starter-ctrl-c", [starter, app], app, "Ctrl+C", display=False)),
            ("SIGTERM to the starter without a display",
             lambda: session_case(work, seed, "starter-term", [starter, app], app, "SIGTERM", display=False)),
            ("the terminal closed (SIGHUP)", lambda: session_case(work, seed, "hangup", [app], app, "terminal closed")),
            ("the terminal of the starter with a display closed",
             lambda: session_case(work, seed, "starter-display-hangup", [starter, app], app, "terminal closed")),
            ("the terminal of the starter without a display closed",
             lambda: session_case(work, seed, "starter-hangup", [starter, app], app, "terminal closed",
                                  display=False)),
            ("the terminal of the starter without a display closed while Xvfb starts",
             lambda: early_hangup_case(work, seed, starter, app)),
        ]
        for name, case in cases:
            try:
                case()
                print("ok: %s" % name)
            except Failure as failure:
                print("FAIL: %s: %s" % (name, failure))
                failed = True
    print("FAIL" if failed else "PASS")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
