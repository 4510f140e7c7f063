/*
 * Checks the two steps by which selected events of a new render are put into an older WAV file.
 * findWavDataOffset is given a take and a file's bytes and returns where the samples start, or 0
 * when the file is not plain 24-bit stereo PCM of the take's length. spliceSelectedEvents then
 * takes both files with their offsets and returns the old bytes with the selected spans replaced,
 * or an empty block when it refuses. WavBuilder makes well-formed and broken headers for the first
 * step, and SpliceFixture makes files whose bytes show their origin for the second.
 */
#include "editor/main/WavSplice.h"
#include "tests/unit/common/PerformanceTestData.h"
#include "tests/unit/common/TestAudio.h"

#include <gtest/gtest.h>

#include <cstring>

using creation::findWavDataOffset;
using creation::spliceSelectedEvents;

namespace
{
// A WAV laid out chunk by chunk, so that every offset and size is the test's own.
struct WavBuilder
{
    juce::MemoryOutputStream out;

    // The RIFF size stays 0 in these cases, including those that expect an offset, so the search
    // has to work without a correct value in that field.
    WavBuilder& riff (juce::uint32 size = 0, const char* form = "WAVE")
    {
        out.write ("RIFF", 4);
        out.writeInt ((int) size);
        out.write (form, 4);
        return *this;
    }
    // The 16 bytes of fields, cut or zero-padded to bodySize.
    WavBuilder& fmt (int tag, int channels, int bits, int bodySize = 16)
    {
        // The fields go into a stream of their own so that they can be cut: a bodySize of 14 drops
        // the last two bytes, which are the bit depth.
        juce::MemoryOutputStream fields;
        fields.writeShort ((short) tag);
        fields.writeShort ((short) channels);
        fields.writeInt (44100);
        // Bytes per second, then bytes per frame: 24-bit stereo gives 44100 * 2 * 24 / 8 = 264600
        // and 2 * 24 / 8 = 6.
        fields.writeInt (44100 * channels * bits / 8);
        fields.writeShort ((short) (channels * bits / 8));
        fields.writeShort ((short) bits);

        out.write ("fmt ", 4);
        out.writeInt (bodySize);
        out.write (fields.getData(), (size_t) juce::jmin (16, bodySize));
        out.writeRepeatedByte (0, (size_t) juce::jmax (0, bodySize - 16));
        return *this;
    }
    // Appends bytes without a chunk header. With a count of 7 they are one too few to hold an id
    // and a size.
    WavBuilder& raw (size_t count)
    {
        out.writeRepeatedByte (0x64, count);
        return *this;
    }
    // The declared size and the bytes written are independent, so a header can promise more than
    // follows. Nothing is padded here: an odd size needs its pad byte counted in bodyBytes, as in
    // the LIST case with 3 and 4.
    WavBuilder& chunk (const char* id, juce::uint32 size, size_t bodyBytes, juce::uint8 fill = 0)
    {
        out.write (id, 4);
        // The cast keeps the bit pattern, so 0xfffffff9 is written as those same four bytes
        // although it is negative as an int.
        out.writeInt ((int) size);
        out.writeRepeatedByte (fill, bodyBytes);
        return *this;
    }
    juce::MemoryBlock bytes() const { return out.getMemoryBlock(); }
};

// The frame count is the one thing set, and it fixes the expected data size at 6 bytes a frame.
quimber::RenderedTake takeOfFrames (int frames)
{
    quimber::RenderedTake take;
    take.arrangement.frames = frames;
    return take;
}
} // namespace

