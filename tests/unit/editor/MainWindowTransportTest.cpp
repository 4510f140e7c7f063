/*
 * Checks how the window's timer tick and its user actions keep the status line, PLAY button,
 * tempo, playheads and stored state in step with the processor. The fixture joins a window to a
 * processor, stops the real timer and moves a fake clock, so time passes only when a test ticks. A
 * typical test writes private state through the two access helpers, ticks or calls an action, then
 * reads labels, flags and counters. The counting window and the parameter listener show the side
 * effects: how often the state is stored and whether a host parameter is written. Counters are
 * reset after set-up steps that raise them themselves.
 */
#include "editor/main/FullMainComponent.h"
#include "editor/main/StatusMessageHold.h"
#include "processor/QuimberAudioProcessor.h"
#include "tests/unit/common/ProcessorTestAccess.h"
#include "tests/unit/common/SandboxHome.h"
#include "tests/unit/common/TestAudio.h"
#include "tests/unit/views/waveform/WaveformTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

// Reaches the window's transport state for the checks below.
struct MainWindowTransportTestAccess
{
    // Held by reference, so the window must outlive this object. Accessors that return a reference
    // let a test write the field directly, which skips whatever the window's own actions do beside
    // it; the window reacts at its next tick or call.
    FullMainComponent& w;

    // The clock returns milliseconds. The tests pass lambdas that capture their own time variable
    // by reference or through the fixture, so the window must not be ticked once that variable is
    // gone.
    void setClock (std::function<double()> c) { w.clock = std::move (c); }
    float& bpm() { return w.bpm; }
    bool& hasRenderedTake() { return w.hasRenderedTake; }
    bool& hostSyncEnabled() { return w.hostSyncEnabled; }
    bool& midiTriggerEnabled() { return w.midiTriggerEnabled; }
    // The name here follows the caption Auto Remix; the window's field is called
    // autoRegenerateOnChange.
    bool& autoRemix() { return w.autoRegenerateOnChange; }
    bool& restoringState() { return w.restoringState; }
    bool& fillingEmptyTakes() { return w.fillingEmptyTakes; }
    bool& liveRenderDirty() { return w.liveRenderDirty; }
    bool& autoRegenerating() { return w.autoRegenerating; }
    bool hostPlayingShown() const { return w.hostPlayingShown; }
    bool transportPlaying() const { return w.transportPlaying; }
    // The clock time at which a postponed regeneration is due, with 0 meaning that nothing is
    // scheduled. Writing 0 cancels a schedule.
    double& autoRegenerateAtMs() { return w.autoRegenerateAtMs; }
    float lastBpmParameter() const { return w.lastBpmParameter; }
    int lastPatternParameter() const { return w.lastPatternParameter; }
    juce::Label& status() { return w.statusLabel; }
    juce::TextButton& play() { return w.playButton; }
    juce::TextEditor& tempo() { return w.tempoEditor; }
    juce::ToggleButton& dawToggle() { return w.dawModeToggle; }
    juce::ToggleButton& midiToggle() { return w.midiTriggerToggle; }
    juce::ComboBox& styleBox() { return w.styleBox; }
    quimber::WorkflowPanel& panel() { return w.workflowPanel; }
    quimber::MidiMapOverlay& midiMap() { return w.midiMapOverlay; }
    quimber::CurveEditor& curveEditor() { return w.curveEditor; }
    quimber::FileDragHandle& audioHandle() { return w.audioDragHandle; }
    // Index 0 is source A and 1 is source B. The index is cast without a check, so the -1 that
    // means "no audition" must not be passed here.
    WaveformDisplay& view (int i) { return *w.waveformViews[(size_t) i]; }
    SourceSelection& selection (int i) { return w.sourceSelections[(size_t) i]; }
};

namespace
{
using Access = ProcessorTestAccess;

// The window whose UI state stores are counted: the processor calls saveFullState for each one.
struct CountingWindow : FullMainComponent
{
    int saves = 0;
    bool leaveMarker = false; // store a non-empty document, so that a later attach queues it
    // Runs after the state has been written. A callback that captures a test's locals must be
    // cleared before they go out of scope, because the fixture's destructor still causes a store.
    std::function<void()> onSave;

    // The real store still takes place, so tests see the window's normal behaviour plus a count.
    // The marker goes in after the base class has written, and the callback comes last.
    void saveFullState (juce::MemoryBlock& destination) override
    {
        ++saves;
        FullMainComponent::saveFullState (destination);
        if (leaveMarker)
            destination.append ("marker", 6);
        if (onSave)
            onSave();
    }
};

// Counts every write of a host parameter.
struct ParameterWrites : juce::AudioProcessorParameter::Listener
{
    // Registers with each parameter the processor has at this moment; the destructor undoes it.
    // The processor must therefore outlive this object, which holds in the tests because the
    // processor belongs to the fixture and this is a local.
    explicit ParameterWrites (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }
    ~ParameterWrites() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }
    // Called for the test's own hostSets as well, since that notifies listeners too. Tests that
    // use both set count back to 0 after hostSets, so that what remains was written by the window.
    void parameterValueChanged (int, float) override { ++count; }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessor& processor;
    int count = 0;
};

