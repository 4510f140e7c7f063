/*
 * Checks the main window as a whole: the starting state and colours of its controls, how clicks,
 * keys and panel callbacks reach their handlers, and what closing it does to work it has started.
 * Controls are found by component ID, private state is reached through
 * FullMainComponentTestAccess. Clicks are posted and take effect once messages are pumped, while
 * callbacks invoked directly need no pumping. Tests that attach a processor declare it before the
 * window, so it outlives the window and can still be examined after closing.
 */
#include "FullMainComponentTestAccess.h"
#include "editor/main/FullMainComponent.h"
#include "tests/unit/common/SanitizerBuild.h"
#include "platform/Fonts.h"
#include "processor/QuimberAudioProcessor.h"
#include "tests/unit/common/ProcessorTestAccess.h"
#include "tests/unit/common/MessagePump.h"
#include "tests/unit/common/PerformanceTestData.h"
#include "tests/unit/common/TestAudio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <malloc.h>

namespace
{
// Compares children, not the root, and goes down into each child before moving to the next
// sibling. Controls nested inside panels and overlays are therefore found too; nullptr means no
// such ID.
juce::Component* findById (juce::Component& root, const juce::String& id)
{
    for (auto* c : root.getChildren())
    {
        if (c->getComponentID() == id)
            return c;
        if (auto* found = findById (*c, id))
            return found;
    }
    return nullptr;
}

// On a missing button the ASSERT returns from this helper only, and the test continues with its
// own checks.
void click (juce::Component& root, const juce::String& id)
{
    auto* button = dynamic_cast<juce::Button*> (findById (root, id));
    ASSERT_NE (button, nullptr) << id;
    button->triggerClick();
    quimber::test::pumpMessages (20); // triggerClick is asynchronous
}

// A take long enough that its live render is still running when the window goes.
std::shared_ptr<quimber::RenderedTake> longTake()
{
    constexpr double rate = 48000.0;
    // 12 seconds at 48 kHz, 576,000 frames.
    constexpr int frames = 48000 * 12;
    std::vector<quimber::Event> events;
    // Steps of 12,000 frames are 0.25 s, half a beat at 120 BPM. The last step, i = 47, lies at
    // 564,000 and 6,000 more still end inside the 576,000 frames.
    for (int i = 0; i < 48; ++i)
        events.push_back (quimber::test::performanceEvent (i + 1, i * 12000, 6000, i % 2, 0.3f, -0.3f));
    auto arrangement = quimber::test::performanceArrangement (rate, frames, 3u, std::move (events));
    arrangement->bpm = 120.0;
    auto take = std::make_shared<quimber::RenderedTake>();
    take->arrangement = *arrangement;
    // A sawtooth with a period of 200 frames: i % 200 = 0 gives -0.2, 100 gives 0, and 199 gives
    // 0.198.
    take->wav = quimber::test::makeWav (quimber::test::makeAudio (2, frames, [] (int, int i) { return 0.2f * (float) ((i % 200) - 100) / 100.0f; }), rate);
    take->rate = rate;
    take->seed = 3u;
    return take;
}
} // namespace

