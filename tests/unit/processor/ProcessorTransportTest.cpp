#include <gtest/gtest.h>

#include "tests/unit/common/ProcessorTestAccess.h"
#include "tests/unit/common/TestAudio.h"
#include "processor/QuimberAudioProcessor.h"

using Access = ProcessorTestAccess;
using quimber::test::makeAudio;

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
    Access::auditionSource (p) = 1;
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
    const Case refused[] = { { "source 2", 2, &audio, 48000.0 }, { "source -1", -1, &audio, 48000.0 },
                             { "rate 0", 0, &audio, 0.0 }, { "no audio", 0, &empty, 48000.0 } };
    for (const auto& c : refused)
    {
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
    EXPECT_EQ (p.getAuditionPlayheadPosition(), -1.0);

    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    p.processBlock (block, midi);
    EXPECT_FLOAT_EQ (block.getSample (0, 100), 0.5f);
    EXPECT_NEAR (p.getAuditionPlayheadPosition(), 256.0 / 4800.0, 1e-9);

    p.stopAudition();
    EXPECT_EQ (p.getAuditionSource(), -1);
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