// What the host does: a plain value written into one of the processor's parameters.
void hostSets (QuimberAudioProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = Access::parameter (processor, id);
    // A failed ASSERT leaves only this helper, not the test that called it: the test goes on with
    // the parameter unset.
    ASSERT_NE (parameter, nullptr) << id;
    // The call takes a normalised value from 0 to 1, so the plain value, such as 133 BPM, is
    // converted first. The round trip can lose a little precision, which is why tests compare the
    // resulting tempo with a tolerance.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// A window attached to a processor, its ticks driven by hand on a clock of the test's own.
class MainWindowTransport : public ::testing::Test
{
protected:
    // The order matters: the window gets its processor and is registered with it before the first
    // tick, and the timer is stopped before the fake clock goes in, so that no real tick mixes
    // with the driven ones. The last line drops the stores made by the set-up itself.
    MainWindowTransport()
    {
        window.attachProcessor (&processor);
        processor.setMainComponent (&window);
        window.stopTimer(); // the test drives every tick
        access.setClock ([this] { return now; });
        window.updateStatusLine(); // the start-up hint is not under test here
        window.timerCallback();    // takes the queued (empty) state and stores the first signature
        window.saves = 0;
    }
    // Members are destroyed in reverse order, the window before the processor. Detaching first
    // keeps the processor from holding a pointer to a destroyed window. It also stores the state
    // once more, while the window is still whole.
    ~MainWindowTransport() override { processor.setMainComponent (nullptr); }

    // The clock moves before the callback runs, so the callback sees the new time.
    void tick (double ms = 33.0)
    {
        now += ms;
        window.timerCallback();
    }
    // Ticks for the given time; returns how many of them ran a scheduled regeneration.
    int ticksFor (double ms)
    {
        int runs = 0;
        // Only whole 33 ms steps that fit are taken, so the clock can stop up to 33 ms short: 100
        // ms gives three ticks and 99 ms, 40 ms gives one tick.
        for (double end = now + ms; now + 33.0 <= end;)
        {
            // A run is recognised by the due time going from positive to 0 within one tick.
            // Without the look beforehand, each tick with nothing scheduled would count as a run.
            const bool scheduled = access.autoRegenerateAtMs() > 0.0;
            tick();
            runs += scheduled && access.autoRegenerateAtMs() == 0.0 ? 1 : 0;
        }
        return runs;
    }
    juce::String status() { return access.status().getText(); }

    QuimberAudioProcessor processor;
    // Declared after the processor, so it is destroyed before it, and ahead of the access object,
    // which binds a reference to it.
    CountingWindow window;
    MainWindowTransportTestAccess access { window };
    // In milliseconds. The start lies far above 0, so a due time computed from it cannot be
    // mistaken for the 0 that means nothing is scheduled.
    double now = 100000.0;
};
} // namespace

