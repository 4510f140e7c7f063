/*
 * Puts a whole QuimberAudioProcessor through transport switches, auditions, parameter reads and
 * host playback, and checks the state and audio it leaves. busyWith brings a processor into a
 * playing, auditioning state, one call is made on it, and flagsOf then takes a snapshot of its
 * flags. Tests that listen to the output must call prepareToPlay before processBlock. followHost
 * plays one take under a simulated host, so that runs with other block sizes and ppq rounding can
 * be compared sample by sample.
 */
#include <gtest/gtest.h>

#include "tests/unit/common/ProcessorTestAccess.h"
#include "tests/unit/common/TestAudio.h"
#include "processor/QuimberAudioProcessor.h"

using Access = ProcessorTestAccess;
using quimber::test::makeAudio;
using quimber::test::makeWav;

namespace
{
struct Flags
{
    bool previewPlaying, dawMode, midiEnabled;
};

// PLAY on, a source auditioned and the given DAW Mode / MIDI Trigger flags.
void busyWith (QuimberAudioProcessor& p, bool dawMode, bool midiEnabled)
{
    p.setPreviewPlaying (true);
    p.setDawMode (dawMode);
    p.setMidiEnabled (midiEnabled);
    Access::auditionPlayer (p).previewPlaying = true;
    // Both audition fields are set by hand, so no audio has to be loaded; 1 differs from the idle
    // value -1, which makes a stop visible.
    Access::auditionSource (p) = 1;
    // Cleared last, so a stop request seen afterwards comes from the call under test and not from
    // the setters above.
    p.getPerformanceControls().stopRequested = false;
}

Flags flagsOf (QuimberAudioProcessor& p) { return { p.isPreviewPlaying(), p.isDawMode(), p.isMidiEnabled() }; }
} // namespace

TEST (ProcessorTransport, SwitchingMidiTriggerStopsEverythingAndTogglesDawMode)
{
    for (bool armed : { true, false })
        for (bool dawBefore : { true, false })
        {
            QuimberAudioProcessor p;
            // MIDI Trigger starts at the opposite of its target, so each of the four cases is a
            // real switch; DAW Mode starts both on and off to show that its old value does not
            // matter.
            busyWith (p, dawBefore, ! armed);
            p.switchMidiTrigger (armed);
            const auto f = flagsOf (p);
            EXPECT_FALSE (f.previewPlaying) << armed << dawBefore;
            EXPECT_EQ (f.midiEnabled, armed) << armed << dawBefore;
            EXPECT_EQ (f.dawMode, ! armed) << armed << dawBefore; // disarming switches DAW Mode on
            EXPECT_EQ (p.getAuditionSource(), -1);
            EXPECT_FALSE (Access::auditionPlayer (p).previewPlaying.load());
            EXPECT_TRUE (p.getPerformanceControls().stopRequested.load());
        }
}

TEST (ProcessorTransport, HandOffFollowsTheAutomaticHandOffOption)
{
    for (bool automatic : { true, false })
    {
        QuimberAudioProcessor p;
        busyWith (p, false, true);
        p.setAutoDawHandoff (automatic);
        EXPECT_EQ (p.handOffToDaw(), automatic);
        EXPECT_EQ (p.getAuditionSource(), -1) << automatic; // the audition stops either way
        const auto f = flagsOf (p);
        EXPECT_EQ (f.dawMode, automatic);
        EXPECT_EQ (f.midiEnabled, ! automatic);
        EXPECT_EQ (f.previewPlaying, ! automatic);
        EXPECT_EQ (p.getPerformanceControls().stopRequested.load(), automatic);
    }
}

TEST (ProcessorTransport, AuditionStartsOnlyWithPlayableAudio)
{
    QuimberAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    const auto audio = makeAudio (2, 4800, [] (int, int) { return 0.5f; });

    struct Case { const char* what; int source; const juce::AudioBuffer<float>* audio; double rate; };
    const juce::AudioBuffer<float> empty;
    // Each row spoils one input and keeps the others usable, so a refusal can be traced to that
    // input.
    const Case refused[] = { { "source 2", 2, &audio, 48000.0 }, { "source -1", -1, &audio, 48000.0 },
                             { "rate 0", 0, &audio, 0.0 }, { "no audio", 0, &empty, 48000.0 } };
    for (const auto& c : refused)
    {
        // Turned on again for each row, because a refused audition must leave PLAY and DAW Mode
        // untouched.
        p.setPreviewPlaying (true);
        EXPECT_FALSE (p.startAudition (c.source, *c.audio, c.rate)) << c.what;
        EXPECT_EQ (p.getAuditionSource(), -1) << c.what;
        EXPECT_TRUE (p.isPreviewPlaying()) << c.what;
        EXPECT_FALSE (p.isDawMode()) << c.what;
    }

    ASSERT_TRUE (p.startAudition (1, audio, 48000.0));
    EXPECT_EQ (p.getAuditionSource(), 1);
    EXPECT_FALSE (p.isPreviewPlaying());
    EXPECT_TRUE (p.isDawMode()); // auditioning a source switches DAW Mode on
    // The position stays at -1 until a block has been processed; 256 of 4,800 samples then give
    // about 0.053.
    EXPECT_EQ (p.getAuditionPlayheadPosition(), -1.0);

    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    p.processBlock (block, midi);
    EXPECT_FLOAT_EQ (block.getSample (0, 100), 0.5f);
    EXPECT_NEAR (p.getAuditionPlayheadPosition(), 256.0 / 4800.0, 1e-9);

    p.stopAudition();
    EXPECT_EQ (p.getAuditionSource(), -1);
    // The block still holds the audition's samples from the call before, so silence here shows
    // that processBlock replaces them.
    p.processBlock (block, midi);
    EXPECT_EQ (block.getMagnitude (0, 256), 0.0f);
}

