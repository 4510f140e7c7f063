/*
 * Drives the processor block by block and checks what comes out: identity and parameters,
 * installing takes, transport and routing, change detection, and behaviour under allocation
 * counting and a second thread. Most tests install a ramp whose sample values equal their position
 * in the loop, so one output sample tells which frame was played. The fixture supplies a prepared
 * processor at 48 kHz with 256-sample blocks and a play head that reports no position until a test
 * turns it on. Flags and parameters take effect in the next processBlock, which is why the tests
 * run a block between a change and its check.
 */
#include <gtest/gtest.h>

#include "tests/unit/common/AllocationCounter.h"
#include "tests/unit/common/TestAudio.h"
#include "tests/unit/common/ProcessorTestAccess.h"
#include "processor/QuimberAudioProcessor.h"

#include <atomic>
#include <cmath>
#include <thread>

using Access = ProcessorTestAccess;

using quimber::test::FakePlayHead;
using quimber::test::makeAudio;
using quimber::test::makeWav;

namespace
{
// Frame i holds i / frames, so in a 4,800-frame ramp the value at frame 100 is 100 / 4800, about
// 0.0208. The 32-bit format keeps rounding below the tight tolerances used by the tests.
juce::MemoryBlock rampWav (int frames, double rate, int channels = 2)
{
    return makeWav (makeAudio (channels, frames, [frames] (int, int i) { return (float) i / (float) frames; }), rate, 32);
}

struct ProcessorFixture : ::testing::Test
{
    QuimberAudioProcessor processor;
    juce::AudioBuffer<float> block { 2, 256 };
    juce::MidiBuffer midi;
    FakePlayHead playHead;

    void SetUp() override
    {
        processor.prepareToPlay (48000.0, 256);
        playHead.hasPosition = false;
        processor.setPlayHead (&playHead);
    }

    // The same block is reused, so after several runs it holds the output of the last one only.
    void run (int blocks = 1)
    {
        for (int i = 0; i < blocks; ++i)
            processor.processBlock (block, midi);
    }

    void setParameter (juce::RangedAudioParameter* p, float plainValue)
    {
        // setValueNotifyingHost expects a normalised value from 0 to 1, so the plain value has to
        // be converted first.
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }
};
} // namespace

TEST (ProcessorIdentity, NameProgramsAndBuses)
{
    QuimberAudioProcessor p;
    EXPECT_EQ (p.getName(), "Ostrel");
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_EQ (p.getProgramName (1), "");
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_EQ (p.getTotalNumInputChannels(), 0);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);

    juce::AudioProcessor::BusesLayout layout;
    for (auto [set, ok] : { std::pair { juce::AudioChannelSet::mono(), true }, { juce::AudioChannelSet::stereo(), true },
                            { juce::AudioChannelSet::create5point1(), false }, { juce::AudioChannelSet::quadraphonic(), false } })
    {
        layout.outputBuses = { set };
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), ok) << set.getDescription();
    }
    // A layout with no output bus at all is refused too, not only one with too many channels.
    layout.outputBuses.clear();
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout));
}

TEST (ProcessorIdentity, Parameters)
{
    QuimberAudioProcessor p;
    struct Expected { const char* id; const char* name; float min, max, def; };
    const Expected expected[] = { { "bpm", "BPM", 60, 200, 120 }, { "gain", "Gain", 0, 2, 1 },
                                  { "pattern", "Pattern", 0, 100, 0 }, { "remixTrigger", "Remix Trigger", 0, 1, 0 } };
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), 4);
    // Parameters are matched by index, so changing the order in which the processor adds them
    // fails here even if their ids stay the same.
    for (int i = 0; i < 4; ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), expected[i].id);
        EXPECT_EQ (ranged->getName (100), expected[i].name);
        EXPECT_FLOAT_EQ (ranged->getNormalisableRange().start, expected[i].min);
        EXPECT_FLOAT_EQ (ranged->getNormalisableRange().end, expected[i].max);
        // getDefaultValue is normalised, so it is converted back before it is compared with a
        // plain value such as 120 BPM.
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), expected[i].def);
        EXPECT_EQ (ranged->getVersionHint(), 1);
    }
}