TEST_F (MainWindowTransport, StatusLineNamesTheStateInItsOrder)
{
    struct Case
    {
        // -1 for no audition, 0 for source A, 1 for source B.
        int audition;
        bool take, preview, daw, midi, sync, hostPlaying, autoRemix;
        float bpm;
        const char* text;
    };
    // The rows fix the precedence: a source audition wins over everything, then a missing take,
    // the playing preview, DAW Mode, MIDI, a playing host that is followed, and last the stopped
    // state. Row two sets nearly every flag and still asks for a style, because there is no take.
    // The tempo is rounded to one decimal, 97.26 giving 97.3. Auto Remix is appended to the state
    // texts but not to the audition text, which has no tempo either.
    const Case cases[] = {
        { -1, false, false, false, false, true, false, false, 120.0f, "120.0 BPM / Choose a Style, then NEW TAKE" },
        { -1, false, true, true, true, true, true, true, 120.0f, "120.0 BPM / Choose a Style, then NEW TAKE / Auto Remix" },
        { -1, true, true, true, true, true, true, false, 120.0f, "120.0 BPM / Auditioning rendered take" },
        { -1, true, false, true, true, true, true, false, 120.0f, "120.0 BPM / DAW Mode / Ostrel silent - PLAY to audition" },
        { -1, true, false, false, true, true, true, false, 120.0f, "120.0 BPM / MIDI performance armed / MIDI MAP for keys and input" },
        { -1, true, false, false, false, true, true, false, 120.0f, "120.0 BPM / Following DAW transport" },
        { -1, true, false, false, false, false, true, false, 120.0f, "120.0 BPM / Stopped / rendered take ready" },
        { -1, true, false, false, false, true, false, true, 97.26f, "97.3 BPM / Stopped / rendered take ready / Auto Remix" },
        { -1, true, false, false, false, true, false, false, 250.0f, "250.0 BPM / Stopped / rendered take ready" },
        { 0, true, true, false, false, true, false, true, 120.0f, "Source A / Auditioning selection loop - P or Stop to finish" },
        { 1, false, false, true, false, true, false, false, 120.0f, "Source B / Auditioning selection loop - P or Stop to finish" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        Access::auditionSource (processor) = c.audition;
        processor.setPreviewPlaying (c.preview);
        // DAW Mode is set on the processor, but MIDI and Host Sync on the window: the tick copies
        // those two from window to processor and would overwrite values set there.
        processor.setDawMode (c.daw);
        Access::hostIsPlaying (processor) = c.hostPlaying;
        access.hasRenderedTake() = c.take;
        access.midiTriggerEnabled() = c.midi;
        access.hostSyncEnabled() = c.sync;
        access.autoRemix() = c.autoRemix;
        access.bpm() = c.bpm;
        tick();
        EXPECT_EQ (status(), c.text);
    }

    // Without a processor the window's own state decides alone.
    CountingWindow alone;
    MainWindowTransportTestAccess aloneAccess { alone };
    aloneAccess.hasRenderedTake() = true;
    alone.updateStatusLine();
    EXPECT_EQ (aloneAccess.status().getText(), "120.0 BPM / Stopped / rendered take ready");
}

TEST_F (MainWindowTransport, AMessageOnTheStatusLineStaysReadableForAFewSeconds)
{
    tick();
    const auto stateText = status();
    ASSERT_EQ (stateText, "120.0 BPM / Choose a Style, then NEW TAKE");

    access.audioHandle().onDragFailed(); // an operation writes its message
    // Stops about 100 ms before the hold ends, and the next 200 ms carry the clock past it. Both
    // margins are wider than one 33 ms tick, so the rounding in ticksFor cannot move a check to
    // the wrong side.
    ticksFor (StatusMessageHold::holdMs - 100.0);
    EXPECT_EQ (status(), "Could not start drag - use EXPORT");
    ticksFor (200.0);
    EXPECT_EQ (status(), stateText);

    // The same message again is held again; a newer one restarts the hold.
    access.audioHandle().onDragFailed();
    ticksFor (3000.0);
    EXPECT_EQ (status(), "Could not start drag - use EXPORT");
    // Written straight into the label, and held all the same. By the next check about 5940 ms have
    // passed since the first message, while the last check shows that a hold is over after about
    // 4059 ms, so the text can only still stand because the hold began anew.
    access.status().setText ("Could not render - check source audio and tempo", juce::dontSendNotification);
    ticksFor (3000.0);
    EXPECT_EQ (status(), "Could not render - check source audio and tempo");
    ticksFor (1100.0);
    EXPECT_EQ (status(), stateText);

    // A user's action that reports the state replaces a held message at once.
    access.audioHandle().onDragFailed();
    tick();
    // Arming reports the state itself, without waiting for a tick. The text does not mention MIDI
    // because there is no take, and that ranks higher.
    window.setMidiTrigger (true);
    EXPECT_EQ (status(), "120.0 BPM / Choose a Style, then NEW TAKE");
}

TEST_F (MainWindowTransport, ASourceAuditionThatStartsOrStopsReplacesAHeldMessageAtTheNextTick)
{
    SandboxHome home; // loading remembers the folder
    processor.prepareToPlay (48000.0, 256);
    juce::TemporaryFile wav (".wav");
    // The samples form a ramp that climbs from 0 to 479/960, just under 0.5, and restarts every
    // 480 samples, so the file holds real signal to load, audition and normalise.
    const auto bytes = quimber::test::makeWav (
        quimber::test::makeAudio (2, 48000, [] (int, int i) { return (float) (i % 480) / 960.0f; }), 48000.0);
    ASSERT_TRUE (wav.getFile().replaceWithData (bytes.getData(), bytes.getSize()));
    ASSERT_TRUE (window.loadSourceFile (wav.getFile(), 0));
    tick();
    const auto stateText = status();
    ASSERT_EQ (stateText, "120.0 BPM / Choose a Style, then NEW TAKE");
    const juce::String auditioning ("Source A / Auditioning selection loop - P or Stop to finish");

    // A return value of true means the window has used the key.
    const auto pressP = [this] { EXPECT_TRUE (window.handleSourceKey (juce::KeyPress ('p', juce::ModifierKeys(), 'p'))); };
    struct Step
    {
        const char* what;
        std::function<void()> action;
        juce::String shown;
        bool atOnce; // the user's own P shows at once, any other start or stop at the next tick
    };
    // The steps build on each other: P toggles, so each one relies on the audition state left by
    // the step before it, and normalising needs a running audition to stop.
    const Step steps[] = {
        { "P starts", pressP, auditioning, true },
        { "P stops", pressP, stateText, true },
        { "P starts again", pressP, auditioning, true },
        { "normalising stops it", [this] { window.normalizeSource (0); }, stateText, false },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        // The assertion after the tick shows that a running audition alone does not push the
        // message away; it takes a change, a start or a stop.
        access.audioHandle().onDragFailed(); // a message the line holds
        tick();
        ASSERT_EQ (status(), "Could not start drag - use EXPORT");
        step.action();
        if (step.atOnce)
        {
            EXPECT_EQ (status(), step.shown);
        }
        // Checked again after a tick, also for P, so that the held message does not come back once
        // the state has been shown.
        tick();
        EXPECT_EQ (status(), step.shown);
    }
    processor.stopAudition();
}

TEST (MainWindowTransportStartup, TheStartHintStaysReadableBeforeTheStateTextReplacesIt)
{
    // Built without the fixture, whose constructor replaces the start hint before a test can see
    // it.
    CountingWindow window;
    MainWindowTransportTestAccess access { window };
    window.stopTimer();
    // The window was constructed before the test's clock was installed, so this clock starts at
    // the real time counter and not at the fixture's 100000.
    double now = juce::Time::getMillisecondCounterHiRes();
    access.setClock ([&now] { return now; });
    window.timerCallback();
    EXPECT_EQ (access.status().getText(), "Load one or two sources, choose a rhythm, then CREATE");
    now += StatusMessageHold::holdMs + 50.0;
    window.timerCallback();
    EXPECT_EQ (access.status().getText(), "120.0 BPM / Choose a Style, then NEW TAKE");
}

TEST_F (MainWindowTransport, ThreeKnobMovesAHundredMillisecondsApartRegenerateOnce)
{
    access.autoRemix() = true;
    access.hasRenderedTake() = true;

    int runs = 0;
    double lastMove = 0.0;
    for (int move = 0; move < 3; ++move)
    {
        window.scheduleAutoRegenerate(); // what a knob move does with Auto Remix on and a take present
        lastMove = now;
        // Three ticks, 99 ms. Counted from the first move, its due time of 180 ms would pass
        // during the second wait, at the tick at 198 ms, so no run here proves that the later move
        // replaced the schedule.
        runs += ticksFor (100.0);
    }
    EXPECT_EQ (runs, 0) << "each move put the regeneration off again";
    const double due = lastMove + 180.0;
    EXPECT_DOUBLE_EQ (access.autoRegenerateAtMs(), due);
    // With moves at 0, 99 and 198 ms the regeneration is due at 378 ms. The clock stands at 297
    // and two more ticks take it to 363, still too early; the next tick, at 396, runs it.
    runs += ticksFor (due - now - 1.0);
    EXPECT_EQ (runs, 0);
    runs += ticksFor (500.0);
    EXPECT_EQ (runs, 1);
    EXPECT_FALSE (access.autoRegenerating()) << "set only around the regeneration itself";

    // Nothing is scheduled while a state is applied or empty slots are filled, and a tick during
    // a restore leaves a schedule alone.
    access.fillingEmptyTakes() = true;
    window.scheduleAutoRegenerate();
    EXPECT_EQ (access.autoRegenerateAtMs(), 0.0);
    access.fillingEmptyTakes() = false;
    access.restoringState() = true;
    window.scheduleAutoRegenerate();
    EXPECT_EQ (access.autoRegenerateAtMs(), 0.0);
    access.restoringState() = false;
    window.scheduleAutoRegenerate();
    access.restoringState() = true;
    // 396 ms pass, well beyond the 180 ms delay, yet the overdue schedule stays in place. Once the
    // restore is over, a single tick runs it.
    EXPECT_EQ (ticksFor (400.0), 0);
    access.restoringState() = false;
    EXPECT_EQ (ticksFor (40.0), 1);
}

TEST_F (MainWindowTransport, RemixTriggerIsConsumedOnceAlsoWithoutATake)
{
    // The fixture starts without a take, so there is nothing to regenerate. The tick must clear
    // the request regardless, or it would still be pending at later ticks.
    Access::regenerateRequested (processor) = true;
    tick();
    EXPECT_FALSE (Access::regenerateRequested (processor).load());
    EXPECT_FALSE (processor.takeRegenerateRequest()) << "consumed by the tick";
}

TEST_F (MainWindowTransport, HostTempoIsTakenOverOnlyAboveATenthOfABeat)
{
    ParameterWrites writes (processor);
    struct Case { bool sync, valid; double host; float bpm; const char* text; bool scheduled; };
    // The difference must exceed 0.1 in either direction: 120.1 against 120.0 changes nothing,
    // 120.2 and 119.8 are taken over. The last two rows show that an invalid host tempo, or Host
    // Sync off, leaves even a 10 BPM difference alone.
    const Case cases[] = {
        { true, true, 120.05, 120.0f, "120.0", false },
        { true, true, 120.1, 120.0f, "120.0", false },
        { true, true, 120.2, 120.2f, "120.2", true },
        { true, true, 119.8, 119.8f, "119.8", true },
        { true, true, 250.0, 250.0f, "250.0", true }, // shown and used as the host reports it
        { true, false, 130.0, 120.0f, "120.0", false },
        { false, true, 130.0, 120.0f, "120.0", false },
    };
    for (bool autoRemix : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.host) + (autoRemix ? " with Auto Remix" : ""));
            // Field, text and schedule are reset for each case; otherwise the tempo taken over in
            // one row would be the starting point for the next.
            access.bpm() = 120.0f;
            access.tempo().setText ("120.0", false);
            access.autoRegenerateAtMs() = 0.0;
            access.autoRemix() = autoRemix;
            access.hasRenderedTake() = true;
            access.hostSyncEnabled() = c.sync;
            Access::hostBpm (processor) = c.host;
            Access::hostBpmValid (processor) = c.valid;
            tick();
            EXPECT_FLOAT_EQ (access.bpm(), c.bpm);
            EXPECT_EQ (access.tempo().getText(), c.text);
            // The tempo is taken over with Auto Remix on or off; only the regeneration depends on
            // it.
            EXPECT_EQ (access.autoRegenerateAtMs() > 0.0, c.scheduled && autoRemix);
        }
    }
    EXPECT_EQ (writes.count, 0) << "following the host writes nothing back";
}

