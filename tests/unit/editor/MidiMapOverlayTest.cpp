/*
 * Tests the pad overlay against a real engine, and at the end against the whole processor. Control
 * passes both ways through a shared control block: the overlay's controls write to it and its pads
 * queue note events, the engine consumes these while processing audio, and refresh copies the
 * resulting state back into the display. Tests therefore have to call refresh before they expect
 * new labels or lights, and process before they expect sound. Much of the file guards one rule: a
 * held pad gets its note-off however the hold ends.
 */
#include "editor/panels/MidiMapOverlay.h"
#include "processor/QuimberAudioProcessor.h"
#include "tests/unit/editor/MidiMapTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using quimber::MidiMapOverlay;
using quimber::PadEvent;
using quimber::test::mapAssetSet;
using quimber::test::ObservedEngine;

namespace
{
// Builds a plain single click at the centre of the target, with the same time and position for the
// event and its mouse-down, so it does not count as a drag.
juce::MouseEvent mouseEvent (juce::Component& target, juce::ModifierKeys mods)
{
    const auto centre = target.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now,
                             centre, now, 1, false);
}

void press (MidiMapOverlay::Pad& pad, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    // The handler is called directly, so the test needs no window on the desktop. Whether the
    // press counts is left to the pad itself.
    pad.mouseDown (mouseEvent (pad, mods));
}

void release (MidiMapOverlay::Pad& pad)
{
    pad.mouseUp (mouseEvent (pad, {}));
}

bool sameEvent (const PadEvent& a, const PadEvent& b)
{
    return a.note == b.note && a.velocity == b.velocity && a.noteOn == b.noteOn;
}

::testing::AssertionResult queued (std::vector<PadEvent> actual, std::vector<PadEvent> expected)
{
    auto text = [] (const std::vector<PadEvent>& events) {
        juce::String s;
        for (const auto& e : events)
            s << (e.noteOn ? "on " : "off ") << e.note << "/" << e.velocity << "  ";
        return s.toStdString();
    };
    // Order matters as well as content. The size is compared first, and the loop stops at the
    // first difference, so neither list is read past its end.
    bool same = actual.size() == expected.size();
    for (size_t i = 0; same && i < actual.size(); ++i)
        same = sameEvent (actual[i], expected[i]);
    if (same)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "queued: " << text (actual) << " expected: " << text (expected);
}

struct MidiMapFixture : ::testing::Test
{
    ObservedEngine engine;
    quimber::MidiPerformance::AssetSet set = mapAssetSet (40);
    // Declared after the engine so that it is destroyed first: the overlay keeps a plain pointer
    // to the engine and may still queue note-offs while it is being destroyed.
    std::unique_ptr<MidiMapOverlay> overlay = std::make_unique<MidiMapOverlay>();

    void SetUp() override
    {
        engine.prepare (quimber::test::mapRate);
        // Must be set before the refresh below, because refresh does nothing without a control
        // block.
        overlay->performanceBlock = &engine;
        overlay->setBounds (0, 0, 1080, 870);
        overlay->setVisible (true);
        overlay->refresh (set, true, false);
    }

    MidiMapOverlay::Pad& pad (int i) { return overlay->pads[(size_t) i]; }
    juce::String label (int i) { return pad (i).getButtonText(); }
};
} // namespace

TEST_F (MidiMapFixture, RefreshShowsTheControlBlockAndTheTake)
{
    engine.performanceBase = 48;
    engine.performanceChannel = 5;
    engine.sliceGate = true;
    overlay->refresh (set, true, false);

    EXPECT_EQ (overlay->baseSlider.getValue(), 48.0);
    // Item ids are the channel plus one, since id 0 means "nothing selected" in a ComboBox.
    // Channel 5 is therefore id 6, and channel 0 is id 1.
    EXPECT_EQ (overlay->channelBox.getSelectedId(), 6);
    EXPECT_EQ (overlay->channelBox.getText(), "Channel 5");
    EXPECT_TRUE (overlay->sliceGateButton.getToggleState());
    EXPECT_TRUE (overlay->armed);
    EXPECT_EQ (overlay->armButton.getButtonText(), "ARMED");
    EXPECT_TRUE (overlay->armButton.getToggleState());
    EXPECT_EQ (label (0), "48 / CURRENT");
    EXPECT_EQ (label (1), "24 / V1");
    EXPECT_EQ (label (10), "49 / #1 A");
    EXPECT_EQ (label (11), "50 / #2 B");
    // Pad 41 is the last slice pad, 32 notes above the base: 48 + 32 = 80.
    EXPECT_EQ (overlay->padNotes[41], 80);
    EXPECT_EQ (overlay->slicesHeader, "SLICES / page 1 of 2 / 40 events");
    EXPECT_FALSE (overlay->prevPageButton.isEnabled());
    EXPECT_TRUE (overlay->nextPageButton.isEnabled());
    EXPECT_EQ (overlay->statusText, "No MIDI received yet - check track input and monitoring. / voices 0");

    // None of these wrote anything back: the block keeps what it had.
    EXPECT_EQ (engine.performanceBase.load(), 48);
    EXPECT_EQ (engine.performanceChannel.load(), 5);
    EXPECT_FALSE (engine.stopRequested.load());
}