TEST (FullMainComponent, EveryNamedControlExistsWithItsStartingState)
{
    FullMainComponent window;
    window.setSize (1080, 870);

    // "any" leaves the enabled state unchecked for that control; visibility is checked for every
    // row.
    enum State { on, off, any };
    struct Case { const char* id; State enabled; bool visible; };
    const Case cases[] = {
        { "load-a", on, true }, { "load-b", on, true }, { "normalize-a", any, true }, { "normalize-b", any, true },
        { "tempo-label", off, true }, // Host Sync is on: the host gives the tempo
        { "tempo", any, true }, { "create", any, true }, { "play", any, true },
        { "export", any, true }, { "help", on, true }, { "menu", on, true }, { "pattern-preset", on, true },
        { "auto-remix", on, true }, { "host-sync", on, true }, { "midi-trigger", on, true }, { "daw-mode", on, true },
        { "main-status", on, true }, { "auto-groove", on, true }, { "auto-spread", on, true }, { "auto-fills", on, true },
        { "auto-swing", on, true }, { "knob-0", on, true }, { "knob-1", on, true }, { "knob-2", any, true },
        // The advanced knobs wait for Advanced; the layout shows CURVES.
        { "knob-3", on, false }, { "knob-4", on, false }, { "knob-5", on, false }, { "knob-6", on, false },
        { "knob-7", on, false }, { "knob-8", on, false }, { "knob-9", on, true }, { "label-groove", on, true },
        { "label-spread", on, true }, { "label-fills", on, true }, { "label-swing", on, true },
        { "full-view-0", any, true }, { "full-view-1", any, true }, { "source-play-0", any, true },
        { "source-play-1", any, true }, { "waveform-0", on, true }, { "waveform-1", on, true }, { "waveform-2", on, true },
        { "midi-map-open", on, true }, { "create-selected", off, true }, { "drag-audio", off, true },
        { "drag-midi", off, true }, { "automatic-rhythm", on, false }, { "groove-curves", on, true },
        { "export-choice", on, false }, { "midi-map", on, false }, { "help-overlay", on, false },
    };

    // The trace puts the ID into a failure message, since the checks below sit on the same lines
    // for every row.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* component = findById (window, c.id);
        ASSERT_NE (component, nullptr);
        if (c.enabled != any)
        {
            // JUCE reports a component as enabled only if its parents are too, so "on" also covers
            // the panel around the control.
            EXPECT_EQ (component->isEnabled(), c.enabled == on);
        }
        // Reads the component's own flag, not whether it is on screen, which is why this works
        // though the window is never put on a desktop.
        EXPECT_EQ (component->isVisible(), c.visible);
    }

    // These IDs are also the components' names.
    for (auto id : { "load-a", "load-b", "normalize-a", "normalize-b", "create", "play", "export", "help", "menu", "host-sync",
                     "midi-trigger", "auto-remix", "pattern-preset", "tempo", "auto-groove", "auto-spread", "auto-fills",
                     "main-status", "tempo-label" })
        EXPECT_EQ (findById (window, id)->getName(), id);

    auto* status = dynamic_cast<juce::Label*> (findById (window, "main-status"));
    ASSERT_NE (status, nullptr);
    EXPECT_EQ (status->getText(), "Load one or two sources, choose a rhythm, then CREATE");
    EXPECT_EQ (dynamic_cast<juce::Button*> (findById (window, "create-selected"))->getButtonText(), "NEW TAKE SELECTED");
}

TEST (FullMainComponent, ThemePassColoursEverythingButTheHelpOverlay)
{
    FullMainComponent window;
    // The two colours expected from the theme pass: text for labels and captions, accent for ticks
    // and arrows.
    const juce::Colour text (0xfff4f5f6), accent (0xfff8701c);

    auto* status = dynamic_cast<juce::Label*> (findById (window, "main-status"));
    ASSERT_NE (status, nullptr);
    EXPECT_EQ (status->findColour (juce::Label::textColourId), text);
    // The expected name goes through resolveFontFace() as well, so the check does not depend on
    // Segoe UI being installed.
    EXPECT_EQ (status->getFont().getTypefaceName(), juce::Font (resolveFontFace ("Segoe UI"), 10.0f, 0).getTypefaceName());

    auto* hostSync = dynamic_cast<juce::ToggleButton*> (findById (window, "host-sync"));
    EXPECT_EQ (hostSync->findColour (juce::ToggleButton::textColourId), text);
    EXPECT_EQ (hostSync->findColour (juce::ToggleButton::tickColourId), accent);

    // Children of the panels are reached too.
    for (auto id : { "seed-lock", "export-audio", "midi-map-arm", "drag-audio" })
    {
        auto* c = findById (window, id);
        ASSERT_NE (c, nullptr) << id;
        // Toggle buttons are checked by their tick colour, the others by the text colour of a text
        // button.
        const int colourId = dynamic_cast<juce::ToggleButton*> (c) != nullptr ? (int) juce::ToggleButton::tickColourId
                                                                               : (int) juce::TextButton::textColourOnId;
        // isColourSpecified() is true only for a colour set on the component itself. findColour()
        // would fall back to the look-and-feel and could not tell whether the pass had reached
        // this child.
        EXPECT_TRUE (c->isColourSpecified (colourId)) << id;
    }
    auto* box = findById (window, "pattern-preset");
    EXPECT_EQ (box->findColour (juce::ComboBox::arrowColourId), accent);

    // The help overlay keeps its own plain look, and the two knob captions added after the pass
    // keep the look-and-feel's colour.
    EXPECT_FALSE (findById (window, "help-close")->isColourSpecified (juce::TextButton::textColourOnId));
    EXPECT_EQ (findById (window, "help-tab-0")->findColour (juce::TextButton::textColourOffId), juce::Colour (0xffa0a0a6));
    for (auto id : { "label-groove", "label-spread" })
        EXPECT_FALSE (findById (window, id)->isColourSpecified (juce::Label::textColourId)) << id;
    // The counterpart to the loop above: this caption was there when the pass ran and so has a
    // colour of its own.
    EXPECT_TRUE (findById (window, "label-fills")->isColourSpecified (juce::Label::textColourId));
}

