#!/usr/bin/env python3
"""Steps of the Ardour take test (standard library only).

put-state SESSION.ardour CHUNK
    Replaces the plug-in's own state inside the saved session: the component state of the Ostrel
    VST3 processor (the host keeps it as a VST3 preset stream in base 64) gets the chunk's bytes,
    the wrapper's private data behind it stays.
compare A.wav B.wav SECONDS LOOP_SECONDS
    Passes when both exports are SECONDS long, the same audio, not silent, and every loop of A
    sounds like its first.
"""
import base64
import math
import re
import struct
import sys
import wave

LIMIT_DB = -60.0


def fail(text):
    print("FAIL: " + text)
    sys.exit(1)


def replace_component_state(stream, plugin_chunk):
    if len(stream) < 48 or stream[:4] != b"VST3":
        fail("the session's plug-in state is not a VST3 preset stream")
    list_at = struct.unpack_from("<q", stream, 40)[0]
    if list_at < 48 or list_at + 8 > len(stream) or stream[list_at:list_at + 4] != b"List":
        fail("the session's plug-in state has no chunk list")
    count = struct.unpack_from("<i", stream, list_at + 4)[0]
    entries = []
    for i in range(count):
        at = list_at + 8 + 20 * i
        if at + 20 > len(stream):
            fail("the session's plug-in state has a short chunk list")
        ident = stream[at:at + 4]
        offset, size = struct.unpack_from("<qq", stream, at + 4)
        if offset < 48 or offset + size > list_at:
            fail("the session's plug-in state has a chunk outside its data")
        entries.append((ident, stream[offset:offset + size]))
    if [e[0] for e in entries].count(b"Comp") != 1:
        fail("the session's plug-in state has no component state")

    rebuilt = []
    for ident, data in entries:
        if ident == b"Comp":
            # The plug-in's chunk ("VC2!", text size, text, a zero byte), then the wrapper's own data.
            if data[:4] != b"VC2!":
                fail("the component state does not start with the plug-in's chunk")
            own = 8 + struct.unpack_from("<I", data, 4)[0] + 1
            data = plugin_chunk + data[own:]
        rebuilt.append((ident, data))

    body = b""
    table = b""
    for ident, data in rebuilt:
        table += ident + struct.pack("<qq", 48 + len(body), len(data))
        body += data
    header = stream[:40] + struct.pack("<q", 48 + len(body))
    return header + body + b"List" + struct.pack("<i", len(rebuilt)) + table


def put_state(session_path, chunk_path):
    with open(chunk_path, "rb") as f:
        plugin_chunk = f.read()
    if plugin_chunk[:4] != b"VC2!":
        fail("%s is not the plug-in's state chunk" % chunk_path)
    with open(session_path, encoding="utf-8") as f:
        session = f.read()

    processor = re.compile(r'<Processor [^>]*name="Ostrel"[^>]*type="vst3"[^>]*>.*?</Processor>', re.S)
    found = processor.findall(session)
    if len(found) != 1:
        fail("the session holds %d Ostrel processors, not one" % len(found))
    chunk = re.compile(r"<chunk>([^<]*)</chunk>")
    old = chunk.findall(found[0])
    if len(old) != 1:
        fail("the Ostrel processor holds %d state chunks, not one" % len(old))

    stream = replace_component_state(base64.b64decode(old[0]), plugin_chunk)
    text = chunk.sub("<chunk>" + base64.b64encode(stream).decode("ascii") + "</chunk>", found[0])
    with open(session_path, "w", encoding="utf-8") as f:
        f.write(session.replace(found[0], text))


def read_wav(path):
    with wave.open(path, "rb") as w:
        width, channels, rate = w.getsampwidth(), w.getnchannels(), w.getframerate()
        raw = w.readframes(w.getnframes())
    if width != 3:
        fail("%s is not 24-bit" % path)
    samples = [int.from_bytes(raw[i:i + 3], "little", signed=True) / 8388608.0 for i in range(0, len(raw), 3)]
    return rate, channels, samples


def level_db(reference, other):
    signal = sum(x * x for x in reference)
    difference = sum((x - y) ** 2 for x, y in zip(reference, other))
    if signal == 0.0:
        return 0.0
    return 10.0 * math.log10(max(difference, 1e-30) / signal)


def compare(a_path, b_path, seconds, loop_seconds):
    rate, channels, a = read_wav(a_path)
    rate_b, channels_b, b = read_wav(b_path)
    if (rate, channels, len(a)) != (rate_b, channels_b, len(b)):
        fail("the exports differ in rate, channels or length")
    if len(a) != int(round(seconds * rate)) * channels:
        fail("the exports are %d samples long, not %g s" % (len(a) // channels, seconds))
    peak = max(abs(x) for x in a)
    if peak < 0.05:
        fail("the export is silent (peak %.4f): the take was not restored" % peak)
    between = level_db(a, b)
    loop = int(round(loop_seconds * rate)) * channels
    loops = len(a) // loop
    if loops < 2:
        fail("the export is shorter than two loops")
    first = a[:loop]
    worst_loop = max(level_db(first, a[k * loop:(k + 1) * loop]) for k in range(1, loops))
    print("peak %.3f, difference between the exports %.1f dB, worst loop against the first %.1f dB"
          % (peak, between, worst_loop))
    if between > LIMIT_DB:
        fail("the exports at the two block sizes differ")
    if worst_loop > LIMIT_DB:
        fail("the take does not loop in place")


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "put-state":
        put_state(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 6 and sys.argv[1] == "compare":
        compare(sys.argv[2], sys.argv[3], float(sys.argv[4]), float(sys.argv[5]))
    else:
        fail("usage: ardour_take.py put-state SESSION.ardour CHUNK | compare A.wav B.wav SECONDS LOOP_SECONDS")


if __name__ == "__main__":
    main()