TEST (WavDataOffset, FindsTheSamplesOfA24BitStereoTakeOnly)
{
    constexpr int frames = 10;
    const auto take = takeOfFrames (frames);

    struct Case { const char* what; juce::MemoryBlock wav; std::int64_t expected; };
    // A plain file has 12 bytes of RIFF header, 8 + 16 of fmt chunk and 8 of data header, so its
    // samples start at 44. Ten frames need 60 bytes; 54 and 66 are nine and eleven frames. The
    // huge JUNK sizes are there for 32-bit sums: 8 + 0xfffffff9 + 1 pad byte would wrap to 2, and
    // a scan would go on inside the chunk instead of stopping.
    const Case cases[] = {
        { "plain", WavBuilder().riff().fmt (1, 2, 24).chunk ("data", 60, 60).bytes(), 12 + 24 + 8 },
        { "after an odd chunk and its pad byte",
          WavBuilder().riff().chunk ("LIST", 3, 4).fmt (1, 2, 24).chunk ("data", 60, 60).bytes(), 12 + 12 + 24 + 8 },
        { "long fmt chunk", WavBuilder().riff().fmt (1, 2, 24, 18).chunk ("data", 60, 60).bytes(), 12 + 26 + 8 },
        { "16-bit", WavBuilder().riff().fmt (1, 2, 16).chunk ("data", 60, 60).bytes(), 0 },
        { "mono", WavBuilder().riff().fmt (1, 1, 24).chunk ("data", 60, 60).bytes(), 0 },
        { "float tag", WavBuilder().riff().fmt (3, 2, 24).chunk ("data", 60, 60).bytes(), 0 },
        { "extensible tag", WavBuilder().riff().fmt (0xfffe, 2, 24, 40).chunk ("data", 60, 60).bytes(), 0 },
        { "short fmt chunk", WavBuilder().riff().fmt (1, 2, 24, 14).chunk ("data", 60, 60).bytes(), 0 },
        { "data before fmt", WavBuilder().riff().chunk ("data", 60, 60).fmt (1, 2, 24).bytes(), 0 },
        { "one frame short", WavBuilder().riff().fmt (1, 2, 24).chunk ("data", 54, 54).bytes(), 0 },
        { "one frame more", WavBuilder().riff().fmt (1, 2, 24).chunk ("data", 66, 66).bytes(), 0 },
        { "data size beyond the bytes", WavBuilder().riff().fmt (1, 2, 24).chunk ("data", 60, 59).bytes(), 0 },
        { "chunk size near 4 GiB", WavBuilder().riff().fmt (1, 2, 24).chunk ("JUNK", 0xfffffff9u, 8).bytes(), 0 },
        { "largest chunk size", WavBuilder().riff().chunk ("JUNK", 0xffffffffu, 0).bytes(), 0 },
        { "no data chunk", WavBuilder().riff().fmt (1, 2, 24).bytes(), 0 },
        { "seven bytes after the last chunk", WavBuilder().riff().fmt (1, 2, 24).raw (7).bytes(), 0 },
        { "not WAVE", WavBuilder().riff (0, "AVI ").fmt (1, 2, 24).chunk ("data", 60, 60).bytes(), 0 },
        { "header only", WavBuilder().riff().bytes(), 0 },
        { "empty", juce::MemoryBlock(), 0 },
    };

    // Each block holds exactly its bytes: a read past them leaves the allocation (the sanitizer run sees it).
    for (const auto& c : cases)
        EXPECT_EQ (findWavDataOffset (take, c.wav), c.expected) << c.what;

    auto notRiff = WavBuilder().riff().fmt (1, 2, 24).chunk ("data", 60, 60).bytes();
    // Changing just the first four bytes leaves a file that is valid in every other respect, so
    // the result depends on the RIFF id alone.
    std::memcpy (notRiff.getData(), "RIFX", 4);
    EXPECT_EQ (findWavDataOffset (take, notRiff), 0);

    // The arrangement decides the length: no frames, no offset.
    EXPECT_EQ (findWavDataOffset (takeOfFrames (0), WavBuilder().riff().fmt (1, 2, 24).chunk ("data", 0, 0).bytes()), 0);
}

TEST (WavDataOffset, MatchesTheFrameworksWriter)
{
    // The project's encoder is what renders takes: its 24-bit stereo files must splice.
    constexpr int frames = 1234;
    // The right channel mirrors the left, and the rate of 48000 differs from the builder's 44100,
    // so the offset must not depend on the sample rate.
    const auto wav = quimber::test::makeWav (quimber::test::makeAudio (2, frames, [] (int c, int i) { return 0.001f * (float) (i % 500) * (c == 0 ? 1.0f : -1.0f); }), 48000.0);
    const auto offset = findWavDataOffset (takeOfFrames (frames), wav);
    ASSERT_GT (offset, 0);
    // The samples must run to the very end of the file: 1234 frames are 7404 bytes, an even
    // number, so no pad byte follows.
    EXPECT_EQ (offset + 6 * frames, (std::int64_t) wav.getSize());
    EXPECT_EQ (std::memcmp (static_cast<const char*> (wav.getData()) + offset - 8, "data", 4), 0);
    // The same file is refused for a take that is one frame longer, so a match needs the exact
    // length.
    EXPECT_EQ (findWavDataOffset (takeOfFrames (frames + 1), wav), 0);
}

namespace
{
// Old and new files of 100 frames whose frame f holds bytes (f, tag) so a splice shows where each byte came from.
struct SpliceFixture : ::testing::Test
{
    // A frame number has to fit in the one byte that file() gives it, so this must not exceed 256.
    static constexpr int frames = 100;
    static constexpr std::int64_t offset = 44;