TEST (FullMainComponent, ControlsAndPanelCallbacksReachTheirHandlers)
{
    QuimberAudioProcessor processor;
    FullMainComponent window;
    // Attached before the first click, because the DAW mode and preview checks below look at the
    // processor. The steps of this test build on each other, so their order counts.
    window.attachProcessor (&processor);
    window.setSize (1080, 870);
    FullMainComponentTestAccess access { window };

    click (window, "auto-remix");
    EXPECT_TRUE (access.autoRegenerateOnChange());
    click (window, "host-sync");
    EXPECT_FALSE (access.hostSyncEnabled());

    // Gives the DAW mode click a running preview to stop.
    processor.setPreviewPlaying (true);
    click (window, "daw-mode");
    EXPECT_TRUE (processor.isDawMode());
    EXPECT_FALSE (processor.isPreviewPlaying());

    // MIDI Trigger: arming from the toggle shows the map; the map's ARM disarms.
    click (window, "midi-trigger");
    EXPECT_TRUE (access.midiTriggerEnabled());
    EXPECT_TRUE (access.midiMap().isVisible());
    // Invokes the callback the map's own button uses. The window's flag and the toggle in the main
    // view both have to follow.
    access.midiMap().onArm (false);
    EXPECT_FALSE (access.midiTriggerEnabled());
    EXPECT_FALSE (dynamic_cast<juce::Button*> (findById (window, "midi-trigger"))->getToggleState());
    // Hidden again, so that the next check shows the button opening the map and not a leftover
    // from arming.
    access.midiMap().setVisible (false);
    click (window, "midi-map-open");
    EXPECT_TRUE (access.midiMap().isVisible());

    // CURVES toggles the lower panel; Advanced turning on hides it again.
    click (window, "groove-curves");
    EXPECT_TRUE (access.curvesPanelShown());
    // Set without notification and reported by hand on the next line, so the handler runs once and
    // at once.
    access.panel().advancedToggle.setToggleState (true, juce::dontSendNotification);
    access.panel().onAdvancedChanged();
    EXPECT_FALSE (access.curvesPanelShown());

    // "?" opens the help at its first tab.
    click (window, "help");
    EXPECT_TRUE (findById (window, "help-overlay")->isVisible());

    // EXPORT opens the chooser only with a rendered take.
    click (window, "export");
    EXPECT_FALSE (findById (window, "export-choice")->isVisible());
    access.setRenderedTake (true);
    // 64 zero bytes are no valid WAV, but enough here: the test opens the chooser and exports
    // nothing.
    access.setRenderedWav (juce::MemoryBlock (64, true));
    // JUCE ignores a triggered click on a disabled button, so this tick has to come before the
    // second click on EXPORT.
    window.timerCallback(); // the timer enables EXPORT once there is a take
    click (window, "export");
    EXPECT_TRUE (findById (window, "export-choice")->isVisible());
    EXPECT_FALSE (findById (window, "export-midi")->isEnabled()) << "no current take with an arrangement";

    // A drag handle's start hands its file to the host: the processor no longer deletes it.
    auto folder = QuimberAudioProcessor::temporaryFolder();
    ASSERT_TRUE (folder.createDirectory());
    auto file = folder.getChildFile ("Ostrel_shell_test.wav");
    ASSERT_TRUE (file.replaceWithText ("x"));
    processor.registerTemporaryFile (file);
    // Exactly one entry beforehand, so an empty list afterwards means that this very file was
    // handed over.
    ASSERT_EQ (processor.getTemporaryFiles().size(), 1u);
    access.audioHandle().file = file;
    access.audioHandle().onDragStarting();
    EXPECT_TRUE (processor.getTemporaryFiles().empty());
    // After the hand-over the processor no longer cleans this file up, so the test does.
    file.deleteFile();

    access.audioHandle().onDragFailed();
    EXPECT_EQ (dynamic_cast<juce::Label*> (findById (window, "main-status"))->getText(), "Could not start drag - use EXPORT");
}