TEST_F (MainWindowTransport, BpmParameterIsRememberedUnderHostSyncAndAppliedOnlyOnItsNextMove)
{
    ParameterWrites writes (processor);
    hostSets (processor, "bpm", 133.0f);
    writes.count = 0;
    tick();
    EXPECT_FLOAT_EQ (access.bpm(), 120.0f) << "Host Sync is on";
    // The parameter is remembered although it is not applied. That is what keeps 133 from looking
    // like a new move when Host Sync is switched off below.
    EXPECT_NEAR (access.lastBpmParameter(), 133.0f, 1e-3f);

    access.hostSyncEnabled() = false;
    tick();
    EXPECT_FLOAT_EQ (access.bpm(), 120.0f) << "switching Host Sync off applies nothing stale";

    hostSets (processor, "bpm", 133.005f);
    writes.count = 0;
    tick();
    EXPECT_FLOAT_EQ (access.bpm(), 120.0f) << "not above 0.01";

    hostSets (processor, "bpm", 140.0f);
    writes.count = 0;
    access.autoRemix() = true;
    access.hasRenderedTake() = true;
    tick();
    EXPECT_NEAR (access.bpm(), 140.0f, 1e-3f);
    EXPECT_EQ (access.tempo().getText(), "140.0");
    EXPECT_GT (access.autoRegenerateAtMs(), 0.0);
    EXPECT_EQ (writes.count, 0) << "the tick only reads the host's parameters";
}

