#include <gtest/gtest.h>

#include "tests/unit/common/AllocationCounter.h"
#include "tests/unit/common/TestAudio.h"
#include "tests/unit/common/ScratchFolder.h"
#include "engine/audio/SampleRateConverter.h"
#include "engine/audio/WavEncoding.h"
#include "engine/generation/RemixAudioProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// Bursts every 250 ms from 100 ms on, each starting at full level and decaying: noise (whole
// band) when toneHz is 0, else a sine at toneHz alone.
juce::AudioBuffer<float> bursts (double rate, double seconds, double toneHz, std::uint32_t seed)
{
    const auto frames = (int) (rate * seconds);
    const auto period = (int) (rate * 0.25), offset = (int) (rate * 0.1);
    return quimber::test::makeAudio (2, frames, [=] (int c, int i)
    {
        if (i < offset)
            return 0.0f;
        const int t = (i - offset) % period;
        const float envelope = std::exp (-(float) t / (float) (0.03 * rate));
        if (toneHz > 0.0)
            return 0.6f * envelope * (float) std::sin (2.0 * pi * toneHz * (double) t / rate);
        std::uint32_t x = (std::uint32_t) i * 2654435761u + (std::uint32_t) c * 40503u + seed;
        x ^= x >> 13;
        x *= 0x5bd1e995u;
        x ^= x >> 15;
        return 0.7f * envelope * ((float) (x & 0xffff) / 32768.0f - 1.0f);
    });
}

void expectSameSlices (const std::vector<Slice>& got, const std::vector<Slice>& expected)
{
    ASSERT_EQ (got.size(), expected.size());
    for (size_t k = 0; k < got.size(); ++k)
    {
        SCOPED_TRACE ("slice " + std::to_string (k));
        EXPECT_EQ (got[k].start, expected[k].start);
        EXPECT_EQ (got[k].end, expected[k].end);
        EXPECT_EQ (got[k].length, expected[k].length);
        EXPECT_EQ (got[k].manual, expected[k].manual);
        EXPECT_EQ (got[k].energy, expected[k].energy);
    }
}

class SourceConversion : public ::testing::Test
{
protected:
    juce::File write (const juce::String& name, const juce::AudioBuffer<float>& audio, double rate)
    {
        const auto f = folder.getChildFile (name);
        EXPECT_TRUE (quimber::writeWavFile (f, audio, rate, 24));
        return f;
    }

    // A source file of noise bursts at rate, and an engine that holds it as Source B.
    juce::File noiseFile (double rate) { return write ("noise" + juce::String ((int) rate) + ".wav", bursts (rate, 3.0, 0.0, 7u), rate); }

    void load (RemixAudioProcessor& engine, const juce::File& file, int index = 1)
    {
        ASSERT_TRUE (engine.loadSource (file, index));
    }

    quimber::test::ScratchFolder scratch;
    juce::File folder = scratch.get();
};