    juce::MemoryBlock file (juce::uint8 tag)
    {
        // The first 44 bytes stay zero. No real header is needed because the splice is told the
        // offsets.
        juce::MemoryBlock b ((size_t) (offset + 6 * frames), true);
        auto* p = static_cast<juce::uint8*> (b.getData());
        for (int f = 0; f < frames; ++f)
            for (int k = 0; k < 6; ++k)
                p[offset + 6 * f + k] = (juce::uint8) (k == 0 ? f : tag);
        return b;
    }

    quimber::Arrangement arrangement()
    {
        // Event 1 at 10..20 without an edit window; event 2 at 40..50 inside the window 35..60; event 3 at 70..80.
        auto e2 = quimber::test::performanceEvent (2, 40, 10, 0, 0.1f, 0.1f);
        // The window starts before the event and ends after it, so a splice that used the event's
        // own 40..50 would miss frames 35 to 39 and 50 to 59.
        e2.editStart = 35;
        e2.editLength = 25;
        return *quimber::test::performanceArrangement (44100.0, frames, 1u,
                                                       { quimber::test::performanceEvent (1, 10, 10, 0, 0.1f, 0.1f), e2,
                                                         quimber::test::performanceEvent (3, 70, 10, 1, 0.1f, 0.1f) });
    }

    // The tag of every frame of a spliced result.
    std::vector<int> tags (const juce::MemoryBlock& b)
    {
        std::vector<int> t;
        const auto* p = static_cast<const juce::uint8*> (b.getData());
        for (int f = 0; f < frames; ++f)
            t.push_back (p[offset + 6 * f + 1]);
        return t;
    }
};
} // namespace

TEST_F (SpliceFixture, OnlyTheSelectedEventsSpansComeFromTheNewFile)
{
    const auto oldWav = file (0xaa), newWav = file (0xbb);
    const auto a = arrangement();
    // An arrangement that is not valid would make the splice return an empty block, so the fixture
    // is checked first.
    ASSERT_TRUE (a.isValid());

    // Event 3 is left out on purpose: frames 70 to 79 must stay old, and 10 + 25 = 35 frames come
    // from the new file.
    const auto result = spliceSelectedEvents (a, { 1, 2 }, newWav, offset, oldWav, offset);
    ASSERT_EQ (result.getSize(), oldWav.getSize());
    EXPECT_EQ (std::memcmp (result.getData(), oldWav.getData(), (size_t) offset), 0); // the header is the old one

    const auto t = tags (result);
    for (int f = 0; f < frames; ++f)
    {
        const bool fromNew = (f >= 10 && f < 20) || (f >= 35 && f < 60); // event 1's span, event 2's window
        EXPECT_EQ (t[(size_t) f], fromNew ? 0xbb : 0xaa) << "frame " << f;
    }

    // Nothing selected: the old bytes; an id of no event changes nothing either.
    EXPECT_EQ (spliceSelectedEvents (a, {}, newWav, offset, oldWav, offset), oldWav);
    EXPECT_EQ (spliceSelectedEvents (a, { 99 }, newWav, offset, oldWav, offset), oldWav);
}

// A refusal is an empty block, which a caller can tell from an empty selection, since that returns
// the old bytes unchanged.
TEST_F (SpliceFixture, RefusesWhatItCannotSpliceWhole)
{
    const auto oldWav = file (0xaa), newWav = file (0xbb);
    const auto a = arrangement();

    auto invalid = a;
    invalid.events.clear();
    EXPECT_TRUE (spliceSelectedEvents (invalid, { 1 }, newWav, offset, oldWav, offset).isEmpty());
    // An offset of 0 is what findWavDataOffset returns for an unsuitable file, so its result can
    // be passed on and is refused here for either file.
    EXPECT_TRUE (spliceSelectedEvents (a, { 1 }, newWav, 0, oldWav, offset).isEmpty());
    EXPECT_TRUE (spliceSelectedEvents (a, { 1 }, newWav, offset, oldWav, 0).isEmpty());

    // Offsets that would put the last frame past the end of either file.
    EXPECT_TRUE (spliceSelectedEvents (a, { 1 }, newWav, offset + 1, oldWav, offset).isEmpty());
    // With an offset of 45 the 600 sample bytes would end at 645, one past the file's 644.
    EXPECT_TRUE (spliceSelectedEvents (a, { 1 }, newWav, offset, oldWav, offset + 1).isEmpty());
    // The missing byte belongs to frame 99, far from event 3 at 70..80. The old file must still
    // hold the whole arrangement, not just the spans being replaced.
    juce::MemoryBlock shortOld (oldWav.getData(), oldWav.getSize() - 1);
    EXPECT_TRUE (spliceSelectedEvents (a, { 3 }, newWav, offset, shortOld, offset).isEmpty());
}