TEST (FullMainComponent, KeysGoToAShownOverlayFirst)
{
    FullMainComponent window;
    window.setSize (1080, 870);
    FullMainComponentTestAccess access { window };
    access.setRenderedTake (true);

    access.midiMap().setVisible (true);
    // The overlay's answer is returned as it is: false does not make the window try the key itself
    // while the map is shown.
    EXPECT_FALSE (window.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey))) << "the map decides: not its key";
    EXPECT_TRUE (window.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (access.midiMap().isVisible()) << "Escape went to the map";

    EXPECT_FALSE (window.keyPressed (juce::KeyPress ('q'))) << "nothing uses it with no overlay";
}

TEST (FullMainComponent, AttachCachesTheHostParametersWithoutApplyingThem)
{
    QuimberAudioProcessor processor;
    processor.setParameterFromEditor ("pattern", 7.0f);
    processor.setParameterFromEditor ("bpm", 133.0f);

    FullMainComponent window;
    FullMainComponentTestAccess access { window };
    // -1 marks that no host value has been cached yet, so it cannot be confused with pattern 0.
    EXPECT_EQ (access.lastPatternParameter(), -1);
    window.attachProcessor (&processor);
    EXPECT_EQ (access.lastPatternParameter(), 7);
    EXPECT_NEAR (access.lastBpmParameter(), 133.0f, 1e-3f);

    // A graph is a valid AudioProcessor of another type, which attachProcessor() has to accept
    // without reading parameters from it. It is declared before the second window so that it
    // outlives it.
    juce::AudioProcessorGraph other; // not ours: attaching keeps the defaults
    FullMainComponent second;
    FullMainComponentTestAccess secondAccess { second };
    second.attachProcessor (&other);
    EXPECT_EQ (secondAccess.lastPatternParameter(), -1);
}

TEST (FullMainComponent, ConstructionAndDestructionLeaveNoWindowBehind)
{
    if (OSTREL_SANITIZER_RUNTIME)
    {
        GTEST_SKIP() << "the sanitizer's allocator bypasses the heap figures (LeakSanitizer covers leaks there)";
    }
    QuimberAudioProcessor processor;
    // Bytes in use in the main malloc arena, so only differences between two readings mean
    // anything. The cast to a signed type lets a difference go below zero.
    auto heap = [] { return (std::int64_t) mallinfo2().uordblks; };

    for (bool attach : { false, true })
    {
        SCOPED_TRACE (attach ? "with a processor" : "without a processor");
        auto open = [&] { auto w = std::make_unique<FullMainComponent>(); if (attach) w->attachProcessor (&processor); w->setSize (1080, 870); return w; };

        for (int i = 0; i < 3; ++i) // the framework's caches fill once
            open().reset();
        // Messages posted during construction and closing hold memory until delivered; pumping
        // first keeps them out of the base figure.
        quimber::test::pumpMessages (20);

        const auto closed = heap();
        auto held = open();
        // The cost of one open window, taken while it is held. It is the yardstick for the growth
        // limit below.
        const auto windowBytes = heap() - closed;
        held.reset();

        const auto before = heap();
        for (int i = 0; i < 20; ++i)
        {
            open().reset();
            quimber::test::pumpMessages (2);
        }
        quimber::test::pumpMessages (20);
        // Averaged over 20 windows, so a single late cache fill weighs little while a leak in
        // every window shows in full.
        const auto growthPerWindow = (heap() - before) / 20;
        // Guards the measurement itself: if the heap figure did not see the window, the limit
        // below would be meaningless.
        EXPECT_GT (windowBytes, 100000);
        // The limit follows the window's size: a window of 300,000 bytes may leave less than
        // 30,000 behind.
        EXPECT_LT (growthPerWindow, windowBytes / 10) << "a window of " << windowBytes << " bytes left " << growthPerWindow << " behind";
    }
}