TEST_F (MidiMapFixture, ASecondPageOfThirtyThreeEventsAndAPageBeyondTheLast)
{
    set = mapAssetSet (33);
    engine.performancePage = 9; // stored for a longer take
    overlay->refresh (set, true, false);

    // The 33 events end on page 1, so the stored 9 becomes 1 in the block too. Otherwise the
    // engine would go on looking for slices on a page the overlay does not show.
    EXPECT_EQ (engine.performancePage.load(), 1) << "clamped and written back";
    EXPECT_EQ (overlay->maxPage, 1);
    EXPECT_EQ (overlay->slicesHeader, "SLICES / page 2 of 2 / 33 events");
    EXPECT_EQ (label (10), "61 / #33 A");
    EXPECT_TRUE (pad (10).isEnabled());
    for (int i = 11; i < MidiMapOverlay::padCount; ++i)
    {
        EXPECT_EQ (label (i).fromFirstOccurrenceOf (" / ", false, false), "EMPTY") << i;
        EXPECT_FALSE (pad (i).isEnabled()) << i;
    }
    EXPECT_TRUE (overlay->prevPageButton.isEnabled());
    EXPECT_FALSE (overlay->nextPageButton.isEnabled());

    // The page buttons write the block only; the next refresh shows the page.
    overlay->nextPageButton.onClick();
    EXPECT_EQ (engine.performancePage.load(), 1) << "no page past the last";
    overlay->prevPageButton.onClick();
    EXPECT_EQ (engine.performancePage.load(), 0);
    // The block is already on page 0, but the label still belongs to page 1 until refresh runs.
    EXPECT_EQ (label (10), "61 / #33 A");
    overlay->prevPageButton.onClick();
    EXPECT_EQ (engine.performancePage.load(), 0);
    overlay->refresh (set, true, false);
    EXPECT_EQ (label (10), "61 / #1 A");

    // A take without audible events: one page, every slice pad empty and off.
    overlay->refresh (mapAssetSet (0), true, false);
    EXPECT_EQ (overlay->slicesHeader, "SLICES / page 1 of 1 / 0 events");
    EXPECT_FALSE (pad (10).isEnabled());
}

TEST_F (MidiMapFixture, DawModeDisarmsThePadsAndArmAsksTheOwner)
{
    std::vector<bool> asked;
    overlay->onArm = [&] (bool wanted) { asked.push_back (wanted); };

    // The second argument asks for armed pads, but DAW Mode in the third overrides it, and the
    // pads go off together, STOP included.
    overlay->refresh (set, true, true);
    EXPECT_FALSE (overlay->armed);
    EXPECT_EQ (overlay->armButton.getButtonText(), "ARM MIDI");
    EXPECT_TRUE (overlay->statusText.startsWith ("DAW Mode blocks MIDI. ARM MIDI explicitly enables playing.  No MIDI"));
    for (int i = 0; i < MidiMapOverlay::padCount; ++i)
        EXPECT_FALSE (pad (i).isEnabled()) << i;

    overlay->armButton.onClick();
    // A click only asks through onArm, with the opposite of the state shown. The owner's answer
    // comes in with the next refresh, which is why the second click asks for false.
    overlay->refresh (set, true, false);
    overlay->armButton.onClick();
    EXPECT_EQ (asked, (std::vector<bool> { true, false }));
    EXPECT_TRUE (pad (9).isEnabled());
}