TEST (ProcessorPrepare, BadDeviceRatesFallBackTo44100)
{
    // NaN needs its own case because it compares false with any limit. 7999 and 400000 are finite
    // and positive but still fall back, while 96000 below is kept as given.
    for (double rate : { 0.0, std::nan (""), 7999.0, 400000.0 })
    {
        QuimberAudioProcessor p;
        p.prepareToPlay (rate, 512);
        EXPECT_EQ (Access::mainPlayer (p).preparedRate.load(), 44100.0) << rate;
        EXPECT_EQ (Access::auditionPlayer (p).preparedRate.load(), 44100.0) << rate;
    }
    QuimberAudioProcessor p;
    p.prepareToPlay (96000.0, 512);
    EXPECT_EQ (Access::mainPlayer (p).preparedRate.load(), 96000.0);
}

TEST_F (ProcessorFixture, InstallRenderedWavChecks)
{
    struct Case { const char* what; juce::MemoryBlock wav; double bpm; bool ok; };
    // The tempo limit of 300 is inclusive, while 300.5 and 39.9 are out of range. Mono at 44.1 kHz
    // shows that neither the channel count nor the rate has to match the stereo 48 kHz device.
    const Case cases[] = {
        { "bpm 300", rampWav (4800, 48000), 300.0, true },
        { "bpm 300.5", rampWav (4800, 48000), 300.5, false },
        { "bpm 39.9", rampWav (4800, 48000), 39.9, false },
        { "bpm NaN", rampWav (4800, 48000), std::nan (""), false },
        { "three channels", rampWav (4800, 48000, 3), 120.0, false },
        { "rate 4000", rampWav (4800, 4000), 120.0, false },
        { "not a wav", juce::MemoryBlock ("RIFFxxxxWAVEjunk", 16), 120.0, false },
        { "mono 44.1k", rampWav (4410, 44100, 1), 120.0, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (processor.installRenderedWav (c.wav, c.bpm), c.ok) << c.what;
}

TEST (ProcessorInstall, ConversionAboveTheMemoryBudgetIsRefused)
{
    // 12,000,000 frames at 8 kHz become 576,000,000 frames at 384 kHz: 2.3 GB for one channel.
    juce::MemoryOutputStream out;
    // At 8 bits mono a frame is one byte, so the file is only about 12 MB. It is the conversion by
    // a factor of 384000 / 8000 = 48 that makes it too large, not the size of the input.
    const juce::uint32 frames = 12000000;
    out.write ("RIFF", 4);
    // The RIFF size counts what follows this field: 36 bytes of remaining header plus the data.
    // The writes below follow the fixed WAV header order, so they can't be rearranged.
    out.writeInt ((int) (36 + frames));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (1);
    out.writeInt (8000);
    out.writeInt (8000);
    out.writeShort (1);
    out.writeShort (8);
    out.write ("data", 4);
    out.writeInt ((int) frames);
    out.writeRepeatedByte ((juce::uint8) 0x90, frames);

    QuimberAudioProcessor p;
    p.prepareToPlay (384000.0, 512);
    const auto small = rampWav (4800, 48000);
    ASSERT_TRUE (p.installRenderedWav (small, 120.0));
    EXPECT_FALSE (p.installRenderedWav (out.getMemoryBlock(), 120.0));
    // A refused install must leave the take that was there before, not an empty one.
    EXPECT_EQ (p.getRenderWav(), small);
}

TEST_F (ProcessorFixture, AnOlderCopyNeverReplacesANewerTake)
{
    // prepareToPlay re-installs a copy taken under the lock after releasing it; a take installed
    // in between (restore, regeneration) must win.
    const auto older = rampWav (4800, 48000);
    const auto newer = rampWav (9600, 48000);
    ASSERT_TRUE (processor.installRenderedWav (older, 120.0));
    // The revision is read while the older take is current. The next install moves it on, so a
    // request that carries this number is out of date.
    const auto revision = processor.getRenderRevision();
    ASSERT_TRUE (processor.installRenderedWav (newer, 120.0));
    EXPECT_FALSE (Access::installRenderedWavAtRevision (processor, older, 120.0, revision));
    EXPECT_EQ (processor.getRenderWav(), newer);
    // The same audio is accepted once it comes with the current revision, which shows that the
    // refusal above depended on the revision and not on the WAV.
    EXPECT_TRUE (Access::installRenderedWavAtRevision (processor, older, 120.0, processor.getRenderRevision()));
    EXPECT_EQ (processor.getRenderWav(), older);
}

TEST_F (ProcessorFixture, FailedInstallKeepsPreviousTake)
{
    const auto good = rampWav (4800, 48000);
    ASSERT_TRUE (processor.installRenderedWav (good, 120.0));
    EXPECT_FALSE (processor.installRenderedWav (rampWav (4800, 4000), 120.0));
    EXPECT_EQ (processor.getRenderWav(), good);

    processor.setPreviewPlaying (true);
    run();
    EXPECT_TRUE (processor.hasTake());
    // Sample 100 still has the ramp value of the first take, so the failed install disturbed
    // neither the stored WAV nor the loaded loop.
    EXPECT_NEAR (block.getSample (0, 100), 100.0f / 4800.0f, 1e-6f);
}

TEST_F (ProcessorFixture, PlaysFreeRunningWithPlay)
{
    ASSERT_TRUE (processor.installRenderedWav (rampWav (48000, 48000), 120.0));
    // With PLAY off the block is silent and the position stands still: after PLAY, sample 10 is
    // frame 10 and not frame 266.
    run();
    EXPECT_EQ (block.getMagnitude (0, 256), 0.0f);
    processor.setPreviewPlaying (true);
    run();
    EXPECT_NEAR (block.getSample (0, 10), 10.0f / 48000.0f, 1e-6f);
    EXPECT_NEAR (block.getSample (1, 255), 255.0f / 48000.0f, 1e-6f);
    // One block has moved the position by 256 of the 48,000 frames in the loop, about 0.0053.
    EXPECT_NEAR (processor.getPlayheadPosition(), 256.0 / 48000.0, 1e-9);
}

TEST_F (ProcessorFixture, LocksToHostPlayHead)
{
    // 2 s at 120 BPM: one bar, 4 beats. At ppq 2 the host is half way through the loop.
    ASSERT_TRUE (processor.installRenderedWav (rampWav (96000, 48000), 120.0));
    playHead.hasPosition = true;
    playHead.info.setBpm (120.0);
    playHead.info.setPpqPosition (2.0);
    playHead.info.setTimeInSamples (48000);
    playHead.info.setIsPlaying (true);
    run();
    // PLAY is never pressed here; the running host alone starts the loop. Beat 2 of 4 is frame
    // 48,000 of 96,000, where the ramp reads 0.5.
    EXPECT_NEAR (block.getSample (0, 0), 0.5f, 1e-6f);
    EXPECT_TRUE (processor.isHostPlaying());
    EXPECT_TRUE (processor.isHostBpmValid());

    playHead.info.setBpm (60.0); // half speed
    // The position wraps at the loop length: beat 5 of a 4-beat loop is beat 1, a quarter of the
    // way in, hence 0.25 below.
    playHead.info.setPpqPosition (5.0);
    run();
    EXPECT_NEAR (block.getSample (0, 0), 0.25f, 1e-6f);
    // At 60 BPM the 120 BPM loop moves half a source frame per output sample, so two samples apart
    // means one frame, or 1 / 96000 on the ramp.
    EXPECT_NEAR (block.getSample (0, 2) - block.getSample (0, 0), 1.0f / 96000.0f, 1e-6f);
    EXPECT_EQ (processor.getHostBpm(), 60.0);
}

TEST_F (ProcessorFixture, HostWithoutTempoKeepsLastBpm)
{
    playHead.hasPosition = true;
    playHead.info.setBpm (133.0);
    run();
    EXPECT_EQ (processor.getHostBpm(), 133.0);
    // A host may report a position without a tempo. The validity flag then drops, but the number
    // stays at 133 so that readers still get a usable value.
    playHead.info.setBpm (juce::nullopt);
    run();
    EXPECT_FALSE (processor.isHostBpmValid());
    EXPECT_EQ (processor.getHostBpm(), 133.0);
    processor.setPlayHead (nullptr);
    run();
    EXPECT_FALSE (processor.isHostBpmValid());
    EXPECT_FALSE (processor.isHostPlaying());
}

TEST_F (ProcessorFixture, DeviceRateChangeReinstallsTheTake)
{
    ASSERT_TRUE (processor.installRenderedWav (rampWav (48000, 48000), 120.0));
    processor.prepareToPlay (96000.0, 256);
    processor.setPreviewPlaying (true);
    run();
    // At 96 kHz the same second lasts 96,000 device samples.
    EXPECT_NEAR (processor.getPlayheadPosition(), 256.0 / 96000.0, 1e-9);
    // Device sample 200 at 96 kHz is source frame 100 at 48 kHz. The tolerance is wider than
    // elsewhere because the value comes from a rate conversion.
    EXPECT_NEAR (block.getSample (0, 200), 100.0f / 48000.0f, 1e-4f);
}

TEST_F (ProcessorFixture, RemixTriggerRisesOncePerEdge)
{
    setParameter (Access::parameter (processor, "remixTrigger"), 1.0f);
    // The trigger stays high for five blocks, yet there is one request. takeRegenerateRequest
    // consumes it, and the three blocks after that must not raise another while the value is still
    // high.
    run (5);
    EXPECT_TRUE (processor.takeRegenerateRequest());
    run (3);
    EXPECT_FALSE (Access::regenerateRequested (processor).load());
    Access::parameter (processor, "remixTrigger")->setValueNotifyingHost (0.4f);
    // This block is needed for the processor to see the lower value. Without it the trigger would
    // go from high to high and there would be no new edge.
    run();
    Access::parameter (processor, "remixTrigger")->setValueNotifyingHost (1.0f);
    run();
    EXPECT_TRUE (Access::regenerateRequested (processor).load());
}

TEST_F (ProcessorFixture, ChangeDetection)
{
    struct Case { const char* what; bool autoRegen, files, editor, hostSync; int pattern; float bpm; bool dirty; };
    // The flags are in the order autoRegen, files, editor, hostSync. A tempo change counts only
    // with host sync off and when it is larger than 0.005, and a move to pattern 95 is not counted
    // although the value differs.
    const Case cases[] = {
        { "pattern 3 -> 7", true, true, false, true, 7, 120.0f, true },
        { "pattern 3 -> 95", true, true, false, true, 95, 120.0f, false },
        { "bpm +0.005", true, true, false, false, 3, 120.005f, false },
        { "bpm +1, sync off", true, true, false, false, 3, 121.0f, true },
        { "bpm +1, sync on", true, true, false, true, 3, 121.0f, false },
        { "no auto regeneration", false, true, false, true, 7, 120.0f, false },
        { "no source files", true, false, false, true, 7, 120.0f, false },
        { "editor attached", true, true, true, false, 7, 121.0f, false },
    };
    for (const auto& c : cases)
    {
        // A new processor per case keeps a dirty flag or baseline from leaking into the next one.
        QuimberAudioProcessor p;
        p.prepareToPlay (48000.0, 256);
        setParameter (Access::parameter (p, "pattern"), 3.0f);
        setParameter (Access::parameter (p, "bpm"), 120.0f);
        p.processBlock (block, midi); // the first block takes the baseline
        Access::autoRegenerateOnChange (p) = c.autoRegen;
        Access::sampleFilesPresent (p) = c.files;
        Access::editorAttached (p) = c.editor;
        p.setHostSync (c.hostSync);
        setParameter (Access::parameter (p, "pattern"), (float) c.pattern);
        setParameter (Access::parameter (p, "bpm"), c.bpm);
        p.processBlock (block, midi);
        EXPECT_EQ (Access::stateDirty (p).load(), c.dirty) << c.what;
    }
}

TEST_F (ProcessorFixture, EditorAttachedBaselineFollowsParameters)
{
    Access::editorAttached (processor) = true;
    Access::autoRegenerateOnChange (processor) = true;
    Access::sampleFilesPresent (processor) = true;
    run();
    setParameter (Access::parameter (processor, "pattern"), 9.0f);
    // This block moves the baseline from 0 to 9 while the editor is attached. If it were left out,
    // the first block after detaching would see 9 as a change.
    run();
    Access::editorAttached (processor) = false;
    run();
    EXPECT_FALSE (Access::stateDirty (processor).load()); // 9 became the baseline while attached
    setParameter (Access::parameter (processor, "pattern"), 10.0f);
    run();
    EXPECT_TRUE (Access::stateDirty (processor).load());
}

TEST_F (ProcessorFixture, MidiTriggerArmedPlaysLoopWhilePlayIsOn)
{
    ASSERT_TRUE (processor.installRenderedWav (rampWav (48000, 48000), 120.0));
    processor.setMidiEnabled (true);
    Access::auditionPlayer (processor).previewPlaying = true;
    Access::auditionSource (processor) = 0;
    // Arming MIDI Trigger ends a running audition: the block clears both the audition player's
    // flag and its source, where -1 means that nothing is being auditioned.
    run();
    EXPECT_EQ (block.getMagnitude (0, 256), 0.0f); // no PLAY, no voice
    EXPECT_FALSE (Access::auditionPlayer (processor).previewPlaying.load());
    EXPECT_EQ (processor.getAuditionSource(), -1);

    processor.setPreviewPlaying (true);
    run();
    EXPECT_NEAR (block.getSample (0, 100), 100.0f / 48000.0f, 1e-6f);
}

TEST_F (ProcessorFixture, DawModeWithMidiArmedIsNotActive)
{
    ASSERT_TRUE (processor.installRenderedWav (rampWav (48000, 48000), 120.0));
    processor.setMidiEnabled (true);
    processor.setDawMode (true);
    playHead.hasPosition = true;
    playHead.info.setIsPlaying (true);
    playHead.info.setPpqPosition (1.0);
    run();
    // The host is playing at beat 1, so sound here would mean that DAW mode was still following it
    // in spite of the armed MIDI Trigger.
    EXPECT_EQ (block.getMagnitude (0, 256), 0.0f); // ignores the running host
    processor.setPreviewPlaying (true);
    run();
    EXPECT_GT (block.getMagnitude (0, 256), 0.0f);
}

TEST_F (ProcessorFixture, AuditionPlayerTakesOverWhenNotActive)
{
    ASSERT_TRUE (processor.installRenderedWav (rampWav (48000, 48000), 120.0));
    // The constant 0.75 can't be mistaken for the ramp, which is near 0.001 at sample 50. With
    // 1,000 frames at the device rate, one block doesn't reach the end.
    ASSERT_TRUE (Access::auditionPlayer (processor).loadAudio (makeAudio (2, 1000, [] (int, int) { return 0.75f; }), 48000, 120));
    processor.setPreviewPlaying (true);
    Access::auditionPlayer (processor).previewPlaying = true;
    run();
    EXPECT_FLOAT_EQ (block.getSample (0, 50), 0.75f);
    // PLAY is on, but the main loop isn't what is heard, so its position is reported as -1.
    EXPECT_EQ (processor.getPlayheadPosition(), -1.0);
}

TEST_F (ProcessorFixture, BypassAndReleaseStopOutput)
{
    ASSERT_TRUE (processor.installRenderedWav (rampWav (48000, 48000), 120.0));
    processor.setPreviewPlaying (true);
    run();
    processor.processBlockBypassed (block, midi);
    EXPECT_EQ (block.getMagnitude (0, 256), 0.0f);
    EXPECT_EQ (processor.getPlayheadPosition(), -1.0);
    // Bypass also asks the performance side to stop, so held pads don't carry on when processing
    // resumes.
    EXPECT_TRUE (processor.getPerformanceControls().stopRequested.load());

    Access::auditionPlayer (processor).previewPlaying = true;
    Access::auditionSource (processor) = 1;
    processor.releaseResources();
    EXPECT_FALSE (Access::auditionPlayer (processor).previewPlaying.load());
    EXPECT_EQ (processor.getAuditionSource(), -1);
}

TEST_F (ProcessorFixture, ProcessBlockNeverAllocatesInAnyRouting)
{
    ASSERT_TRUE (processor.installRenderedWav (rampWav (48000, 48000), 120.0));
    ASSERT_TRUE (Access::auditionPlayer (processor).loadAudio (makeAudio (2, 1000, [] (int, int) { return 0.5f; }), 48000, 120));
    playHead.hasPosition = true;
    playHead.info.setBpm (128.0);
    playHead.info.setPpqPosition (3.25);
    playHead.info.setTimeInSamples (1000);

    auto counted = [&] (const char* what)
    {
        // The counter covers just the processBlock call. Frees are checked as well as allocations,
        // so a replaced loop must not be released inside the block either.
        quimber::test::AllocationCounter counter;
        processor.processBlock (block, midi);
        EXPECT_EQ (counter.allocations(), 0) << what;
        EXPECT_EQ (counter.frees(), 0) << what;
    };

    // The steps below build on each other: each leaves its transport and routing state to the
    // next, so reordering them changes which path is measured.
    counted ("adopt a new loop, stopped");
    processor.setPreviewPlaying (true);
    counted ("free running");
    ASSERT_TRUE (processor.installRenderedWav (rampWav (24000, 48000), 120.0));
    counted ("adopt and retire while playing");
    auto keep = makePlayerBuffer();
    keep->audio = makeAudio (2, 30000, [] (int, int) { return 0.1f; });
    keep->sampleRate = 48000;
    keep->keepPosition = true;
    Access::mainPlayer (processor).install (std::move (keep));
    counted ("keep-position crossfade");
    playHead.info.setIsPlaying (true);
    counted ("following the host");
    Access::auditionPlayer (processor).previewPlaying = true;
    playHead.info.setIsPlaying (false);
    counted ("audition");
    processor.setMidiEnabled (true);
    counted ("MIDI Trigger armed, PLAY on");
    processor.setPreviewPlaying (false);
    counted ("MIDI Trigger armed, idle");
    processor.processBlockBypassed (block, midi);
    counted ("after bypass");
}

TEST (ProcessorConcurrency, InstallsWhileAudioThreadPlays)
{
    QuimberAudioProcessor processor;
    processor.prepareToPlay (48000.0, 128);
    processor.setPreviewPlaying (true);

    std::vector<juce::MemoryBlock> wavs;
    // The lengths run from 2,000 to 3,500 frames, and the odd entries are at 44.1 kHz, so half of
    // the installs go through rate conversion while audio is running.
    for (int i = 0; i < 4; ++i)
        wavs.push_back (rampWav (2000 + 500 * i, i % 2 == 0 ? 48000.0 : 44100.0));

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            processor.processBlock (buffer, midi);
            // Garbage from a freed or half-installed loop shows as huge or non-finite values; the
            // converter's ringing at a loop's cut-off end may pass 1.0 slightly, which is fine.
            for (int i = 0; i < 128; ++i)
                if (! std::isfinite (buffer.getSample (0, i)) || std::abs (buffer.getSample (0, i)) > 2.0f)
                    ADD_FAILURE() << "bad sample " << buffer.getSample (0, i);
            ++blocks;
        }
    });

    for (int i = 0; i < 200; ++i)
    {
        ASSERT_TRUE (processor.installRenderedWav (wavs[(size_t) i % wavs.size()], 120.0));
        if (i % 3 == 0)
        {
            auto keep = makePlayerBuffer();
            keep->audio = makeAudio (2, 3000, [] (int, int) { return 0.2f; });
            keep->sampleRate = 48000;
            keep->keepPosition = true;
            // This install goes straight to the player instead of through installRenderedWav, so
            // the test takes the processor's state lock itself. The buffer is filled beforehand to
            // keep the locked part short.
            const juce::ScopedLock sl (Access::stateLock (processor));
            Access::mainPlayer (processor).install (std::move (keep));
        }
        if (i % 50 == 0)
            Access::auditionPlayer (processor).loadAudio (makeAudio (1, 500, [] (int, int) { return 0.3f; }), 44100, 120);
        // The audition flag is on for one pass in seven, so the audio thread keeps switching
        // between the two players while loops are replaced.
        Access::auditionPlayer (processor).previewPlaying = (i % 7) == 0;
    }
    stop = true;
    audio.join();
    // Without at least one processed block the loop above would have proved nothing about
    // concurrency.
    EXPECT_GT (blocks.load(), 0);
}