TEST_F (MainWindowTransport, PatternParameterSelectsAStyleInTheListOnly)
{
    auto& box = access.styleBox();
    box.clear (juce::dontSendNotification);
    // Item ids start at 1 because a ComboBox uses 0 for no selection, so pattern 2 selects id 3.
    // Pattern 7 would need id 8, which this list does not have.
    for (int i = 0; i < 3; ++i)
        box.addItem ("Style " + juce::String (i), i + 1);
    box.setSelectedId (1, juce::dontSendNotification);

    hostSets (processor, "pattern", 2.0f);
    tick();
    EXPECT_EQ (access.lastPatternParameter(), 2);
    EXPECT_EQ (box.getSelectedId(), 3);

    box.setSelectedId (1, juce::dontSendNotification);
    tick();
    EXPECT_EQ (box.getSelectedId(), 1) << "an unchanged parameter selects nothing again";

    hostSets (processor, "pattern", 7.0f);
    tick();
    EXPECT_EQ (access.lastPatternParameter(), 7) << "remembered";
    EXPECT_EQ (box.getSelectedId(), 1) << "outside the list: nothing selected";
}

TEST_F (MainWindowTransport, HandOffToTheDawFollowsTheAutomaticHandOffOption)
{
    struct Case { bool automatic, armed, preview; };
    for (const auto& c : { Case { true, true, false }, Case { true, false, true }, Case { false, true, false },
                           Case { false, false, true } })
    {
        SCOPED_TRACE (juce::String (c.automatic ? "automatic" : "manual") + (c.armed ? " armed" : "") + (c.preview ? " playing" : ""));
        processor.setAutoDawHandoff (c.automatic);
        access.hasRenderedTake() = true;
        window.setMidiTrigger (c.armed); // arming: DAW Mode off; disarming: DAW Mode on
        const bool dawBefore = processor.isDawMode();
        // These flags are set after setMidiTrigger because that call changes them itself: it ends
        // the preview and the audition when arming, raises stopRequested and stores the state. Set
        // earlier, they would be lost before the hand-off.
        processor.setPreviewPlaying (c.preview);
        Access::auditionSource (processor) = 1;
        Access::auditionPlayer (processor).previewPlaying = true;
        Access::performance (processor).stopRequested = false;
        window.saves = 0;

        window.handOffToDaw();

        EXPECT_EQ (processor.getAuditionSource(), -1) << "the audition stops in every case";
        EXPECT_FALSE (Access::auditionPlayer (processor).previewPlaying.load());
        // The automatic hand-off turns DAW Mode on, disarms MIDI and stops voices and preview. The
        // manual one ends the source audition and leaves the rest as it was.
        if (c.automatic)
        {
            EXPECT_TRUE (processor.isDawMode());
            EXPECT_FALSE (processor.isMidiEnabled());
            EXPECT_TRUE (Access::performance (processor).stopRequested.load());
            EXPECT_FALSE (processor.isPreviewPlaying());
            EXPECT_FALSE (access.midiTriggerEnabled());
            EXPECT_FALSE (access.midiToggle().getToggleState());
        }
        else
        {
            EXPECT_EQ (processor.isDawMode(), dawBefore);
            EXPECT_EQ (processor.isMidiEnabled(), c.armed);
            EXPECT_FALSE (Access::performance (processor).stopRequested.load());
            EXPECT_EQ (processor.isPreviewPlaying(), c.preview);
            EXPECT_EQ (access.midiTriggerEnabled(), c.armed);
        }
        EXPECT_EQ (access.dawToggle().getToggleState(), processor.isDawMode());
        EXPECT_EQ (access.transportPlaying(), processor.isPreviewPlaying());
        EXPECT_EQ (access.play().getButtonText(), processor.isPreviewPlaying() ? "STOP" : "PLAY");
        EXPECT_EQ (window.saves, 1) << "the state is stored once";
        EXPECT_TRUE (status().startsWith ("120.0 BPM / "));
        // The preview ranks above DAW Mode on the status line, so with both on, as in the manual
        // case that is playing, the line does not name DAW Mode.
        EXPECT_EQ (status().contains ("DAW Mode"), processor.isDawMode() && ! processor.isPreviewPlaying());
    }

    // No processor: nothing happens.
    CountingWindow alone;
    alone.handOffToDaw();
    EXPECT_EQ (alone.saves, 0);
}