TEST_F (MidiMapFixture, WithoutAControlBlockNothingIsWrittenAndRefreshDoesNothing)
{
    overlay->performanceBlock = nullptr;
    // The arguments differ from those in SetUp in the take, the arming and the mode, so a refresh
    // that did run would change the values checked next.
    overlay->refresh (mapAssetSet (3), false, true);
    EXPECT_TRUE (overlay->armed) << "refresh did nothing";
    EXPECT_EQ (label (0), "60 / CURRENT");

    // Each callback has to cope with a null block. The engine itself is still alive, so a write
    // that reached it by another way would show in the checks at the end.
    overlay->baseSlider.setValue (70.0, juce::sendNotificationSync);
    overlay->channelBox.setSelectedId (3, juce::sendNotificationSync);
    overlay->sliceGateButton.setToggleState (true, juce::dontSendNotification);
    overlay->sliceGateButton.onClick();
    overlay->panicButton.onClick();
    overlay->nextPageButton.onClick();

    press (pad (0));
    EXPECT_TRUE (pad (0).held) << "pads still track held";
    release (pad (0));
    EXPECT_FALSE (pad (0).held);

    EXPECT_EQ (engine.performanceBase.load(), 60);
    EXPECT_EQ (engine.performanceChannel.load(), 0);
    EXPECT_FALSE (engine.sliceGate.load());
    EXPECT_FALSE (engine.stopRequested.load());
    EXPECT_TRUE (engine.drainPadQueue().empty());
}

TEST_F (MidiMapFixture, ControlsWriteTheBlock)
{
    overlay->baseSlider.setValue (72.0, juce::sendNotificationSync);
    EXPECT_EQ (engine.performanceBase.load(), 72);
    overlay->channelBox.setSelectedId (17, juce::sendNotificationSync);
    EXPECT_EQ (engine.performanceChannel.load(), 16);
    overlay->channelBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (engine.performanceChannel.load(), 0);

    // The state is set silently and the handler called by hand, in the order a real click uses:
    // the button toggles first, then onClick reads the new state.
    overlay->sliceGateButton.setToggleState (true, juce::dontSendNotification);
    overlay->sliceGateButton.onClick();
    EXPECT_TRUE (engine.sliceGate.load());
    // Changing the gate asks for a stop. The exchange also clears the flag, so the check after
    // PANIC cannot pass on this earlier request.
    EXPECT_TRUE (engine.stopRequested.exchange (false));

    overlay->panicButton.onClick();
    EXPECT_TRUE (engine.stopRequested.load());
}