// A source taken to other rates and back is its decoded file again, samples and slices.
TEST_F (SourceConversion, RoundTripsEndOnTheDecodedSourceBitForBit)
{
    struct Case
    {
        const char* what;
        double fileRate;
        std::vector<double> via;
    };
    const Case cases[] = {
        { "44.1 kHz via 22.05 kHz", 44100.0, { 22050.0, 44100.0 } },
        { "48 kHz via 44.1 kHz", 48000.0, { 44100.0, 48000.0 } },
        { "44.1 kHz via five rates", 44100.0, { 22050.0, 96000.0, 32000.0, 8000.0, 48000.0, 44100.0 } },
        { "back within 0.01 Hz", 48000.0, { 44100.0, 48000.004 } },
        { "48 kHz ten times via 44.1 kHz", 48000.0, { 44100.0, 48000.0, 44100.0, 48000.0, 44100.0, 48000.0, 44100.0, 48000.0,
                                                      44100.0, 48000.0, 44100.0, 48000.0, 44100.0, 48000.0, 44100.0, 48000.0,
                                                      44100.0, 48000.0, 44100.0, 48000.0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = noiseFile (c.fileRate);
        RemixAudioProcessor decoded, engine;
        load (decoded, file);
        load (engine, file);
        ASSERT_GT (decoded.getSlices (1).size(), 4u);

        for (double rate : c.via)
        {
            ASSERT_TRUE (engine.resampleSource (1, rate));
        }

        EXPECT_EQ (engine.getSources().getSampleRate (1), c.fileRate);
        EXPECT_TRUE (quimber::test::bitIdentical (*engine.getSources().getBuffer (1), *decoded.getSources().getBuffer (1)));
        expectSameSlices (engine.getSlices (1), decoded.getSlices (1));
        expectSameSlices (engine.getSavedSlices (1), decoded.getSavedSlices (1));
    }
}

// Whatever rates lie between, a source brought to one rate twice holds the same audio and slices,
// those of one conversion of the decoded file.
TEST_F (SourceConversion, TwoConversionsToOneRateAreIdentical)
{
    struct Case
    {
        const char* what;
        double fileRate, target;
        std::vector<double> between;
    };
    const Case cases[] = {
        { "44.1 to 22.05 kHz", 44100.0, 22050.0, { 48000.0 } },
        { "48 to 44.1 kHz", 48000.0, 44100.0, { 22050.0, 96000.0 } },
        { "44.1 to 48 kHz", 44100.0, 48000.0, { 44100.0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = noiseFile (c.fileRate);
        RemixAudioProcessor engine, decoded;
        load (engine, file);
        load (decoded, file);

        ASSERT_TRUE (engine.resampleSource (1, c.target));
        const juce::AudioBuffer<float> first (*engine.getSources().getBuffer (1));
        const auto firstSlices = engine.getSlices (1);
        const auto firstSaved = engine.getSavedSlices (1);

        juce::AudioBuffer<float> direct;
        ASSERT_TRUE (resampleBuffer (*decoded.getSources().getBuffer (1), c.fileRate, c.target, direct));
        EXPECT_TRUE (quimber::test::bitIdentical (first, direct));

        for (double rate : c.between)
        {
            ASSERT_TRUE (engine.resampleSource (1, rate));
        }
        ASSERT_TRUE (engine.resampleSource (1, c.target));

        EXPECT_EQ (engine.getSources().getSampleRate (1), c.target);
        EXPECT_TRUE (quimber::test::bitIdentical (*engine.getSources().getBuffer (1), first));
        expectSameSlices (engine.getSlices (1), firstSlices);
        expectSameSlices (engine.getSavedSlices (1), firstSaved);
    }
}

// The slot keeps the decoded file untouched beside at most one converted copy, and gives the
// previous copy up before it makes the next one.
TEST_F (SourceConversion, TheSlotHoldsTheDecodedFileAndAtMostOneCopy)
{
    const auto file = write ("long.wav", bursts (44100.0, 10.0, 0.0, 3u), 44100.0);
    RemixAudioProcessor engine, decoded;
    load (engine, file);
    load (decoded, file);
    const auto& slots = engine.getSources();
    const auto* original = slots.getOriginalBuffer (1);
    const auto bytesOf = [] (double rate)
    {
        return (std::int64_t) sizeof (float) * 2 * quimber::resampledLength (441000, 44100.0, rate);
    };

    EXPECT_FALSE (slots.isConverted (1));
    EXPECT_EQ (slots.getBuffer (1), original);
    EXPECT_EQ (slots.getOriginalSampleRate (1), 44100.0);

    ASSERT_TRUE (engine.resampleSource (1, 22050.0));
    EXPECT_TRUE (slots.isConverted (1));
    EXPECT_NE (slots.getBuffer (1), original);

    std::int64_t peak = 0;
    {
        quimber::test::AllocationCounter counter;
        ASSERT_TRUE (engine.resampleSource (1, 48000.0));
        peak = counter.peakBytes();
    }
    // Above what was held (the file and the 22.05 kHz copy): the 48 kHz copy less the copy given
    // up, plus the converter's table and the slice lists.
    EXPECT_LE (peak, bytesOf (48000.0) - bytesOf (22050.0) + 1024 * 1024) << quimber::test::allocationCountingMethod();

    for (double rate : { 32000.0, 96000.0 })
    {
        ASSERT_TRUE (engine.resampleSource (1, rate));
        EXPECT_TRUE (slots.isConverted (1));
        EXPECT_EQ (slots.getBuffer (1)->getNumSamples(), quimber::resampledLength (441000, 44100.0, rate));
    }
    EXPECT_EQ (slots.getOriginalBuffer (1), original);
    EXPECT_TRUE (quimber::test::bitIdentical (*original, *decoded.getSources().getBuffer (1)));

    ASSERT_TRUE (engine.resampleSource (1, 44100.0));
    EXPECT_FALSE (slots.isConverted (1)) << "back at the file's rate no copy is kept";
    EXPECT_EQ (slots.getBuffer (1), original);

    // A refused rate changes nothing, also while a copy is held.
    ASSERT_TRUE (engine.resampleSource (1, 22050.0));
    const auto* copy = slots.getBuffer (1);
    EXPECT_FALSE (engine.resampleSource (1, 1000.0));
    EXPECT_FALSE (engine.resampleSource (1, std::nan ("")));
    EXPECT_EQ (slots.getBuffer (1), copy);
    EXPECT_EQ (slots.getSampleRate (1), 22050.0);

    // A new file starts without a copy.
    load (engine, file);
    EXPECT_FALSE (slots.isConverted (1));
    EXPECT_EQ (slots.getSampleRate (1), 44100.0);
}

// Slices follow from their positions in the decoded file, so round trips never move them; a slice
// the user moved or added at a converted rate is carried from where it lies.
TEST_F (SourceConversion, SlicesFollowTheirPositionsInTheDecodedFile)
{
    const auto file = noiseFile (48000.0);
    RemixAudioProcessor engine;
    load (engine, file, 0);
    const auto own = engine.getSlices (0);
    ASSERT_GE (own.size(), 8u);

    for (double rate : { 44100.0, 22050.0, 32000.0, 11025.0, 96000.0, 44100.0, 8000.0 })
    {
        SCOPED_TRACE (rate);
        ASSERT_TRUE (engine.resampleSource (0, rate));
        ASSERT_TRUE (engine.resampleSource (0, 48000.0));
        expectSameSlices (engine.getSlices (0), own);
    }

    // Edits at 44.1 kHz: one slice moved, one added.
    ASSERT_TRUE (engine.resampleSource (0, 44100.0));
    const auto converted = engine.getSlices (0);
    const auto movedFrom = converted[3].start, movedTo = converted[3].start + 1001;
    const std::int64_t added = 77777;
    ASSERT_TRUE (engine.moveSlice (0, movedFrom, movedTo));
    ASSERT_TRUE (engine.addSlice (0, added));
    const auto edited = engine.getSlices (0);

    ASSERT_TRUE (engine.resampleSource (0, 48000.0));
    const auto& back = engine.getSlices (0);
    ASSERT_EQ (back.size(), edited.size());
    const auto n = engine.getSources().getBuffer (0)->getNumSamples();
    for (size_t k = 0; k < back.size(); ++k)
    {
        SCOPED_TRACE ("slice " + std::to_string (k));
        if (edited[k].manual)
        {
            // One conversion from where the user put it.
            EXPECT_EQ (back[k].start, std::llround ((double) edited[k].start * 48000.0 / 44100.0));
            EXPECT_EQ (back[k].end, std::min<std::int64_t> (n, std::llround ((double) edited[k].end * 48000.0 / 44100.0)));
        }
        else
        {
            const auto it = std::find_if (own.begin(), own.end(), [&] (const Slice& s) { return s.start == back[k].start; });
            ASSERT_NE (it, own.end()) << back[k].start;
            EXPECT_EQ (back[k].end, it->end);
        }
    }

    // And at 44.1 kHz again every slice is where it was, the edited ones included.
    ASSERT_TRUE (engine.resampleSource (0, 44100.0));
    expectSameSlices (engine.getSlices (0), edited);

    // A take's list made at 44.1 kHz from these slices (every other one) finds its way back too.
    ASSERT_TRUE (engine.resampleSource (0, 48000.0));
    ASSERT_TRUE (engine.resampleSource (0, 44100.0));
    std::vector<Slice> takeList, expected;
    for (size_t k = 0; k < converted.size(); k += 2)
    {
        takeList.push_back (converted[k]);
        expected.push_back (own[k]);
    }
    engine.restoreSlicesFromTake ({ takeList, {} });
    ASSERT_TRUE (engine.resampleSource (0, 48000.0));
    expectSameSlices (engine.getSlices (0), expected);
}

// Source B keeps its top end in every take after Source A went to a lower rate and back: the take
// is the one made before, sample for sample.
TEST_F (SourceConversion, ATakeKeepsSourceBsTopEndAfterAChangedRateAndBack)
{
    struct Case
    {
        const char* what;
        double rate, lowerRate, toneHz;
    };
    const Case cases[] = {
        { "44.1 kHz, A at 22.05 kHz between, a 15 kHz tone", 44100.0, 22050.0, 15000.0 },
        { "48 kHz, A at 44.1 kHz between, a 22.4 kHz tone", 48000.0, 44100.0, 22400.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto a = write ("a.wav", bursts (c.rate, 2.0, 0.0, 1u), c.rate);
        const auto aLower = write ("a-lower.wav", bursts (c.lowerRate, 2.0, 0.0, 2u), c.lowerRate);
        const auto b = write ("b.wav", bursts (c.rate, 2.0, c.toneHz, 0u), c.rate); // nothing but the tone

        RemixAudioProcessor engine, decodedB;
        load (engine, a, 0);
        load (engine, b, 1);
        load (decodedB, b, 1);
        const std::array<SourceSelection, 2> whole {};

        // The level of Source B's events in the take.
        const auto levelOfB = [&engine]
        {
            double sum = 0.0;
            std::size_t count = 0;
            for (const auto& e : engine.getArrangement().events)
                if (e.source == 1)
                    for (float x : e.audio)
                        sum += (double) x * x, ++count;
            return count > 0 ? std::sqrt (sum / (double) count) : 0.0;
        };

        const auto before = engine.createRemix (120.0, 11u, whole);
        ASSERT_NE (before, nullptr);
        const auto levelBefore = levelOfB();
        ASSERT_GT (levelBefore, 0.05) << "the take plays Source B";

        load (engine, aLower, 0);
        ASSERT_NE (engine.createRemix (120.0, 11u, whole), nullptr);
        ASSERT_EQ (engine.getSources().getSampleRate (1), c.lowerRate) << "A's rate forced B down";

        load (engine, a, 0);
        const auto after = engine.createRemix (120.0, 11u, whole);
        ASSERT_NE (after, nullptr);
        EXPECT_EQ (engine.getSources().getSampleRate (1), c.rate);
        EXPECT_TRUE (quimber::test::bitIdentical (*engine.getSources().getBuffer (1), *decodedB.getSources().getBuffer (1)));
        EXPECT_GT (levelOfB(), 0.5 * levelBefore);
        EXPECT_TRUE (quimber::test::bitIdentical (*after, *before));
    }
}
} // namespace
