/*
 * Opens WAV bytes held in memory with StoredWavReader and compares what it reports and reads with
 * the audio that went in or with JUCE's own WAV reader. Damaged bytes must give a closed reader
 * that still answers every query used here. Good bytes are then read whole and in part, with and
 * without the check for non-finite samples. The last test demands bit-for-bit equality with the
 * framework for integer PCM.
 */
#include <gtest/gtest.h>

#include "tests/unit/common/TestAudio.h"
#include "engine/audio/StoredWavReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using quimber::StoredWavReader;
using quimber::test::makeAudio;
using quimber::test::makeWav;

TEST (StoredWavReader, RefusedBytesNeverReachTheFramework)
{
    auto wav = makeWav (makeAudio (2, 100, [] (int, int) { return 0.25f; }), 48000.0, 24);
    // A data chunk claiming more bytes than the file holds.
    auto* bytes = static_cast<char*> (wav.getData());
    // Scans from just after the 12-byte RIFF header, byte by byte, and sets the top byte of the
    // little-endian data length. The 600 bytes of audio, 0x258, become 0x7f000258. The loop bound
    // keeps i + 7 inside the block.
    for (std::size_t i = 12; i + 8 <= wav.getSize(); ++i)
        if (std::memcmp (bytes + i, "data", 4) == 0)
            bytes[i + 7] = 0x7f;

    // Has the right RIFF and WAVE tags but no complete chunk after them, so looking at the tags
    // alone would let it through.
    const juce::MemoryBlock garbage ("RIFFxxxxWAVEjunk", 16);
    for (const juce::MemoryBlock* block : std::initializer_list<const juce::MemoryBlock*> { &wav, &garbage })
    {
        StoredWavReader reader (*block);
        EXPECT_FALSE (reader.isOpen());
        // A refused reader stays usable: its queries give zeros and reads return false, so callers
        // need not guard each call with isOpen().
        EXPECT_EQ (reader.getLength(), 0);
        EXPECT_EQ (reader.getNumChannels(), 0);
        EXPECT_FALSE (reader.hasTakeShape());
        juce::AudioBuffer<float> out;
        EXPECT_FALSE (reader.readAll (out, false));
    }
    StoredWavReader none (nullptr, 0);
    EXPECT_FALSE (none.isOpen());
}

TEST (StoredWavReader, ShapeAndWholeAndPartialReads)
{
    // One and two channels count as the shape of a take; three channels still open and read
    // normally but do not.
    struct Case { int channels; bool takeShape; };
    for (const auto c : { Case { 1, true }, Case { 2, true }, Case { 3, false } })
    {
        // Each channel has its own slope, so swapped channels would show. The steepest ends at 3 *
        // 999 / 4000, about 0.75, inside full scale.
        const auto audio = makeAudio (c.channels, 1000, [] (int ch, int i) { return (float) (ch + 1) * (float) i / 4000.0f; });
        const auto wav = makeWav (audio, 44100.0, 32);
        StoredWavReader reader (wav);
        ASSERT_TRUE (reader.isOpen()) << c.channels;
        EXPECT_EQ (reader.getLength(), 1000);
        EXPECT_EQ (reader.getNumChannels(), c.channels);
        EXPECT_EQ (reader.getSampleRate(), 44100.0);
        EXPECT_EQ (reader.hasTakeShape(), c.takeShape);

        juce::AudioBuffer<float> all;
        ASSERT_TRUE (reader.readAll (all, true));
        ASSERT_EQ (all.getNumChannels(), c.channels);
        ASSERT_EQ (all.getNumSamples(), 1000);
        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_FLOAT_EQ (all.getSample (ch, 999), audio.getSample (ch, 999));

        // The buffer decides how many channels are read: one here, even when the file has three.
        // Frame 500 of the file lands at index 0 of the buffer.
        juce::AudioBuffer<float> part (1, 10);
        ASSERT_TRUE (reader.read (part, 10, 500));
        EXPECT_FLOAT_EQ (part.getSample (0, 0), audio.getSample (0, 500));
        EXPECT_FALSE (reader.read (part, 11, 0)); // more than the buffer holds
    }
}