TEST_F (MainWindowTransport, DisarmingMidiTriggerSwitchesDawModeOnAndArmingOff)
{
    access.hasRenderedTake() = true;
    processor.setDawMode (true);
    processor.setPreviewPlaying (true);
    Access::auditionSource (processor) = 0;
    Access::auditionPlayer (processor).previewPlaying = true;

    window.setMidiTrigger (true);
    EXPECT_FALSE (processor.isDawMode());
    EXPECT_TRUE (processor.isMidiEnabled());
    EXPECT_FALSE (processor.isPreviewPlaying());
    EXPECT_EQ (processor.getAuditionSource(), -1);
    EXPECT_TRUE (Access::performance (processor).stopRequested.load());
    // The overlay is handed the address of the controls the processor owns, so it depends on the
    // processor staying alive.
    EXPECT_EQ (access.midiMap().performanceBlock, &processor.getPerformanceControls());
    EXPECT_TRUE (access.midiToggle().getToggleState());
    EXPECT_FALSE (access.dawToggle().getToggleState());
    EXPECT_EQ (window.saves, 1);
    EXPECT_EQ (status(), "120.0 BPM / MIDI performance armed / MIDI MAP for keys and input");

    // Arming has already raised the flag. It is cleared so that the check below shows that
    // disarming raises it too.
    Access::performance (processor).stopRequested = false;
    window.setMidiTrigger (false);
    EXPECT_TRUE (processor.isDawMode());
    EXPECT_FALSE (processor.isMidiEnabled());
    EXPECT_TRUE (Access::performance (processor).stopRequested.load()) << "every voice stops";
    EXPECT_TRUE (access.dawToggle().getToggleState());
    EXPECT_EQ (window.saves, 2);
    EXPECT_EQ (status(), "120.0 BPM / DAW Mode / Ostrel silent - PLAY to audition");

    // The tick writes the toggles into the processor and shows its DAW Mode.
    processor.setMidiEnabled (true);
    // These values contradict the window on purpose: its MIDI toggle is off and its Host Sync is
    // on, and the tick must restore both. DAW Mode goes the other way, from the processor to the
    // toggle.
    processor.setHostSync (false);
    processor.setDawMode (false);
    tick();
    EXPECT_FALSE (processor.isMidiEnabled());
    EXPECT_TRUE (processor.isHostSync());
    EXPECT_FALSE (access.dawToggle().getToggleState());
}

TEST_F (MainWindowTransport, PlayTogglesTheTakeStopsMidiVoicesAndGivesWayToThePlayingHost)
{
    window.togglePlayback();
    EXPECT_FALSE (processor.isPreviewPlaying()) << "nothing to play without a take";

    access.hasRenderedTake() = true;
    Access::auditionSource (processor) = 1;
    Access::auditionPlayer (processor).previewPlaying = true;
    window.togglePlayback();
    EXPECT_TRUE (processor.isPreviewPlaying());
    EXPECT_EQ (processor.getAuditionSource(), -1);
    EXPECT_TRUE (access.transportPlaying());
    EXPECT_EQ (access.play().getButtonText(), "STOP");
    window.togglePlayback();
    EXPECT_FALSE (processor.isPreviewPlaying());
    EXPECT_EQ (access.play().getButtonText(), "PLAY");

    // Sounding voices: PLAY stops them (and the take) and nothing else.
    processor.setPreviewPlaying (true);
    // Stands in for two sounding MIDI voices. While the count is above 0, PLAY reads STOP MIDI and
    // a press only stops, so the count goes back to 0 before the host case.
    Access::performance (processor).activeVoices = 2;
    tick();
    EXPECT_EQ (access.play().getButtonText(), "STOP MIDI");
    window.togglePlayback();
    EXPECT_TRUE (Access::performance (processor).stopRequested.load());
    EXPECT_FALSE (processor.isPreviewPlaying());
    Access::performance (processor).activeVoices = 0;

    // The playing host drives a loaded take: PLAY is disabled and says why.
    Access::mainPlayer (processor).hasBuffer = true;
    // The host takes over PLAY only in combination: a loaded buffer, a playing host, Host Sync on,
    // and DAW Mode and MIDI Trigger off.
    Access::hostIsPlaying (processor) = true;
    processor.setDawMode (false);
    tick();
    EXPECT_TRUE (access.hostPlayingShown());
    EXPECT_EQ (access.play().getButtonText(), "HOST PLAYING");
    EXPECT_FALSE (access.play().isEnabled());
    EXPECT_EQ (access.play().getTooltip(), "Transport follows your DAW. Stop the host transport to stop playback.");
    EXPECT_TRUE (window.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey))) << "Space still reaches PLAY";

    // Any of MIDI Trigger, DAW Mode or Host Sync off hands PLAY back.
    processor.setDawMode (true);
    tick();
    EXPECT_FALSE (access.hostPlayingShown());
    EXPECT_TRUE (access.play().isEnabled());
    EXPECT_EQ (access.play().getTooltip(), "Audition the rendered loop through the host audio output.");
}