TEST_F (MidiMapFixture, PressAndReleaseQueueTheNoteOnAndOff)
{
    press (pad (10));
    EXPECT_TRUE (pad (10).held);
    release (pad (10));
    EXPECT_FALSE (pad (10).held);
    press (pad (3));
    release (pad (3));
    // At base 60, pad 10 sends note 61 and pad 3 sends 60 - 24 + 2 = 38. Draining also empties the
    // queue, so the next check sees only later events.
    EXPECT_TRUE (queued (engine.drainPadQueue(), { { 61, 127, true }, { 61, 127, false }, { 38, 127, true }, { 38, 127, false } }));

    // Only an enabled pad and the left button play.
    press (pad (0), juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (pad (0).held);
    overlay->refresh (set, false, false); // not armed: every pad off
    press (pad (0));
    release (pad (0));
    EXPECT_TRUE (engine.drainPadQueue().empty());
}

// Each of these sends the held pad's note-off, with the note its note-on used, before anything else.
TEST_F (MidiMapFixture, AHeldPadIsReleasedFirstByEveryWayOut)
{
    // The flag stays tells whether the overlay is still visible after the action; closing and
    // hiding take it away, while changing a control does not.
    struct Case
    {
        const char* name;
        std::function<void (MidiMapOverlay&)> act;
        bool stays;
    } cases[] = {
        { "Escape", [] (MidiMapOverlay& o) { EXPECT_TRUE (o.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))); }, false },
        { "Return", [] (MidiMapOverlay& o) { EXPECT_TRUE (o.keyPressed (juce::KeyPress (juce::KeyPress::returnKey))); }, false },
        { "CLOSE", [] (MidiMapOverlay& o) { o.closeButton.onClick(); }, false },
        { "hidden by the owner", [] (MidiMapOverlay& o) { o.setVisible (false); }, false },
        { "PANIC", [] (MidiMapOverlay& o) { o.panicButton.onClick(); }, true },
        { "base note", [] (MidiMapOverlay& o) { o.baseSlider.setValue (62.0, juce::sendNotificationSync); }, true },
        { "channel", [] (MidiMapOverlay& o) { o.channelBox.setSelectedId (4, juce::sendNotificationSync); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Earlier cases may have hidden the overlay, moved the base note or asked for a stop, so
        // the state is restored before each one.
        engine.performanceBase = 60;
        engine.stopRequested = false;
        overlay->setVisible (true);
        overlay->refresh (set, true, false);

        press (pad (0));
        press (pad (12));
        c.act (*overlay);
        // The note-offs must carry the notes of the press. In the base note case the base is
        // already 62, where pads 0 and 12 would be 62 and 65, yet 60 and 63 have to be released or
        // they would hang.
        EXPECT_TRUE (queued (engine.drainPadQueue(),
                             { { 60, 127, true }, { 63, 127, true }, { 60, 127, false }, { 63, 127, false } }));
        EXPECT_FALSE (pad (0).held);
        EXPECT_EQ (overlay->isVisible(), c.stays);

        release (pad (0)); // the mouse comes up later: nothing more goes out
        EXPECT_TRUE (engine.drainPadQueue().empty());
    }
    // Id 4 stands for channel 3. The channel case runs last and the loop does not reset the
    // channel, so its value is still here.
    EXPECT_EQ (engine.performanceChannel.load(), 3);
}

TEST_F (MidiMapFixture, OtherKeysAreLeftToTheWindow)
{
    // Returning false tells JUCE that the key was not used, so it can be offered to other
    // handlers.
    EXPECT_FALSE (overlay->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_FALSE (overlay->keyPressed (juce::KeyPress ('f')));
    EXPECT_TRUE (overlay->isVisible());
}

TEST_F (MidiMapFixture, DestroyingTheOverlayWithAHeldPadSendsItsNoteOff)
{
    press (pad (5));
    // The engine outlives the overlay here, so the note-off can be read from its queue afterwards.
    overlay.reset();
    EXPECT_TRUE (queued (engine.drainPadQueue(), { { 48, 127, true }, { 48, 127, false } }));

    // A pad on its own sends its note-off when it goes while held.
    std::vector<bool> sent;
    {
        // The callback writes to a vector declared outside this scope, so the vector is still
        // alive when the pad's destructor calls it.
        MidiMapOverlay::Pad loose;
        loose.onPad = [&] (bool down) { sent.push_back (down); };
        press (loose);
    }
    EXPECT_EQ (sent, (std::vector<bool> { true, false }));
}

TEST_F (MidiMapFixture, AFullQueueStopsEveryVoiceInsteadOfPlaying)
{
    // One voice is started by ordinary MIDI, without the pad queue, so that there is something
    // sounding for the later stop to end.
    engine.install (set);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);
    juce::AudioBuffer<float> out (2, 64);
    engine.process (out, midi, true, 1.0f);
    ASSERT_EQ (engine.activeVoices.load(), 1);

    // Nothing processes audio in this loop, so the queue is not emptied: 31 presses and releases
    // leave 62 events in it.
    for (int i = 0; i < 31; ++i)
    {
        press (pad (10));
        release (pad (10));
    }
    press (pad (11)); // the 63rd event fills the queue
    EXPECT_FALSE (engine.flushPadQueue.load());
    // A note-off that was simply dropped would leave its note hanging. Stopping the voices and
    // discarding the queue makes the lost event harmless.
    release (pad (11)); // no room: flush and stop instead
    EXPECT_TRUE (engine.flushPadQueue.load());
    EXPECT_TRUE (engine.stopRequested.load());

    // One block carries out both requests: the waiting note-ons are thrown away instead of played,
    // and the flush flag is cleared so that later presses are not discarded.
    engine.process (out, {}, true, 1.0f);
    EXPECT_EQ (engine.activeVoices.load(), 0);
    EXPECT_EQ (engine.padQueue.getNumReady(), 0);
    EXPECT_FALSE (engine.flushPadQueue.load());
}

TEST_F (MidiMapFixture, TheLastPlayedPadIsLitWhileVoicesSound)
{
    engine.install (set);
    press (pad (2));
    juce::AudioBuffer<float> out (2, 64);
    // The press only queued note 37. This block starts the voice and records the note, and the
    // refresh after it lights the pad from what the engine reports.
    engine.process (out, {}, true, 1.0f);
    overlay->refresh (set, true, false);

    for (int i = 0; i < MidiMapOverlay::padCount; ++i)
        EXPECT_EQ (pad (i).getToggleState(), i == 2) << i;
    EXPECT_EQ (overlay->statusText, "IN 37 / ch 1 / vel 127 / Playing / voices 1");

    engine.stopRequested = true;
    engine.process (out, {}, true, 1.0f);
    overlay->refresh (set, true, false);
    // Note 37 is still the last one played, but no voice sounds after the stop, so the light goes
    // out.
    EXPECT_FALSE (pad (2).getToggleState());
}

//==============================================================================
namespace
{
// The window reaches the processor's engine and MIDI Trigger through these two.
quimber::MidiMapOverlay::ControlBlock& controlsOf (QuimberAudioProcessor& p) { return p.getPerformanceControls(); }
void setMidiTrigger (QuimberAudioProcessor& p, bool armed) { p.switchMidiTrigger (armed); }

// The largest absolute sample of the channel, so a result of exactly 0 means the whole block is
// silent.
float peak (const juce::AudioBuffer<float>& b, int channel) { return b.getMagnitude (channel, 0, b.getNumSamples()); }
} // namespace

TEST (MidiMapInProcessor, PadsSoundThroughTheProcessorOnlyWhileArmed)
{
    constexpr int block = 480;
    QuimberAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, quimber::test::mapRate, block);
    processor.prepareToPlay (quimber::test::mapRate, block);
    const auto set = mapAssetSet (40);
    processor.installPerformanceAssets (set);

    // Declared after the processor, whose controls it points to, so it is destroyed before them.
    MidiMapOverlay overlay;
    overlay.setBounds (0, 0, 1080, 870);
    overlay.performanceBlock = &controlsOf (processor);

    // The MIDI buffer is empty each time, so whatever sounds was started through the pads.
    auto run = [&] {
        juce::AudioBuffer<float> out (2, block);
        juce::MidiBuffer midi;
        processor.processBlock (out, midi);
        return out;
    };

    // Disarmed: the pads are off, and a note that still arrives is blocked.
    setMidiTrigger (processor, false);
    overlay.refresh (set, false, true);
    press (overlay.pads[0]);
    EXPECT_FALSE (overlay.pads[0].held);

    setMidiTrigger (processor, true);
    overlay.refresh (set, true, false);

    // CURRENT: the take's loop (0.1 left, 0.05 right) after the 2 ms attack; it fades on release.
    press (overlay.pads[0]);
    // This first block takes in the attack and is not measured; the next one must be at the steady
    // level.
    run();
    auto out = run();
    EXPECT_NEAR (out.getSample (0, block - 1), 0.1f, 1e-4f);
    EXPECT_NEAR (out.getSample (1, block - 1), 0.05f, 1e-4f);
    overlay.refresh (set, true, false);
    EXPECT_EQ (overlay.statusText, "IN 60 / ch 1 / vel 127 / Playing / voices 1");
    EXPECT_TRUE (overlay.pads[0].getToggleState());

    release (overlay.pads[0]);
    // The fade falls in this block, so the one after it must be exactly silent, not just quiet.
    run();
    out = run();
    EXPECT_EQ (peak (out, 0), 0.0f);

    // Slice pad 5 of the first page: its own level, one-shot.
    press (overlay.pads[15]);
    out = run();
    EXPECT_NEAR (out.getSample (0, 200), 0.006f, 1e-5f);
    release (overlay.pads[15]);

    // The channel filter applies to the pads as to the keys: they go out on the filter's channel.
    overlay.channelBox.setSelectedId (11, juce::sendNotificationSync);
    run();
    press (overlay.pads[1]);
    out = run();
    // The last sample of the first block is late enough for the attack to be over, so no extra
    // block is needed here.
    EXPECT_NEAR (out.getSample (0, block - 1), 0.2f, 1e-4f);
    overlay.refresh (set, true, false);
    EXPECT_EQ (overlay.statusText, "IN 36 / ch 10 / vel 127 / Playing / voices 1");

    // Disarming while the pad is held: the processor goes silent.
    setMidiTrigger (processor, false);
    out = run();
    EXPECT_EQ (peak (out, 0), 0.0f);
    // The disarm went to the processor alone, so the overlay still holds this pad. It is let go
    // before the processor releases its resources.
    release (overlay.pads[1]);
    processor.releaseResources();
}