TEST (StoredWavReader, NonFiniteSamplesRefusedOnlyWhenAsked)
{
    auto audio = makeAudio (2, 64, [] (int, int) { return 0.5f; });
    // The bad sample sits in the second channel and away from the ends, so a check of the first
    // channel alone would miss it.
    audio.setSample (1, 40, std::numeric_limits<float>::quiet_NaN());
    const auto wav = makeWav (audio, 48000.0, 32); // 32-bit float keeps the NaN
    StoredWavReader reader (wav);
    ASSERT_TRUE (reader.isOpen());
    juce::AudioBuffer<float> out;
    EXPECT_FALSE (reader.readAll (out, true));
    // The refusal above must not spoil the reader: the same bytes read again without the check
    // deliver the NaN unchanged.
    ASSERT_TRUE (reader.readAll (out, false));
    EXPECT_TRUE (std::isnan (out.getSample (1, 40)));
}

// 16- and 24-bit PCM is decoded from the bytes without the framework's reader: every read must
// give its values exactly, including reads it leaves to the framework (past the end, fewer channels).
TEST (StoredWavReader, IntegerPcmReadsAsTheFrameworkDoes)
{
    struct Case { int channels, frames, bits; };
    // Every frame count is odd, so a decoder that converts samples in groups of frames also has to
    // handle a remainder.
    const Case cases[] = { { 2, 9601, 24 }, { 1, 9601, 24 }, { 2, 5003, 16 }, { 1, 97, 16 }, { 2, 5, 24 }, { 3, 4801, 24 } };

    struct Read { int channels, count; std::int64_t start; };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " channels, " + juce::String (c.frames) + " frames, " + juce::String (c.bits) + " bits");
        // The sine is scaled by a factor that jumps between 0 and 1 from frame to frame, giving
        // varied values of both signs within full scale.
        const auto wav = makeWav (makeAudio (c.channels, c.frames, [] (int ch, int i)
                                             { return std::sin (0.37f * (float) i + (float) ch) * (float) ((i * 7919) % 101) / 100.0f; }),
                                  48000.0, c.bits);
        juce::WavAudioFormat format;
        // Passing false makes the stream read from wav without copying it, so wav must outlive
        // this reader. The reader owns the stream, and true has the stream deleted if opening
        // fails.
        std::unique_ptr<juce::AudioFormatReader> framework (format.createReaderFor (new juce::MemoryInputStream (wav, false), true));
        ASSERT_NE (framework, nullptr);
        StoredWavReader reader (wav);

        // Compares the bits of the floats, with no tolerance: even 0.0 against -0.0 counts as a
        // difference.
        const auto same = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int count)
        {
            for (int ch = 0; ch < a.getNumChannels(); ++ch)
                if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (std::size_t) count) != 0)
                    return false;
            return true;
        };

        juce::AudioBuffer<float> all, expected (c.channels, c.frames);
        ASSERT_TRUE (reader.readAll (all, true));
        ASSERT_TRUE (framework->read (&expected, 0, c.frames, 0, true, true));
        EXPECT_TRUE (same (all, expected, c.frames));

        // For 9601 frames these are 4800 frames from 3200, then a short read into one channel,
        // then 8 frames from 9598, of which 5 lie past the end. With three channels in the file,
        // the first and last read ask for two.
        const Read reads[] = { { std::min (c.channels, 2), c.frames / 2, c.frames / 3 }, { 1, 4, 1 },
                               { std::min (c.channels, 2), 8, c.frames - 3 } };

        for (const auto& r : reads)
        {
            SCOPED_TRACE (juce::String (r.count) + " frames from " + juce::String (r.start) + " into " + juce::String (r.channels));
            juce::AudioBuffer<float> part (r.channels, r.count), want (r.channels, r.count);
            ASSERT_TRUE (reader.read (part, r.count, r.start));
            ASSERT_TRUE (framework->read (&want, 0, r.count, r.start, true, r.channels > 1));
            EXPECT_TRUE (same (part, want, r.count));
        }
    }
}