TEST (FullMainComponent, ClosingStopsASourceAudition)
{
    QuimberAudioProcessor processor;
    {
        FullMainComponent window;
        window.attachProcessor (&processor);
        // Player flag and source index are set directly, so an audition appears to run without
        // audio or a loaded source. Closing has to reset both.
        ProcessorTestAccess::auditionPlayer (processor).previewPlaying = true;
        ProcessorTestAccess::auditionSource (processor) = 1;
        ASSERT_EQ (processor.getAuditionSource(), 1);
    }
    EXPECT_FALSE (ProcessorTestAccess::auditionPlayer (processor).previewPlaying.load());
    EXPECT_EQ (processor.getAuditionSource(), -1);
}

TEST (FullMainComponent, ClosingWhileALiveRenderRunsJoinsTheWorkerPromptly)
{
    QuimberAudioProcessor processor;
    auto take = longTake();
    // The three rounds close with a delay of 0, 5 and 10 ms; only the middle one has a processor
    // attached.
    for (int round = 0; round < 3; ++round)
    {
        auto window = std::make_unique<FullMainComponent>();
        window->attachProcessor (round == 1 ? &processor : nullptr);
        FullMainComponentTestAccess access { *window };

        LiveRenderJob job;
        job.take = take;
        // A flat curve, 0.5 from start to end.
        job.curves.curves[(size_t) quimber::Curve::accentType].points = { { 0.0, 0.5 }, { 1.0, 0.5 } };
        job.deviceRate = 44100.0;
        // A positive result means the job was accepted. The job is moved, but the take is a shared
        // pointer and stays usable for the next round.
        ASSERT_GT (access.worker().submit (std::move (job)), 0);
        ASSERT_TRUE (access.worker().isBusy());
        juce::Thread::sleep (round * 5); // before, at and after the render's start

        const auto start = std::chrono::steady_clock::now();
        // Blocks until the worker thread has ended, which is what the clock measures.
        window.reset();
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        EXPECT_LT (seconds, 60.0) << "closing waits for one render at most, never for ever";
    }
}

TEST (FullMainComponent, CallbacksHeldPastTheWindowDoNothing)
{
    std::function<void()> fileRequest;
    {
        FullMainComponent window;
        FullMainComponentTestAccess access { window };
        // Copied out of the view, so the function object outlives the view and the window it
        // refers to.
        fileRequest = access.view (0).onFileRequested;
    }
    // Nothing to compare afterwards: the call must simply return without touching the destroyed
    // window.
    fileRequest(); // guarded: the window is gone

    // The timer is stopped with the window: no tick arrives afterwards.
    auto window = std::make_unique<FullMainComponent>();
    EXPECT_TRUE (window->isTimerRunning());
    // 33 ms, about 30 ticks a second.
    EXPECT_EQ (window->getTimerInterval(), 33);
    window.reset();
    quimber::test::pumpMessages (100);
}

TEST (FullMainComponent, ClosingEndsAnOpenTempoDialogWithoutApplyingIt)
{
    if (! quimber::test::haveDisplay())
        GTEST_SKIP() << "needs a display";

    // -1 means the callback has not run, 1 would be OK, and 0 is a dialog ended without a choice.
    int result = -1;
    // Becomes null when the dialog is deleted, so the test can watch for that without owning it.
    juce::Component::SafePointer<juce::AlertWindow> dialog;
    {
        FullMainComponent window;
        FullMainComponentTestAccess access { window };
        auto* alert = new juce::AlertWindow ("Set BPM", "", juce::MessageBoxIconType::NoIcon);
        alert->addButton ("OK", 1);
        alert->setLookAndFeel (&window.getLookAndFeel());
        dialog = alert;
        // The last argument lets JUCE delete the dialog once it is dismissed, so the test must not
        // delete it as well.
        alert->enterModalState (true, juce::ModalCallbackFunction::create ([&result] (int r) { result = r; }), true);
        // Makes the window treat this dialog as the one its own tempo control opened, so that
        // closing finds it.
        access.setBpmDialog (alert);
        quimber::test::pumpMessages (50);
        ASSERT_TRUE (alert->isCurrentlyModal());
    }
    // Dismissal and deletion finish through the message loop, after the window's scope has ended,
    // hence the wait.
    EXPECT_TRUE (quimber::test::pumpUntil ([&] { return dialog == nullptr; }, 2000)) << "the dialog was deleted";
    EXPECT_EQ (result, 0);
}
