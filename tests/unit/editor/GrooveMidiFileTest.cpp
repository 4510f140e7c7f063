/*
 * Checks the MIDI file made from a groove in two ways: byte for byte against literals for small
 * takes, and by reading it back with JUCE and comparing each note with the fixture's expectation.
 * grooveOf() writes a fixture, readWithFramework() turns the bytes into a plain ReadBack, and
 * expectMatches() compares the two. The literals catch details of the encoding that a reader
 * hides, the read-back catches wrong timing, channels and keys.
 */
#include "GrooveMidiFixtures.h"
#include "editor/export/GrooveMidiFile.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace
{
// A vector lets gtest print both sides when a comparison fails. An empty block gives an empty
// vector.
std::vector<juce::uint8> bytesOf (const juce::MemoryBlock& block)
{
    auto* p = static_cast<const juce::uint8*> (block.getData());
    return { p, p + block.getSize() };
}

// JUCE skips characters that are not hex digits, so the spaces in the literals serve only to group
// them.
std::vector<juce::uint8> hex (const char* text)
{
    juce::MemoryBlock block;
    block.loadFromHexString (text);
    return bytesOf (block);
}

// The fixtures are built once and kept in a static, so the returned reference stays valid; a test
// that changes a fixture must copy it first. An unknown name throws, as there is nothing to refer
// to.
const GrooveMidiFixture& fixture (const char* name)
{
    static const auto all = grooveMidiFixtures();
    for (const auto& f : all)
        if (f.name == name)
            return f;
    throw std::runtime_error ("no fixture");
}

juce::MemoryBlock grooveOf (const GrooveMidiFixture& f)
{
    juce::MemoryBlock out;
    createGrooveMidiFile (f.arrangement, out, f.note);
    return out;
}

// The file as the framework reads it: notes paired on and off, in the order of their Note On.
struct ReadBack
{
    // Defaults no valid file has: after a failed read format is still -1, and expectMatches()
    // reports it.
    int format = -1, tracks = 0, division = 0, tempo = 0, endOfTrack = -1;
    bool fourFour = false;
    std::vector<ExpectedGrooveNote> notes;
};

ReadBack readWithFramework (const juce::MemoryBlock& bytes)
{
    ReadBack r;
    // The stream does not copy the block, so bytes has to outlive it.
    juce::MemoryInputStream in (bytes, false);
    juce::MidiFile file;
    int format = -1;
    // false stops JUCE from adding missing Note Offs; a note the writer left open then shows as
    // off = -1 and is not quietly repaired.
    if (! file.readFrom (in, false, &format))
        return r;
    r.format = format;
    r.tracks = file.getNumTracks();
    r.division = file.getTimeFormat();
    // Returns before getTrack (0), which needs a track; the wrong count is then reported by
    // expectMatches().
    if (r.tracks != 1)
        return r;

    const auto& track = *file.getTrack (0);
    std::set<int> usedOffs;
    for (int i = 0; i < track.getNumEvents(); ++i)
    {
        const auto& m = track.getEventPointer (i)->message;
        // The timestamps have not been converted to seconds, so they are still ticks.
        const auto tick = (int) m.getTimeStamp();
        // Back to whole microseconds per quarter: 0.5 s gives 500,000. Rounding keeps a value just
        // below the integer from losing one. A tempo event after tick 0 is not taken.
        if (m.isTempoMetaEvent() && tick == 0)
            r.tempo = (int) std::lround (m.getTempoSecondsPerQuarterNote() * 1.0e6);
        else if (m.isTimeSignatureMetaEvent() && tick == 0)
        {
            int num = 0, den = 0;
            m.getTimeSignatureInfo (num, den);
            r.fourFour = num == 4 && den == 4;
        }
        else if (m.isEndOfTrackMetaEvent())
            r.endOfTrack = tick;
        else if (m.isNoteOn())
        {
            // First on, first off: a note that a same-key note on its channel overlaps ends first.
            int off = -1;
            for (int j = i + 1; j < track.getNumEvents() && off < 0; ++j)
            {
                const auto& o = track.getEventPointer (j)->message;
                // insert() stands last, so only a Note Off that matches channel and key is
                // claimed. With two equal notes overlapping, the first takes the earlier Note Off
                // and the second finds it used and goes on to the next.
                if (o.isNoteOff() && o.getChannel() == m.getChannel() && o.getNoteNumber() == m.getNoteNumber()
                    && usedOffs.insert (j).second)
                    off = (int) o.getTimeStamp();
            }
            r.notes.push_back ({ tick, off, m.getChannel(), m.getNoteNumber(), m.getVelocity() });
        }
    }
    return r;
}

void expectMatches (const GrooveMidiFixture& f, const ReadBack& r)
{
    SCOPED_TRACE (f.name.toStdString());
    EXPECT_EQ (r.format, 0);
    EXPECT_EQ (r.tracks, 1);
    // Ticks per quarter note, so a 4/4 bar is 38,400 ticks.
    EXPECT_EQ (r.division, 9600);
    EXPECT_EQ (r.tempo, f.tempo);
    EXPECT_TRUE (r.fourFour);
    EXPECT_EQ (r.endOfTrack, f.length);
    // ASSERT, because the loop indexes both lists with the same i.
    ASSERT_EQ (r.notes.size(), f.notes.size());
    for (size_t i = 0; i < f.notes.size(); ++i)
    {
        const auto& got = r.notes[i];
        const auto& want = f.notes[i];
        EXPECT_EQ (got.on, want.on) << "note " << i;
        EXPECT_EQ (got.off, want.off) << "note " << i;
        EXPECT_EQ (got.channel, want.channel) << "note " << i;
        EXPECT_EQ (got.key, want.key) << "note " << i;
        EXPECT_EQ (got.velocity, want.velocity) << "note " << i;
    }
}
} // namespace

