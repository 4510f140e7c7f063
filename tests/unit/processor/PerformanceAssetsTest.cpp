#include <gtest/gtest.h>

#include "tests/unit/common/AllocationCounter.h"
#include "tests/unit/common/PerformanceTestData.h"
#include "tests/unit/common/TestAudio.h"
#include "engine/audio/SampleRateConverter.h"
#include "processor/MidiPerformance.h"

#include <cmath>
#include <cstring>
#include <limits>

using quimber::MidiPerformance;
using quimber::test::makeAudio;
using quimber::test::makeWav;
using quimber::test::performanceArrangement;
using quimber::test::performanceAsset;
using quimber::test::performanceEvent;

namespace
{
using AssetPtr = std::shared_ptr<const MidiPerformance::Asset>;

juce::MemoryBlock sineWav (double rate, int channels, int frames, int bits = 24)
{
    return makeWav (makeAudio (channels, frames, [rate] (int c, int i)
                               { return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate) * (c == 0 ? 1.0f : -1.0f); }),
                    rate, bits);
}

// A tiny WAV whose data chunk claims a different frame count (8-bit mono: one byte per frame).
// A real 8-bit mono 44.1 kHz WAV of the given length (silence), written byte by byte so that
// files of millions of frames stay cheap to make.
juce::MemoryBlock wavWithFrames (uint32_t frames)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + frames + (frames & 1)));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);      // PCM
    out.writeShort (1);      // mono
    out.writeInt (44100);
    out.writeInt (44100);    // bytes per second
    out.writeShort (1);      // block align
    out.writeShort (8);      // bits
    out.write ("data", 4);
    out.writeInt ((int) frames);
    out.writeRepeatedByte ((juce::uint8) 0x80, frames + (frames & 1));
    return out.getMemoryBlock();
}

// Events at 44.1 kHz: two audible ones starting at the same frame (ids out of order), a silent one,
// a nearly silent one and an early one.
std::shared_ptr<quimber::Arrangement> mixedArrangement (double rate = 44100.0, uint32_t seed = 5)
{
    std::vector<quimber::Event> events;
    events.push_back (performanceEvent (40, 2000, 1000, 0, 0.5f, -0.25f));  // 0
    events.push_back (performanceEvent (30, 2000, 500, 1, 0.2f, 0.2f));     // 1 same start, smaller id
    events.push_back (performanceEvent (50, 3000, 500, 0, 0.0f, 0.0f));     // 2 silent
    events.push_back (performanceEvent (60, 3500, 500, 1, 1e-10f, -1e-10f)); // 3 below the audible level
    events.push_back (performanceEvent (70, 100, 800, 1, 0.3f, 0.3f));      // 4 earliest
    return performanceArrangement (rate, 44100, seed, std::move (events));
}
} // namespace

TEST (PerformanceAssets, BuildRefusesUnusableWavs)
{
    auto nanWav = makeWav (makeAudio (2, 100, [] (int, int i) { return i == 50 ? std::numeric_limits<float>::quiet_NaN() : 0.1f; }),
                           48000.0, 32);
    juce::MemoryBlock garbage ("RIFF----WAVEjunk", 16);
    const struct { const char* name; juce::MemoryBlock wav; } cases[] = {
        { "empty", {} },
        { "not a wav", garbage },
        { "three channels", sineWav (48000.0, 3, 100) },
        { "no frames", makeWav (juce::AudioBuffer<float> (1, 0), 48000.0) },
        { "23,040,001 frames", wavWithFrames (23040001u) },
        { "7,999 Hz", sineWav (7999.0, 1, 100) },
        { "384,001 Hz", sineWav (384001.0, 1, 100) },
        { "a NaN sample", nanWav },
    };
    for (const auto& c : cases)
        EXPECT_EQ (MidiPerformance::buildAsset (c.wav, mixedArrangement(), 48000.0), nullptr) << c.name;

    // The edges themselves are accepted.
    EXPECT_NE (MidiPerformance::buildAsset (sineWav (8000.0, 1, 1), nullptr, 0.0), nullptr);
    EXPECT_NE (MidiPerformance::buildAsset (sineWav (384000.0, 2, 100), nullptr, 0.0), nullptr);
    const auto longest = MidiPerformance::buildAsset (wavWithFrames (23040000u), nullptr, 0.0);
    ASSERT_NE (longest, nullptr);
    EXPECT_EQ (longest->buffer.getNumSamples(), 23040000);
}

