#include <gtest/gtest.h>

#include "tests/unit/common/TestAudio.h"
#include "engine/audio/StoredWavReader.h"

#include <cmath>
#include <cstring>
#include <limits>

using quimber::StoredWavReader;
using quimber::test::makeAudio;
using quimber::test::makeWav;

TEST (StoredWavReader, RefusedBytesNeverReachTheFramework)
{
    auto wav = makeWav (makeAudio (2, 100, [] (int, int) { return 0.25f; }), 48000.0, 24);
    // A data chunk claiming more bytes than the file holds.
    auto* bytes = static_cast<char*> (wav.getData());
    for (std::size_t i = 12; i + 8 <= wav.getSize(); ++i)
        if (std::memcmp (bytes + i, "data", 4) == 0)
            bytes[i + 7] = 0x7f;

    const juce::MemoryBlock garbage ("RIFFxxxxWAVEjunk", 16);
    for (const juce::MemoryBlock* block : std::initializer_list<const juce::MemoryBlock*> { &wav, &garbage })
    {
        StoredWavReader reader (*block);
        EXPECT_FALSE (reader.isOpen());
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
    struct Case { int channels; bool takeShape; };
    for (const auto c : { Case { 1, true }, Case { 2, true }, Case { 3, false } })
    {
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

        juce::AudioBuffer<float> part (1, 10);
        ASSERT_TRUE (reader.read (part, 10, 500));
        EXPECT_FLOAT_EQ (part.getSample (0, 0), audio.getSample (0, 500));
        EXPECT_FALSE (reader.read (part, 11, 0)); // more than the buffer holds
    }
}

TEST (StoredWavReader, NonFiniteSamplesRefusedOnlyWhenAsked)
{
    auto audio = makeAudio (2, 64, [] (int, int) { return 0.5f; });
    audio.setSample (1, 40, std::numeric_limits<float>::quiet_NaN());
    const auto wav = makeWav (audio, 48000.0, 32); // 32-bit float keeps the NaN
    StoredWavReader reader (wav);
    ASSERT_TRUE (reader.isOpen());
    juce::AudioBuffer<float> out;
    EXPECT_FALSE (reader.readAll (out, true));
    ASSERT_TRUE (reader.readAll (out, false));
    EXPECT_TRUE (std::isnan (out.getSample (1, 40)));
}