TEST (GrooveMidiFile, BytesOfSmallTakes)
{
    struct Case { const char* fixture; const char* bytes; };
    const Case cases[] = {
        // Header, tempo 500,000 us, 4/4, two notes on channel 1, End of Track at 38,400.
        { "basic", "4d546864 00000006 0000 0001 2580 4d54726b 00000027"
                   "00ff510307a120 00ff580404020160"
                   "00903c40 28803c00 a518903c7f 9260803c00 81f360ff2f00" },
        // Tempo, time signature and End of Track only, at the loop's end.
        { "silent", "4d546864 00000006 0000 0001 2580 4d54726b 00000015"
                    "00ff510307a120 00ff580404020160 82ac00ff2f00" },
        // Key 200 written as 127; velocity 0 as 1; one-tick notes; the last note from L - 1 to L.
        { "limits", "4d546864 00000006 0000 0001 2580 4d54726b 0000002f"
                    "00ff510307a120 00ff580404020160"
                    "00907f01 01807f00 819c1f907f40 04807f00 818f5b907f7f 01807f00 00ff2f00" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fixture);
        EXPECT_EQ (bytesOf (grooveOf (fixture (c.fixture))), hex (c.bytes));
    }
}

TEST (GrooveMidiFile, SeventeenHitsOnOneTickWrapTheChannelsAndConsecutiveNoteOffsUseRunningStatus)
{
    const auto& f = fixture ("channels");
    const auto bytes = grooveOf (f);
    // The read-back proves channels and timing, but JUCE's reader restores omitted status bytes,
    // so running status can only be seen in the raw bytes searched below.
    expectMatches (f, readWithFramework (bytes));

    // The first hit ends at 11,201 (cut by the 17th on channel 1), the 17th at 11,424: two Note Offs
    // on channel 1 in a row, the second without its status byte.
    const auto all = bytesOf (bytes);
    const auto runningStatus = hex ("80240081 5f2400");
    EXPECT_NE (std::search (all.begin(), all.end(), runningStatus.begin(), runningStatus.end()), all.end());
}

TEST (GrooveMidiFile, KeyIsClampedIntoTheMidiRange)
{
    struct Case { int note, key; };
    // Values from 0 to 127 pass through, those above become 127 and negative ones 0.
    const Case cases[] = { { 60, 60 }, { 0, 0 }, { 127, 127 }, { 128, 127 }, { 200, 127 }, { -1, 0 }, { -5, 0 } };
    for (const auto& c : cases)
    {
        // A copy: the shared fixture must stay as it is for the other tests. The expected key of
        // each note is changed along with the input.
        auto f = fixture ("basic");
        f.note = c.note;
        for (auto& n : f.notes)
            n.key = c.key;
        expectMatches (f, readWithFramework (grooveOf (f)));
    }
}

TEST (GrooveMidiFile, InvalidTakeGivesAnEmptyBlockEvenWhenTheBlockHeldData)
{
    // Four takes that have to be refused: this one without events, one at 20 BPM, one whose first
    // event lacks the last element of its audio, and a default-constructed one.
    auto noEvents = fixture ("basic").arrangement;
    noEvents.events.clear();
    auto badTempo = fixture ("basic").arrangement;
    badTempo.bpm = 20.0;
    auto audioTooShort = fixture ("basic").arrangement;
    audioTooShort.events[0].audio.pop_back();

    const quimber::Arrangement none;
    for (const auto* a : std::vector<const quimber::Arrangement*> { &none, &noEvents, &badTempo, &audioTooShort })
    {
        // Starts with five bytes, so an empty block afterwards shows that it was cleared and not
        // merely left alone.
        juce::MemoryBlock out ("stale", 5);
        auto& result = createGrooveMidiFile (*a, out, 60);
        // The function returns the block it was given, not a copy.
        EXPECT_EQ (&result, &out);
        EXPECT_TRUE (out.isEmpty());
    }

    // A valid take replaces what the block held.
    juce::MemoryBlock out ("stale", 5);
    createGrooveMidiFile (fixture ("basic").arrangement, out, 60);
    EXPECT_EQ (bytesOf (out), bytesOf (grooveOf (fixture ("basic"))));
}

// Every fixture read back by the framework. The files and their expectations are also written out
// (to OSTREL_GROOVE_MIDI_DIR when set, else to test-artefacts) for the independent reader script.
TEST (GrooveMidiFile, FixturesReadBackByTheFramework)
{
    const auto* dirEnv = std::getenv ("OSTREL_GROOVE_MIDI_DIR");
    // A variable that is set but empty counts as unset, so the files do not end up under an empty
    // path.
    const auto folder = dirEnv != nullptr && *dirEnv != 0
                          ? juce::File (juce::String::fromUTF8 (dirEnv))
                          : juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                .getParentDirectory().getChildFile ("test-artefacts/groove-midi");
    ASSERT_TRUE (folder.createDirectory());

    for (const auto& f : grooveMidiFixtures())
    {
        const auto bytes = grooveOf (f);
        // A mismatch does not end the loop: the ASSERT inside leaves only the helper, so the files
        // are still written and can be examined.
        expectMatches (f, readWithFramework (bytes));
        EXPECT_TRUE (folder.getChildFile (f.name + ".mid").replaceWithData (bytes.getData(), bytes.getSize()));
        EXPECT_TRUE (folder.getChildFile (f.name + ".json").replaceWithText (describeForReader (f)));
    }
}
