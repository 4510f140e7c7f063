#!/usr/bin/python3
"""Reads the groove MIDI files of the unit tests with an independent reader (mido).

Usage: groove_midi_reader.py OSTREL_TESTS
Runs the fixture test of OSTREL_TESTS, which writes each file with its expected notes as JSON,
then checks every file against them: format 0, one track, 9,600 ticks per quarter note, tempo and
4/4 at tick 0, the notes with their channels, keys and velocities, End of Track at the loop's end.
"""
import json
import os
import subprocess
import sys
import tempfile

import mido


def read(path):
    mid = mido.MidiFile(path)
    assert mid.type == 0, f"format {mid.type}"
    assert len(mid.tracks) == 1, f"{len(mid.tracks)} tracks"
    assert mid.ticks_per_beat == 9600, f"division {mid.ticks_per_beat}"

    tick = 0
    timed = []
    for msg in mid.tracks[0]:
        tick += msg.time
        timed.append((tick, msg))

    tempo = [m.tempo for t, m in timed if m.type == "set_tempo" and t == 0]
    signature = [(m.numerator, m.denominator, m.clocks_per_click, m.notated_32nd_notes_per_beat)
                 for t, m in timed if m.type == "time_signature" and t == 0]
    ends = [t for t, m in timed if m.type == "end_of_track"]
    assert timed[-1][1].type == "end_of_track", "End of Track is not last"

    # First on, first off: a note that a same-key note on its channel overlaps ends first.
    notes = []
    used = set()
    for i, (t, m) in enumerate(timed):
        if m.type == "note_on":
            assert m.velocity > 0, f"Note On with velocity 0 at {t}"
            j = next(j for j in range(i + 1, len(timed))
                     if j not in used and timed[j][1].type == "note_off"
                     and timed[j][1].channel == m.channel and timed[j][1].note == m.note)
            used.add(j)
            notes.append([t, timed[j][0], m.channel + 1, m.note, m.velocity])
    return tempo, signature, ends, notes


def main():
    tests = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, OSTREL_GROOVE_MIDI_DIR=folder)
        run = subprocess.run([tests, "--gtest_filter=GrooveMidiFile.FixturesReadBackByTheFramework"],
                             env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if run.returncode != 0:
            print(run.stdout)
            print("fixture test failed")
            return 1

        names = sorted(f[:-5] for f in os.listdir(folder) if f.endswith(".json"))
        if not names:
            print("no fixtures written")
            return 1

        failed = 0
        for name in names:
            with open(os.path.join(folder, name + ".json")) as f:
                want = json.load(f)
            try:
                tempo, signature, ends, notes = read(os.path.join(folder, name + ".mid"))
                assert tempo == [want["tempo"]], f"tempo {tempo}"
                assert signature == [(4, 4, 1, 96)], f"time signature {signature}"
                assert ends == [want["length"]], f"End of Track at {ends}"
                assert notes == want["notes"], f"notes {notes}\nwanted {want['notes']}"
                print(f"{name}: ok ({len(notes)} notes)")
            except (AssertionError, StopIteration, OSError, ValueError, EOFError) as e:
                failed += 1
                print(f"{name}: FAILED {e!r}")

        print(f"{len(names) - failed} passed, {failed} failed")
        return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