TEST (ProcessorTransport, ParameterValuesByIdentifier)
{
    QuimberAudioProcessor p;
    p.setParameterFromEditor ("bpm", 133.0f);
    p.setParameterFromEditor ("gain", 0.5f);
    p.setParameterFromEditor ("pattern", 12.0f);
    Access::parameter (p, "remixTrigger")->setValueNotifyingHost (1.0f);

    EXPECT_FLOAT_EQ (p.getParameterValue ("bpm"), 133.0f);
    EXPECT_FLOAT_EQ (p.getParameterValue ("gain"), 0.5f);
    EXPECT_FLOAT_EQ (p.getParameterValue ("pattern"), 12.0f);
    EXPECT_FLOAT_EQ (p.getParameterValue ("remixTrigger"), 1.0f);
    EXPECT_FLOAT_EQ (p.getParameterValue ("Remix Trigger"), 0.0f); // the name is not the id
    EXPECT_FLOAT_EQ (p.getParameterValue ("swing"), 0.0f);
}

namespace
{
// The processor's output following a host at 97 BPM from bar 1 for four bars, through its play head;
// ppq exactly or rounded down to 1/1920 beat as hosts that count ticks give it.
std::vector<float> followHost (const juce::MemoryBlock& take, int blockSize, bool ticks)
{
    constexpr double rate = 48000.0, bpm = 97.0;
    QuimberAudioProcessor p;
    quimber::test::FakePlayHead playHead;
    playHead.info.setBpm (bpm);
    playHead.info.setIsPlaying (true);
    p.setPlayHead (&playHead);
    p.prepareToPlay (rate, blockSize);
    // The take is installed as 120 BPM, so at 97 BPM it has to be read at about 0.81 of its speed.
    // A refused take gives an empty result, which the caller's checks turn into a failure.
    if (! p.installRenderedWav (take, 120.0))
        return {};

    // Sixteen beats at 97 BPM are 475,051 samples after truncation. Only whole blocks are run, so
    // 1,024 yields 474,112 samples and 128 yields 475,008; the comparison stops at the shorter
    // run.
    const auto length = (int64_t) (16.0 * 60.0 / bpm * rate);
    std::vector<float> out;
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (int64_t at = 0; at + blockSize <= length; at += blockSize)
    {
        const double ppq = (double) at / rate * bpm / 60.0;
        // At sample 128 the exact position is about 8.28 ticks and the host reports 8.
        playHead.info.setPpqPosition (ticks ? std::floor (ppq * 1920.0) / 1920.0 : ppq);
        playHead.info.setTimeInSamples (at);
        p.processBlock (block, midi);
        out.insert (out.end(), block.getReadPointer (1), block.getReadPointer (1) + blockSize);
    }
    return out;
}
} // namespace

TEST (ProcessorTransport, HostThatCountsTicksHearsTheSameTakeAtAnyBlockSize)
{
    // One bar at 120 BPM of noise: every misplaced block shows.
    const auto take = makeWav (makeAudio (2, 96000, [] (int c, int i)
    {
        uint32_t x = (uint32_t) i * 2654435761u + (uint32_t) c * 40503u;
        x ^= x >> 15;
        return (float) (x & 0xffff) / 65536.0f - 0.5f;
    }), 48000.0);
    const auto reference = followHost (take, 1024, false);
    ASSERT_FALSE (reference.empty());
    for (int blockSize : { 128, 1024 })
    {
        const auto ticked = followHost (take, blockSize, true);
        double signal = 0.0, difference = 0.0;
        for (size_t i = 0; i < ticked.size() && i < reference.size(); ++i)
        {
            signal += (double) reference[i] * reference[i];
            difference += ((double) ticked[i] - reference[i]) * ((double) ticked[i] - reference[i]);
        }
        EXPECT_GT (signal, 0.0);
        // -60 dB means the difference has less than a millionth of the reference's energy; 1e-30
        // keeps the logarithm finite when both runs are identical.
        EXPECT_LT (10.0 * std::log10 ((difference + 1e-30) / signal), -60.0) << "blocks of " << blockSize;
    }
}