TEST (PerformanceAssets, ReadsTheWavAndListsAudibleEventsInOrder)
{
    const auto audio = makeAudio (2, 44100, [] (int c, int i) { return (c == 0 ? 1.0f : -1.0f) * (float) (i % 100) / 200.0f; });
    const auto asset = MidiPerformance::buildAsset (makeWav (audio, 44100.0), mixedArrangement(), 44100.0);
    ASSERT_NE (asset, nullptr);
    EXPECT_EQ (asset->sampleRate, 44100.0);
    ASSERT_EQ (asset->buffer.getNumChannels(), 2);
    ASSERT_EQ (asset->buffer.getNumSamples(), 44100);
    for (int i : { 0, 57, 44099 })
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR (asset->buffer.getSample (c, i), audio.getSample (c, i), 1e-6f);

    // By start, then by id; silent events are not pads.
    EXPECT_EQ (asset->padEvents, (std::vector<int> { 4, 1, 0 }));
    EXPECT_TRUE (asset->eventAudio.empty()); // arrangement at the asset's rate: slices read it directly
    EXPECT_EQ (asset->source, nullptr);
    EXPECT_NE (asset->arrangement, nullptr);

    // Mono WAVs and takes without (or with an invalid) arrangement play as loops.
    auto invalid = mixedArrangement();
    invalid->events[1].id = invalid->events[0].id;
    for (auto arrangement : { std::shared_ptr<quimber::Arrangement>(), invalid })
    {
        const auto loop = MidiPerformance::buildAsset (sineWav (44100.0, 1, 500), arrangement, 44100.0);
        ASSERT_NE (loop, nullptr);
        EXPECT_EQ (loop->buffer.getNumChannels(), 1);
        EXPECT_EQ (loop->arrangement, nullptr);
        EXPECT_TRUE (loop->padEvents.empty());
    }
}

TEST (PerformanceAssets, ConvertsToTheDeviceRateFromTheUnconvertedSource)
{
    const auto arrangement = mixedArrangement (44100.0);
    const auto at48 = MidiPerformance::buildAsset (sineWav (48000.0, 2, 48000), arrangement, 48000.0);
    ASSERT_NE (at48, nullptr);
    EXPECT_EQ (at48->sampleRate, 48000.0);
    EXPECT_EQ (at48->source, nullptr);
    ASSERT_EQ (at48->eventAudio.size(), arrangement->events.size());
    for (size_t i = 0; i < arrangement->events.size(); ++i)
    {
        const bool pad = std::find (at48->padEvents.begin(), at48->padEvents.end(), (int) i) != at48->padEvents.end();
        const auto& b = at48->eventAudio[i];
        EXPECT_EQ (b.getNumSamples(), pad ? quimber::resampledLength (arrangement->events[i].length, 44100.0, 48000.0) : 0) << i;
        if (pad)
        {
            EXPECT_EQ (b.getNumChannels(), 2);
        }
    }
    // Event 0 holds 0.5 left and -0.25 right: its converted middle keeps both channels apart.
    EXPECT_NEAR (at48->eventAudio[0].getSample (0, 500), 0.5f, 1e-3f);
    EXPECT_NEAR (at48->eventAudio[0].getSample (1, 500), -0.25f, 1e-3f);

    const auto at96 = MidiPerformance::prepareAsset (at48, 96000.0);
    ASSERT_NE (at96, nullptr);
    EXPECT_NE (at96, at48);
    EXPECT_EQ (at96->source, at48);
    EXPECT_EQ (at96->sampleRate, 96000.0);
    EXPECT_EQ (at96->buffer.getNumSamples(), quimber::resampledLength (48000, 48000.0, 96000.0));
    EXPECT_EQ (at96->arrangement, at48->arrangement);
    EXPECT_EQ (at96->padEvents, at48->padEvents);
    EXPECT_EQ (at96->eventAudio[0].getNumSamples(), quimber::resampledLength (1000, 44100.0, 96000.0));
    EXPECT_NEAR (at96->eventAudio[0].getSample (0, 1000), 0.5f, 1e-3f);

    // Back to 48 kHz gives the unconverted object itself; a second step never converts converted audio.
    EXPECT_EQ (MidiPerformance::prepareAsset (at96, 48000.0), at48);
    EXPECT_EQ (MidiPerformance::prepareAsset (at96, 96000.0), at96);
    const auto at44 = MidiPerformance::prepareAsset (at96, 44100.0);
    ASSERT_NE (at44, nullptr);
    EXPECT_EQ (at44->source, at48);
    EXPECT_TRUE (at44->eventAudio.empty()); // the arrangement's own rate

    // An unusable device rate leaves the asset at the file's rate.
    const auto native = MidiPerformance::buildAsset (sineWav (48000.0, 2, 480), arrangement, 0.0);
    ASSERT_NE (native, nullptr);
    EXPECT_EQ (native->sampleRate, 48000.0);
}