TEST_F (MainWindowTransport, PlayheadsFollowTheAuditionedRangeOrTheTake)
{
    using waveform::test::RepaintRecorder;
    // Where each source view last asked for its playhead strip: its centre, as a fraction of 1000 px.
    std::array<std::vector<juce::Rectangle<int>>, 2> areas;
    std::array<int, 2> whole {};
    for (int i = 0; i < 2; ++i)
    {
        // At 1000 px wide, a playhead's centre in pixels is its position times 1000.
        access.view (i).setBounds (0, 0, 1000, 100);
        access.view (i).setVisible (true);
        // The component takes ownership of the recorder, while the recorder keeps references to
        // this test's locals. It must be removed at the end, because the fixture's window outlives
        // them.
        access.view (i).setCachedComponentImage (new RepaintRecorder (areas[(size_t) i], whole[(size_t) i]));
    }
    // Reading also clears, so each check sees only the strips requested since the previous one.
    auto strips = [&] (int i)
    {
        std::vector<int> centres;
        for (auto& a : areas[(size_t) i])
            centres.push_back (a.getCentreX());
        areas[(size_t) i].clear();
        return centres;
    };

    // The audition's playhead is relative to the selection: 0.5 of the way from 0.2 to 0.6 is 0.4
    // of the source, so the strip is centred at 400.
    access.selection (1) = { 0.2, 0.6, 1.0f };
    Access::auditionSource (processor) = 1;
    Access::auditionPlayer (processor).playheadPosition = 0.5;
    Access::mainPlayer (processor).playheadPosition = 0.3;
    tick();
    EXPECT_EQ (strips (1), (std::vector<int> { 400 })) << "inside B's range";
    EXPECT_TRUE (strips (0).empty());
    EXPECT_EQ (access.curveEditor().getPlayheadPosition(), -1.0) << "the take's playhead hides while a source plays";

    // -1 means no playhead. One strip must still be repainted at the old place, or the line drawn
    // there would remain.
    Access::auditionPlayer (processor).playheadPosition = -1.0;
    tick();
    EXPECT_EQ (strips (1), (std::vector<int> { 400 })) << "hidden: only where it was";

    Access::auditionSource (processor) = -1;
    tick();
    EXPECT_EQ (access.curveEditor().getPlayheadPosition(), 0.3);
    Access::mainPlayer (processor).playheadPosition = -1.0;
    Access::performance (processor).position = 0.7;
    tick();
    EXPECT_EQ (access.curveEditor().getPlayheadPosition(), 0.7) << "the MIDI performance's position while the take is silent";

    for (int i = 0; i < 2; ++i)
        access.view (i).setCachedComponentImage (nullptr);
}

