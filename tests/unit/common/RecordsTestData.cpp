/*
 * Builds arrangements and slices with distinctive field values, passes trees through XML text,
 * edits WAV bytes and compares records field by field. withWavFormatField finds its position with
 * findWavChunk, and recordsViaXml ends in recordsParseXml. The comparisons are exact, floats
 * included, so a record that was stored and reloaded must come back without rounding. Differences
 * are reported as GoogleTest failures, not returned.
 */
#include "tests/unit/common/RecordsTestData.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quimber::test
{
Arrangement makeValidArrangement (int numEvents, int eventLength)
{
    Arrangement a;
    a.frames = numEvents * eventLength;
    a.rate = 48000.0;
    a.bpm = 123.5;
    a.seed = 987654321u;
    a.profileId = "techno-01";

    for (int i = 0; i < numEvents; ++i)
    {
        Event e;
        e.id = 1000 + i;
        e.revision = i % 3;
        e.start = i * eventLength;
        e.length = eventLength;
        e.source = i % 2;
        // The source range is 5000 long whatever eventLength is, and it moves with the event:
        // event 2 reads from 200 to 5200.
        e.in = 100 * i;
        e.out = 100 * i + 5000;
        e.fade = eventLength / 4;
        e.velocity = 0.75f;
        e.gain = 1.5f;
        e.fadeAmount = 0.25f;
        // The mode cycles through 0 to 3, so the default three events cover 0, 1 and 2, and mode 3
        // needs a fourth event.
        e.fadeMode = i % 4;
        e.gridStep = i % 64;
        e.baseStart = e.start;
        e.baseLength = e.length;
        e.editStart = e.start;
        e.editLength = e.length;
        e.baseVelocity = 0.5f;
        e.ghost = (i % 2) == 1;
        e.audio.resize (2 * (std::size_t) eventLength);

        // A ramp from -0.75 to 0.75 in steps of 1/64 that repeats every 97 values. With 64 frames
        // the right channel starts at value 64, which is 0.25, so the two channels differ. The
        // small offset per event makes swapped events show up too.
        for (std::size_t s = 0; s < e.audio.size(); ++s)
            e.audio[s] = (float) ((int) (s % 97) - 48) / 64.0f + 0.001f * (float) i;

        a.events.push_back (e);
    }

    return a;
}

Slice makeSlice (std::int64_t start, std::int64_t end, int source)
{
    Slice s;
    s.start = start;
    s.end = end;
    s.length = end - start;
    s.index = source;
    s.source = source;
    s.energy = 0.3f;
    s.strength = 1.25f;
    s.density = 812.5f;
    s.brightness = 0.4f;
    s.crest = 4.5f;
    s.low = 0.5f;
    s.mid = 0.3f;
    s.high = 0.2f;
    s.volume = 2.5f;
    s.pitch = 0.75f;
    s.reverse = true;
    s.manual = true;
    s.rangeBoundary = true;
    return s;
}

juce::ValueTree recordsParseXml (const juce::String& xml)
{
    auto element = juce::parseXML (xml);
    // Text that does not parse gives an invalid tree, not a test failure.
    return element != nullptr ? juce::ValueTree::fromXml (*element) : juce::ValueTree();
}

juce::ValueTree recordsViaXml (const juce::ValueTree& tree)
{
    return recordsParseXml (tree.toXmlString());
}

std::size_t findWavChunk (const juce::MemoryBlock& wav, const char* tag)
{
    const auto* bytes = static_cast<const unsigned char*> (wav.getData());

    // The first chunk follows the 12 bytes of "RIFF", size and "WAVE". A header needs 8 bytes, so
    // the walk stops when fewer remain.
    for (std::size_t pos = 12; pos + 8 <= wav.getSize();)
    {
        if (std::memcmp (bytes + pos, tag, 4) == 0)
            return pos;

        // Chunk bodies are padded to an even length that the size field leaves out: a body of 3
        // bytes moves the position by 8 + 3 + 1 = 12.
        const auto length = (std::size_t) juce::ByteOrder::littleEndianInt (bytes + pos + 4);
        pos += 8 + length + (length & 1);
    }

    ADD_FAILURE() << "no chunk " << tag;
    return 0;
}

juce::MemoryBlock withWavFormatField (const juce::MemoryBlock& wav, std::size_t offset, std::uint16_t value)
{
    juce::MemoryBlock copy (wav);
    // Adding 8 skips the chunk's tag and size. With "fmt " at 12, offset 2 (the channel count) is
    // byte 22. The offset must leave room for two bytes, written low byte first as WAV requires.
    const auto pos = findWavChunk (wav, "fmt ") + 8 + offset;
    auto* bytes = static_cast<unsigned char*> (copy.getData());
    bytes[pos] = (unsigned char) (value & 0xff);
    bytes[pos + 1] = (unsigned char) (value >> 8);
    return copy;
}

void expectSameEvent (const Event& a, const Event& b)
{
    EXPECT_EQ (a.id, b.id);
    EXPECT_EQ (a.revision, b.revision);
    EXPECT_EQ (a.start, b.start);
    EXPECT_EQ (a.length, b.length);
    EXPECT_EQ (a.source, b.source);
    EXPECT_EQ (a.in, b.in);
    EXPECT_EQ (a.out, b.out);
    EXPECT_EQ (a.fade, b.fade);
    EXPECT_EQ (a.velocity, b.velocity);
    EXPECT_EQ (a.gain, b.gain);
    EXPECT_EQ (a.fadeAmount, b.fadeAmount);
    EXPECT_EQ (a.fadeMode, b.fadeMode);
    EXPECT_EQ (a.gridStep, b.gridStep);
    EXPECT_EQ (a.baseStart, b.baseStart);
    EXPECT_EQ (a.baseLength, b.baseLength);
    EXPECT_EQ (a.editStart, b.editStart);
    EXPECT_EQ (a.editLength, b.editLength);
    EXPECT_EQ (a.baseVelocity, b.baseVelocity);
    EXPECT_EQ (a.ghost, b.ghost);
    EXPECT_EQ (a.audio, b.audio);
}

void expectSameArrangement (const Arrangement& a, const Arrangement& b)
{
    EXPECT_EQ (a.version, b.version);
    EXPECT_EQ (a.frames, b.frames);
    EXPECT_EQ (a.rate, b.rate);
    EXPECT_EQ (a.bpm, b.bpm);
    EXPECT_EQ (a.seed, b.seed);
    EXPECT_EQ (a.profileId, b.profileId);
    // ASSERT leaves the function when the counts differ, so the loop below cannot index past the
    // shorter list.
    ASSERT_EQ (a.events.size(), b.events.size());

    for (std::size_t i = 0; i < a.events.size(); ++i)
    {
        // Adds the event's index to each failure that expectSameEvent reports.
        SCOPED_TRACE ("event " + std::to_string (i));
        expectSameEvent (a.events[i], b.events[i]);
    }
}

void expectSameSlice (const Slice& a, const Slice& b)
{
    EXPECT_EQ (a.start, b.start);
    EXPECT_EQ (a.end, b.end);
    EXPECT_EQ (a.length, b.length);
    EXPECT_EQ (a.index, b.index);
    EXPECT_EQ (a.energy, b.energy);
    EXPECT_EQ (a.strength, b.strength);
    EXPECT_EQ (a.density, b.density);
    EXPECT_EQ (a.brightness, b.brightness);
    EXPECT_EQ (a.crest, b.crest);
    EXPECT_EQ (a.low, b.low);
    EXPECT_EQ (a.mid, b.mid);
    EXPECT_EQ (a.high, b.high);
    EXPECT_EQ (a.volume, b.volume);
    EXPECT_EQ (a.pitch, b.pitch);
    EXPECT_EQ (a.reverse, b.reverse);
    EXPECT_EQ (a.source, b.source);
    EXPECT_EQ (a.rangeBoundary, b.rangeBoundary);
    EXPECT_EQ (a.manual, b.manual);
}
} // namespace quimber::test
