/*
 * Feeds WAV bytes to decodeDeliveredWav and checks both what it accepts and what it refuses.
 * Well-formed takes come from the shared audio helpers, while craftedWav writes headers by hand so
 * that they can contradict the bytes that follow. Refusals are also measured with an
 * AllocationCounter, since a bad header must be rejected before a buffer is sized from it. The
 * longest accepted take then shows that the counter would have noticed such a buffer.
 */
#include "editor/main/DeliveredWav.h"
#include "tests/unit/common/AllocationCounter.h"
#include "tests/unit/common/TestAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using creation::decodeDeliveredWav;
using creation::DecodedWav;

namespace
{
// A PCM WAV whose header says what the test wants, followed by bodyBytes bytes of 0x80.
juce::MemoryBlock craftedWav (int channels, int bits, int rate, juce::uint32 dataSize, size_t bodyBytes,
                              juce::uint32 riffSize = 0)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // The RIFF size leaves out the file's first 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8
    // for the data chunk's header make 36, plus the body. A riffSize of 0 selects this matching
    // value, so 6000 body bytes give 6036.
    out.writeInt ((int) (riffSize != 0 ? riffSize : (juce::uint32) (36 + bodyBytes)));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt (rate);
    out.writeInt (rate * channels * bits / 8);
    out.writeShort ((short) (channels * bits / 8));
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt ((int) dataSize);
    out.writeRepeatedByte (0x80, bodyBytes);
    return out.getMemoryBlock();
}

// The consistent form: the declared data size equals the bytes present. 1000 frames of 2 channels
// at 24 bits give 6000 bytes.
juce::MemoryBlock craftedWav (int channels, int bits, int rate, juce::uint32 frames)
{
    const auto size = frames * (juce::uint32) (channels * bits / 8);
    return craftedWav (channels, bits, rate, size, size);
}

constexpr juce::uint32 maxFrames = (juce::uint32) creation::maxDeliveredFrames;
} // namespace

TEST (DeliveredWav, DecodesWhatATakeCanBe)
{
    const auto audio = quimber::test::makeAudio (2, 4410, [] (int c, int i) { return (c == 0 ? 0.25f : -0.5f) * std::sin (0.01f * (float) i); });

    DecodedWav out;
    ASSERT_TRUE (decodeDeliveredWav (quimber::test::makeWav (audio, 44100.0), out));
    EXPECT_EQ (out.audio.getNumChannels(), 2);
    EXPECT_EQ (out.audio.getNumSamples(), 4410);
    EXPECT_EQ (out.sampleRate, 44100.0);
    EXPECT_NEAR (out.audio.getSample (1, 1000), audio.getSample (1, 1000), 1.0e-6f);

    // A mono take read into two channels carries its one channel on both.
    const auto mono = quimber::test::makeAudio (1, 100, [] (int, int i) { return (float) i / 200.0f; });
    ASSERT_TRUE (decodeDeliveredWav (quimber::test::makeWav (mono, 8000.0, 16), out, 2));
    EXPECT_EQ (out.audio.getNumChannels(), 2);
    // Sample 50 is 50 / 200 = 0.25. The tolerance leaves room for 16-bit rounding, whose step is
    // about 0.00003.
    EXPECT_NEAR (out.audio.getSample (0, 50), 0.25f, 1.0e-4f);
    EXPECT_NEAR (out.audio.getSample (1, 50), 0.25f, 1.0e-4f);
}

TEST (DeliveredWav, RefusesCraftedHeadersWithoutALargeAllocation)
{
    // 1 to 8 channels, 8 to 32 bits, 8 kHz to 384 kHz, up to a minute at 384 kHz of frames, every
    // frame present, finite samples. Each refused file would have taken at least 90 MB.
    juce::MemoryBlock nonFinite;
    {
        // A single NaN in the middle, so a check of just the first or last samples would miss it.
        const auto audio = quimber::test::makeAudio (1, 1000, [] (int, int i) { return i == 500 ? std::numeric_limits<float>::quiet_NaN() : 0.0f; });
        nonFinite = quimber::test::makeWav (audio, 44100.0, 32);
    }
    struct Case { const char* what; juce::MemoryBlock wav; };
    // The "data size" case declares 0x7ffffff0 bytes, over 357 million 6-byte frames, but holds
    // 1000. "No channels" and "no bits" pass their body size explicitly, because the computed size
    // would be 0 and the file would have no body. "Not a WAV" gives its length of 12 because its
    // zero bytes would end a C string.
    const Case cases[] = {
        { "one frame beyond the longest take", craftedWav (1, 8, 384000, maxFrames + 1) },
        { "data size far beyond the bytes", craftedWav (2, 24, 48000, 0x7ffffff0u, 6000) },
        { "RIFF size beyond the bytes", craftedWav (2, 24, 48000, 6000, 6000, 0x7ffffff0u) },
        { "nine channels", craftedWav (9, 8, 48000, 1000) },
        { "4-bit samples", craftedWav (2, 4, 48000, 1000) },
        { "12-bit samples", craftedWav (2, 12, 48000, 1000) },
        { "no channels", craftedWav (0, 16, 48000, 0u, 4000) },
        { "no bits", craftedWav (2, 0, 48000, 0u, 4000) },
        { "rate below 8 kHz", craftedWav (2, 16, 4000, 1000) },
        { "rate above 384 kHz", craftedWav (2, 16, 400000, 1000) },
        { "no frames", craftedWav (2, 24, 48000, 0) },
        { "not finite", nonFinite },
        { "not a WAV", juce::MemoryBlock ("RIFF\x04\0\0\0WAVE", 12) },
        { "empty", juce::MemoryBlock() },
    };

    for (const auto& c : cases)
    {
        DecodedWav out;
        // A marker value that a successful decode would overwrite.
        out.sampleRate = 1.0;
        quimber::test::AllocationCounter counter;
        EXPECT_FALSE (decodeDeliveredWav (c.wav, out)) << c.what;
        EXPECT_LT (counter.peakBytes(), 1 << 20) << c.what << " (" << quimber::test::allocationCountingMethod() << ")";
        EXPECT_EQ (out.sampleRate, 1.0) << c.what; // untouched
        EXPECT_EQ (out.audio.getNumSamples(), 0) << c.what;
    }

    // The counter sees a buffer of that size: the longest take itself is accepted and takes it.
    const auto longest = craftedWav (1, 8, 384000, maxFrames);
    DecodedWav out;
    quimber::test::AllocationCounter counter;
    ASSERT_TRUE (decodeDeliveredWav (longest, out));
    EXPECT_EQ (out.audio.getNumSamples(), (int) maxFrames);
    // One channel of 4-byte floats: a minute at 384 kHz, 23040000 frames, comes to about 92 MB.
    EXPECT_GE (counter.peakBytes(), 4 * (std::int64_t) maxFrames);
}