TEST (PerformanceAssets, PrepareRefusesBadRatesAndOversizedResults)
{
    const auto small = performanceAsset (48000.0, 1, 100, [] (int, int) { return 0.1f; });
    for (double r : { 0.0, 7999.0, 384001.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        EXPECT_EQ (MidiPerformance::prepareAsset (small, r), nullptr) << r;
    EXPECT_EQ (MidiPerformance::prepareAsset (nullptr, 48000.0), nullptr);

    // Sizes are computed first: a refusal takes no memory at all.
    const int frames = 5600000; // at 8 kHz, x48 at 384 kHz: 268.8 M frames
    auto expectRefusedWithoutAllocating = [] (const AssetPtr& asset, const char* what)
    {
        quimber::test::AllocationCounter counter;
        const auto result = MidiPerformance::prepareAsset (asset, 384000.0);
        EXPECT_EQ (result, nullptr) << what;
        EXPECT_EQ (counter.allocations(), 0) << what;
    };

    // Stereo take: 2.15 GB after conversion.
    expectRefusedWithoutAllocating (performanceAsset (8000.0, 2, frames, [] (int, int) { return 0.0f; }), "take buffer");

    // Mono take (1.08 GB, within budget) whose one stereo slice would need 2.15 GB.
    {
        std::vector<quimber::Event> events;
        events.push_back (performanceEvent (1, 0, frames, 0, 0.1f, 0.1f));
        auto asset = performanceAsset (8000.0, 1, frames, [] (int, int) { return 0.0f; },
                                       performanceArrangement (8000.0, frames, 1, std::move (events)));
        expectRefusedWithoutAllocating (asset, "one slice");
    }

    // Two slices of 1.08 GB each: every buffer fits, all of them together do not.
    {
        std::vector<quimber::Event> events;
        events.push_back (performanceEvent (1, 0, frames / 2, 0, 0.1f, 0.1f));
        events.push_back (performanceEvent (2, frames / 2, frames / 2, 1, 0.1f, 0.1f));
        auto asset = performanceAsset (8000.0, 1, 100, [] (int, int) { return 0.0f; },
                                       performanceArrangement (8000.0, frames, 1, std::move (events)));
        expectRefusedWithoutAllocating (asset, "all slices");
    }
}

TEST (PerformanceAssets, SliceGroupsFollowSourcesAndSelection)
{
    MidiPerformance::AssetSet set;
    EXPECT_EQ (set.seed, 1u);
    set.seed = 42;
    set.groups[2] = { 7 };
    set.rebuildSliceGroups ({ 40 });
    for (const auto& g : set.groups)
        EXPECT_TRUE (g.empty());
    EXPECT_EQ (set.seed, 42u); // no current take: the seed stays

    set.assets[0] = MidiPerformance::buildAsset (sineWav (44100.0, 2, 44100), nullptr, 44100.0);
    set.rebuildSliceGroups ({ 40 });
    EXPECT_TRUE (set.groups[0].empty()); // a loop-only take has no slices
    EXPECT_EQ (set.seed, 42u);

    set.assets[0] = MidiPerformance::buildAsset (sineWav (44100.0, 2, 44100), mixedArrangement (44100.0, 0), 44100.0);
    set.rebuildSliceGroups ({ 40, 30, 50, 999 });
    EXPECT_EQ (set.groups[0], (std::vector<int> { 4, 1, 0 }));
    EXPECT_EQ (set.groups[1], (std::vector<int> { 0 }));
    EXPECT_EQ (set.groups[2], (std::vector<int> { 4, 1 }));
    EXPECT_EQ (set.groups[3], (std::vector<int> { 1, 0 })); // silent event 50 is no pad
    EXPECT_EQ (set.seed, 1u);                               // seed 0 becomes 1

    set.assets[0] = MidiPerformance::buildAsset (sineWav (44100.0, 2, 44100), mixedArrangement (44100.0, 123), 44100.0);
    set.rebuildSliceGroups ({});
    EXPECT_TRUE (set.groups[3].empty());
    EXPECT_EQ (set.seed, 123u);
}

TEST (PerformanceAssets, ConvertedSlicesPlayAtTheDeviceRate)
{
    // A 44.1 kHz take on a 48 kHz device: the pad reads its converted audio and lasts as long.
    const auto asset = MidiPerformance::buildAsset (sineWav (44100.0, 2, 44100), mixedArrangement (44100.0), 48000.0);
    ASSERT_NE (asset, nullptr);
    ASSERT_EQ (asset->padEvents.size(), 3u);

    MidiPerformance engine;
    engine.prepare (48000.0);
    MidiPerformance::AssetSet set;
    set.assets[0] = asset;
    engine.install (set);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 63, (juce::uint8) 127), 0); // third pad: event 0, 1,000 frames
    juce::AudioBuffer<float> out (2, 500);
    engine.process (out, midi, true, 1.0f);
    EXPECT_NEAR (out.getSample (0, 400), 0.5f, 1e-3f);
    EXPECT_NEAR (out.getSample (1, 400), -0.25f, 1e-3f);
    EXPECT_NEAR (engine.position.load(), (2000.0 + 500.0 * 44100.0 / 48000.0) / 44100.0, 1e-9);

    const int converted = asset->eventAudio[0].getNumSamples();
    juce::AudioBuffer<float> rest (2, converted - 500 - 1);
    engine.process (rest, {}, true, 1.0f);
    EXPECT_EQ (engine.activeVoices.load(), 1);
    juce::AudioBuffer<float> last (2, 1);
    engine.process (last, {}, true, 1.0f);
    EXPECT_EQ (engine.activeVoices.load(), 0);
}