TEST_F (MainWindowTransport, StateIsStoredOnRealChangesOnlyAndAtAPaceWhileItKeepsChanging)
{
    ParameterWrites writes (processor);
    ticksFor (1000.0);
    EXPECT_EQ (window.saves, 0) << "nothing changed";

    // The setting is part of what is compared to detect a change, so one flip leads to one store,
    // and further ticks add none.
    access.autoRemix() = true;
    tick();
    EXPECT_EQ (window.saves, 1);
    ticksFor (500.0);
    EXPECT_EQ (window.saves, 1);

    // Not while a live render is dirty or pending; on the first tick after.
    access.liveRenderDirty() = true;
    access.autoRemix() = false;
    ticksFor (500.0);
    EXPECT_EQ (window.saves, 1);
    access.liveRenderDirty() = false;
    tick();
    EXPECT_EQ (window.saves, 2);

    // A change on every tick for two seconds (as a host tempo ramp makes once the tempo is part
    // of the stored controls): a few stores a second, the last change stored.
    std::int64_t storedCounter = -1;
    // Records the counter as it was at the latest store, so the test can tell whether the final
    // change was included or only an earlier one.
    window.onSave = [&] { storedCounter = access.panel().takeCounter; };
    window.saves = 0;
    tick(300.0);
    for (double end = now + 2000.0; now < end;)
    {
        ++access.panel().takeCounter;
        Access::hostBpmValid (processor) = true;
        // A step of 0.2 is above the 0.1 threshold, so the window takes over a new tempo on each
        // tick of the ramp.
        Access::hostBpm (processor) = Access::hostBpm (processor).load() + 0.2;
        tick();
    }
    // The loop makes 61 ticks, each with a change. Six to nine stores mean roughly one every 220
    // to 335 ms, and not one per tick.
    EXPECT_GE (window.saves, 6);
    EXPECT_LE (window.saves, 9);
    ticksFor (300.0);
    EXPECT_EQ (storedCounter, access.panel().takeCounter) << "the last change is stored";
    const int afterRamp = window.saves;
    ticksFor (1000.0);
    EXPECT_EQ (window.saves, afterRamp);
    EXPECT_EQ (writes.count, 0);
    window.onSave = nullptr; // the fixture's detach saves once more, after storedCounter is gone
}

TEST_F (MainWindowTransport, AQueuedStateIsTakenBeforeTheTickStores)
{
    // A stored document queued again by a new attach waits for the tick; until then nothing may
    // overwrite it.
    window.leaveMarker = true;
    // Makes the window write its state into the processor. With the marker appended the document
    // cannot be empty, and so the new attach has something to queue.
    processor.captureEditorState();
    ASSERT_FALSE (processor.getMainComponentState().isEmpty());
    processor.setMainComponent (nullptr);
    processor.setMainComponent (&window);
    window.saves = 0;

    processor.captureEditorState();
    EXPECT_EQ (window.saves, 0) << "the queued document is kept";

    tick();
    juce::MemoryBlock left;
    // False means that nothing is queued any more, and from here on a capture may store again.
    EXPECT_FALSE (processor.takePendingEditorState (left)) << "the tick took it";
    processor.captureEditorState();
    EXPECT_EQ (window.saves, 1);
}

TEST_F (MainWindowTransport, ButtonsFollowTheTakeAndTheSources)
{
    tick();
    auto* exportButton = dynamic_cast<juce::Button*> (window.findChildWithID ("export"));
    auto* create = dynamic_cast<juce::Button*> (window.findChildWithID ("create"));
    ASSERT_NE (exportButton, nullptr);
    ASSERT_NE (create, nullptr);
    EXPECT_FALSE (access.play().isEnabled());
    EXPECT_FALSE (exportButton->isEnabled());
    EXPECT_FALSE (create->isEnabled()) << "no source loaded";
    EXPECT_EQ (create->getButtonText(), "NEW TAKE ALL");
    EXPECT_FALSE (access.panel().fillEmptyButton.isEnabled());

    // The caption check below needs this toggle and the take together: they turn NEW TAKE into
    // UPDATE TAKE.
    access.panel().keepChoicesToggle.setToggleState (true, juce::dontSendNotification);
    access.hasRenderedTake() = true;
    tick();
    EXPECT_EQ (create->getButtonText(), "UPDATE TAKE ALL");
    EXPECT_TRUE (access.play().isEnabled());
    // The take flag alone is enough for PLAY, while EXPORT waits for the rendered data.
    EXPECT_FALSE (exportButton->isEnabled()) << "no WAV bytes yet";
}

TEST_F (MainWindowTransport, IdleTicksRepaintNothing)
{
    using waveform::test::RepaintRecorder;
    window.setSize (1080, 870);
    window.setVisible (true);
    // Every control without a place gets one of its own, so that any repaint it asks for is seen.
    int cell = 0;
    for (auto* child : window.getChildren())
        if (child->isVisible() && child->getBounds().isEmpty())
        {
            // A component with empty bounds has no area to repaint, so its requests would go
            // unseen. The cells form a grid eight wide, with a 5 px gap so that neighbours do not
            // overlap: cell 9 lands at x 135, y 60.
            child->setBounds ((cell % 8) * 135, (cell / 8) * 60, 130, 55);
            ++cell;
        }
    access.hasRenderedTake() = true;
    // Lets the changes caused by the new take settle before recording starts.
    ticksFor (200.0);

    std::vector<juce::Rectangle<int>> areas;
    int whole = 0;
    window.setCachedComponentImage (new RepaintRecorder (areas, whole));
    // Attaching the recorder may itself cause entries; they are dropped so that only the idle
    // ticks count.
    areas.clear();
    whole = 0;
    ticksFor (2000.0);
    EXPECT_TRUE (areas.empty()) << areas.size() << " areas, the first " << (areas.empty() ? juce::String() : areas[0].toString());
    EXPECT_EQ (whole, 0);

    // A visible change repaints: the status line when the host starts.
    Access::hostIsPlaying (processor) = true;
    tick();
    EXPECT_FALSE (areas.empty());
    // The recorder refers to the locals above and has to go before they do.
    window.setCachedComponentImage (nullptr);
}
