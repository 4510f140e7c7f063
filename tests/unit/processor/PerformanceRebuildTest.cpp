/*
 * Checks how the processor rebuilds its playable performance assets from a saved document, using
 * synthetic takes whose peaks are known in advance. makeTake builds a take, takeTree turns it into
 * a tree with a slot and an optional constant accent, and documentWith wraps such trees in XML
 * bytes. The tests prepare a processor, pass those bytes to rebuildPerformanceAssets and read the
 * outcome back through getAssetSet.
 */
#include <gtest/gtest.h>

#include "tests/unit/common/PerformanceTestData.h"
#include "tests/unit/common/TestAudio.h"
#include "tests/unit/common/ProcessorTestAccess.h"
#include "engine/curves/LiveCurves.h"
#include "engine/records/RenderedTake.h"
#include "processor/QuimberAudioProcessor.h"

using Access = ProcessorTestAccess;

using namespace quimber::test;

namespace
{
// A take whose WAV is exactly the mix of its events' audio.
quimber::RenderedTake makeTake (double rate, uint32_t seed)
{
    const int frames = (int) rate; // one second
    std::vector<quimber::Event> events;
    // At 48 kHz the events start at 0, 12,000, 24,000 and 36,000 and last 6,000 samples, so they
    // never overlap and the mix peaks at the level of a single event.
    for (int i = 0; i < 4; ++i)
        events.push_back (performanceEvent (i + 1, i * frames / 4, frames / 8, i % 2, 0.4f, -0.4f));
    auto arrangement = performanceArrangement (rate, frames, seed, std::move (events));

    juce::AudioBuffer<float> mix (2, frames);
    mix.clear();
    // Event audio is planar, with channel 1 stored after all of channel 0: for a length of 6,000,
    // its first sample is at index 6,000.
    for (const auto& e : arrangement->events)
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < e.length; ++i)
                mix.addSample (c, e.start + i, e.audio[(size_t) (c * e.length + i)]);

    quimber::RenderedTake take;
    take.arrangement = *arrangement;
    take.wav = makeWav (mix, rate, 24);
    take.rate = take.rateA = take.rateB = rate;
    take.seed = seed;
    take.takeId = juce::Uuid().toString();
    take.pattern = "1020102010201020";
    take.styleName = "Test";
    return take;
}

juce::ValueTree takeTree (const quimber::RenderedTake& take, int slot, float accent)
{
    auto tree = quimber::RenderedTake::toValueTree (take);
    tree.setProperty ("slot", slot, nullptr);
    // An accent of 1.0 keeps the curves the take already has. Another value replaces them with a
    // curve that holds it at both ends, so 0.5 brings the 0.4 peak down to 0.2.
    if (accent != 1.0f)
    {
        quimber::LiveCurves curves;
        curves.curves[0].points = { { 0.0, accent }, { 1.0, accent } };
        tree.removeChild (tree.getChildWithName ("LiveCurves"), nullptr);
        tree.appendChild (curves.toValueTree(), nullptr);
    }
    return tree;
}

juce::MemoryBlock documentWith (std::initializer_list<juce::ValueTree> takes, const juce::String& selected)
{
    juce::ValueTree doc ("QuimberFullState");
    doc.setProperty ("selectedEvents", selected, nullptr);
    doc.appendChild (juce::ValueTree ("Controls"), nullptr);
    juce::ValueTree workflow ("CreativeWorkflow");
    for (const auto& t : takes)
        workflow.appendChild (t, nullptr);
    doc.appendChild (workflow, nullptr);
    const auto text = doc.toXmlString();
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

float peakOf (const quimber::MidiPerformance::Asset& asset) { return asset.buffer.getMagnitude (0, asset.buffer.getNumSamples()); }
} // namespace

TEST (PerformanceRebuild, CurrentTakeAndVariationsWithTheirLiveCurves)
{
    QuimberAudioProcessor p;
    p.prepareToPlay (48000, 256);
    const auto current = makeTake (48000, 9);
    const auto v2 = makeTake (48000, 4);
    // Proves that this tree can be read as a take, so a null asset further down points at the
    // rebuild and not at the test data.
    ASSERT_NE (quimber::RenderedTake::fromValueTree (takeTree (current, -1, 0.5f), false), nullptr);

    juce::ValueTree broken ("Take");
    broken.setProperty ("slot", 2, nullptr);
    auto outOfRange = takeTree (v2, 7, 1.0f);

    // Slot s lands in asset s + 1: slot -1 in asset 0, slot 1 in asset 2. The broken take would
    // have filled asset 3, and slot 7 has no place in the set.
    const auto doc = documentWith ({ takeTree (current, -1, 0.5f), takeTree (v2, 1, 0.5f), broken, outOfRange }, "2 3 ");
    Access::rebuildPerformanceAssets (p, doc);

    const auto set = p.getAssetSet();
    ASSERT_NE (set.assets[0], nullptr);
    ASSERT_NE (set.assets[2], nullptr);
    EXPECT_EQ (set.assets[1], nullptr);
    EXPECT_EQ (set.assets[3], nullptr); // unreadable take
    EXPECT_EQ (set.assets[4], nullptr);

    // The current take plays its curve-rendered audio, with pad events; V2 is a loop at half level.
    EXPECT_NEAR (peakOf (*set.assets[0]), 0.2f, 1e-3f);
    ASSERT_NE (set.assets[0]->arrangement, nullptr);
    EXPECT_EQ (set.assets[0]->padEvents.size(), 4u);
    EXPECT_NEAR (peakOf (*set.assets[2]), 0.2f, 1e-3f);
    EXPECT_EQ (set.assets[2]->arrangement, nullptr);

    EXPECT_EQ (set.groups[0].size(), 4u);
    EXPECT_EQ (set.groups[1].size(), 2u);
    EXPECT_EQ (set.groups[3].size(), 2u); // ids 2 and 3 selected
    // The seed is that of the current take, 9, and not the 4 of the variation.
    EXPECT_EQ (set.seed, 9u);

    // The main player took the current take's curve-rendered WAV, not the take's own.
    EXPECT_FALSE (p.getRenderWav().isEmpty());
    EXPECT_NE (p.getRenderWav(), current.wav);
}

TEST (PerformanceRebuild, WithoutTakesTheLastRenderBecomesALoop)
{
    QuimberAudioProcessor p;
    p.prepareToPlay (48000, 256);
    ASSERT_TRUE (p.installRenderedWav (makeTake (48000, 1).wav, 120.0));
    Access::rebuildPerformanceAssets (p, documentWith ({}, ""));
    const auto set = p.getAssetSet();
    ASSERT_NE (set.assets[0], nullptr);
    EXPECT_EQ (set.assets[0]->arrangement, nullptr);
    // Only the WAV and a tempo were installed, so this 1 is not read from the seed given to
    // makeTake, although the two are equal.
    EXPECT_EQ (set.seed, 1u);

    // Garbage document: still the loop of the last render.
    Access::rebuildPerformanceAssets (p, juce::MemoryBlock ("<<<", 3));
    EXPECT_NE (p.getAssetSet().assets[0], nullptr);
}
