/*
 * Checks the plug-in's main window from outside: each test builds the window, acts on it through
 * its controls, menu command ids or key presses, then compares the knobs, engine settings, host
 * parameters and overlays that should have followed. Private state is reached through an access
 * struct that hands out references, so a test can both prepare and read it, while other components
 * are looked up in the component tree by their ids. Part of the window's work arrives by timer or
 * posted message, so tests pump the message loop where a result depends on it. Changes sent with
 * synchronous notification can be checked at once. Tests that need real keyboard focus or real
 * menu windows skip themselves without a display.
 */
#include "editor/main/FullMainComponent.h"
#include "editor/main/KnobTable.h"
#include "editor/main/MainMenus.h"
#include "processor/QuimberAudioProcessor.h"
#include "tests/unit/common/DesktopTestSupport.h"
#include "tests/unit/common/FakeFileChoosers.h"
#include "tests/unit/common/MessagePump.h"
#include "tests/unit/common/ProcessorTestAccess.h"
#include "tests/unit/common/RecordingSystemServices.h"
#include "tests/unit/common/TestAudio.h"
#include "tests/unit/common/WorkflowTestTakes.h"
#include "views/ModernAlert.h"

#include <gtest/gtest.h>

#include <cmath>

// Reaches the window's private state for the checks below.
struct MainWindowControlsTestAccess
{
    // Held by reference, so the access object must not be used once its window is destroyed.
    FullMainComponent& w;

    // Dereferenced without a check: the window must already own its engine. The tests rely on that
    // straight after construction, with or without a processor attached.
    RemixAudioProcessor& engine() { return *w.engine; }
    quimber::EventCurves& eventCurves() { return w.eventCurves; }
    int& midiKey() { return w.midiKey; }
    float& uiScale() { return w.uiScale; }
    // Time of the next automatic regeneration on the clock of Time::getMillisecondCounterHiRes; 0
    // means that none is scheduled. Tests set it back to 0 before an action to see whether that
    // action schedules one.
    double& autoRegenerateAtMs() { return w.autoRegenerateAtMs; }
    bool& autoRegenerateOnChange() { return w.autoRegenerateOnChange; }
    bool& hasRenderedTake() { return w.hasRenderedTake; }
    bool& hostSyncEnabled() { return w.hostSyncEnabled; }
    bool& midiTriggerEnabled() { return w.midiTriggerEnabled; }
    bool& restoringState() { return w.restoringState; }
    float& bpm() { return w.bpm; }
    quimber::WorkflowPanel& panel() { return w.workflowPanel; }
    quimber::HelpOverlay& help() { return w.helpOverlay; }
    quimber::MidiMapOverlay& midiMap() { return w.midiMapOverlay; }
    quimber::ExportChoiceOverlay& exportOverlay() { return w.exportChoiceOverlay; }
    juce::MemoryBlock& renderedWav() { return w.renderedWav; }
    void showMidiMap() { w.showMidiMap(); }
    void openExportChooser() { w.openExportChooser(); }
    juce::ComboBox& styleBox() { return w.styleBox; }
    juce::Slider& knob (int index) { return *w.knob (index); }
    juce::Label& caption (int index)
    {
        // Listed in knob order, so caption (3) belongs to knob (3). The index is not checked and
        // must stay within 0 to 9; a new knob needs its label added at the same position.
        juce::Label* captions[] = { &w.sliceShapeLabel, &w.spreadLabel, &w.fillsLabel, &w.timingMinLabel, &w.timingMaxLabel,
                                    &w.silenceLabel, &w.sensitivityLabel, &w.varietyALabel, &w.varietyBLabel, &w.swingLabel };
        return *captions[index];
    }
    // The window's control values as last stored: Slice Shape, Spread, Fills (fraction), Timing min
    // and max, Silence, Sensitivity (fraction).
    std::array<float, 7> controlValues() const
    {
        // The order matters to callers: the controlValue column of the knob test indexes this
        // array, and the sensitivity test reads element 6.
        return { w.sliceShapeValue, w.spreadValue, w.fillsValue, w.timingMinValue, w.timingMaxValue, w.silenceValue,
                 w.sensitivityValue };
    }
};

namespace
{
using quimber::test::pumpMessages;

// Searches depth first and returns the first match, testing a child before its own children. The
// root itself is not tested. The result is null when no descendant has the id.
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

template <typename T>
T& get (juce::Component& root, const juce::String& id)
{
    // A dynamic_cast of null gives null, so an absent id and a component of another type end in
    // the same exception. GoogleTest reports it as a failure of the running test, which spares
    // callers a null check.
    auto* c = dynamic_cast<T*> (findById (root, id));
    if (c == nullptr)
        throw std::runtime_error (("no component " + id).toStdString());
    return *c;
}

void click (juce::Component& root, const juce::String& id)
{
    // Takes the button's own click path instead of calling a handler, so a disabled button would
    // ignore it.
    get<juce::Button> (root, id).triggerClick();
    pumpMessages (20); // triggerClick is asynchronous
}

juce::String statusText (juce::Component& window) { return get<juce::Label> (window, "main-status").getText(); }

// Counts what the host would hear: every parameter change and gesture the processor reports.
struct HostParameterCounter : juce::AudioProcessorListener
{
    // Counting starts here: changes made before construction are not seen. Declare the counter
    // after its processor, so that it is destroyed first and can still unregister itself.
    explicit HostParameterCounter (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostParameterCounter() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    // Pure virtual in the listener, so it has to be defined; these notices are not counted.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    int changes = 0, gestures = 0;
};

// What a host window holds: the editor, with the window inside it (for the interface size).
struct HostEditor : juce::AudioProcessorEditor
{
    // Adding the window as a child does not pass ownership. Tests declare the editor after the
    // window, so the editor goes first. The starting size is the one the window asks for at 100 %.
    HostEditor (juce::AudioProcessor& p, FullMainComponent& window) : juce::AudioProcessorEditor (p)
    {
        addAndMakeVisible (window);
        setSize (1080, 870);
    }
};

// A source file the engine can load: a few decaying bursts.
juce::File writeSource (const juce::File& folder)
{
    const auto audio = quimber::test::makeAudio (2, 44100, [] (int, int i)
    {
        // The envelope restarts every 11025 samples, a quarter of a second at 44.1 kHz, and falls
        // to about 37 % after 700 samples (16 ms). Each burst has thus faded to almost nothing
        // before the next begins, which gives distinct onsets. The channel argument is ignored, so
        // the channels are equal.
        return 0.8f * std::sin (0.07f * (float) i) * std::exp (-(float) (i % 11025) / 700.0f);
    });
    const auto bytes = quimber::test::makeWav (audio, 44100.0, 16);
    auto file = folder.getChildFile ("source.wav");
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

// Builds an event for calling a component's mouse handlers directly, with no real pointer.
// Position and press position are the same, and so are the two times, so it reads as a click
// without a drag; the click count is 2, as for a double-click.
juce::MouseEvent mouseOn (juce::Component& c, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const juce::Point<float> p { 5.0f, 5.0f };
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                             now, p, now, 2, false);
}
} // namespace

TEST (MainWindowControls, KnobsCarryTheirRangesDefaultsTextsAndLook)
{
    // One table row describes one knob: row i is checked against the component "knob-i", the
    // window's knob i and caption i, so the rows must stay in knob order.
    FullMainComponent window;
    MainWindowControlsTestAccess access { window };
    pumpMessages (20);

    struct Case
    {
        // The value column serves twice, as the starting value and as the value a double-click
        // returns to. An empty captionId is compared as well: the captions of the linear knobs are
        // expected to have no id.
        const char* name; double min, max, interval, value; const char* shown; bool rotary; const char* captionId;
        const char* caption; float captionHeight; bool tooltip;
    };
    const Case cases[] = {
        { "Slice Shape", 0, 100, 1, 35, "35%", true, "label-groove", "SLICE SHAPE", 18.0f, true },
        { "Spread", 0, 100, 1, 12, "12 ms", true, "label-spread", "SPREAD", 18.0f, true },
        { "Fills", 0, 100, 1, 40, "40%", true, "label-fills", "FILLS", 18.0f, true }, // from the timer's first tick
        { "Timing min", -20, 0, 0.2, -0.8, "-0.8 ms", false, "", "Timing min", 11.0f, true },
        { "Timing max", 0, 20, 0.2, 0.8, "0.8 ms", false, "", "Timing max", 11.0f, true },
        { "Silence", 0, 100, 1, 0, "0%", false, "", "Silence", 11.0f, true },
        { "Sensitivity", 0, 100, 1, 50, "50%", false, "", "Sensitivity", 11.0f, true },
        { "Variety A", 1, 10, 1, 3, "3", false, "", "Variety A", 11.0f, true },
        { "Variety B", 1, 10, 1, 3, "3", false, "", "Variety B", 11.0f, true },
        { "Swing", 0, 100, 1, 0, "0%", true, "label-swing", "SWING", 18.0f, true },
    };
    for (int i = 0; i < 10; ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.name);
        auto& knob = get<juce::Slider> (window, "knob-" + juce::String (i));
        // Comparing addresses proves that the id and the index lead to the same slider, so tests
        // may use either.
        EXPECT_EQ (&knob, &access.knob (i));
        EXPECT_EQ (knob.getName(), c.name);
        EXPECT_EQ (knob.getTitle(), c.name);
        EXPECT_DOUBLE_EQ (knob.getMinimum(), c.min);
        EXPECT_DOUBLE_EQ (knob.getMaximum(), c.max);
        EXPECT_DOUBLE_EQ (knob.getInterval(), c.interval);
        // Compared with a tolerance because a slider snaps to its interval in floating point: -0.8
        // is reached as -20 + 96 * 0.2, which need not equal the literal exactly.
        EXPECT_NEAR (knob.getValue(), c.value, 1e-9);
        EXPECT_EQ (knob.getTextFromValue (knob.getValue()), c.shown);
        EXPECT_TRUE (knob.isDoubleClickReturnEnabled());
        EXPECT_NEAR (knob.getDoubleClickReturnValue(), c.value, 1e-9);
        EXPECT_TRUE (knob.isTextBoxEditable());
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::TextBoxRight);
        EXPECT_EQ (knob.getTooltip().isNotEmpty(), c.tooltip);
        if (c.rotary)
        {
            EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
            const auto rotary = knob.getRotaryParameters();
            // The angles are 1.25 pi and 2.75 pi, measured clockwise from the top: a 270 degree
            // sweep from lower left over the top to lower right.
            EXPECT_NEAR (rotary.startAngleRadians, 3.926991f, 1e-5f);
            EXPECT_NEAR (rotary.endAngleRadians, 8.63938f, 1e-5f);
            // With this set, a drag past one end stays there and does not jump to the other.
            EXPECT_TRUE (rotary.stopAtEnd);
            EXPECT_EQ (knob.getTextBoxWidth(), 49);
            EXPECT_EQ (knob.getTextBoxHeight(), 20);
        }
        else
        {
            EXPECT_EQ (knob.getSliderStyle(), juce::Slider::LinearHorizontal);
            EXPECT_EQ (knob.getTextBoxWidth(), 62);
            EXPECT_EQ (knob.getTextBoxHeight(), 22);
        }
        EXPECT_EQ (knob.findColour (juce::Slider::textBoxTextColourId), juce::Colour (0xfff4f5f6));
        EXPECT_EQ (knob.findColour (juce::Slider::textBoxBackgroundColourId), juce::Colour (0xff0b0b0c));
        EXPECT_EQ (knob.findColour (juce::Slider::textBoxOutlineColourId), juce::Colour (0xff303034));
        // Knob 9, Swing, is left out: this test expects no particular highlight colour of it.
        if (i < 9)
        {
            EXPECT_EQ (knob.findColour (juce::Slider::textBoxHighlightColourId), juce::Colour (0xff00d23c).withAlpha (0.3f));
        }

        auto& caption = access.caption (i);
        EXPECT_EQ (caption.getText(), c.caption);
        EXPECT_EQ (caption.getComponentID(), c.captionId);
        EXPECT_FLOAT_EQ (caption.getFont().getHeight(), c.captionHeight);
        // The rotary flag also decides the caption's look: bold and left-aligned beside a rotary
        // knob, plain and centred for a linear one.
        EXPECT_EQ (caption.getFont().isBold(), c.rotary);
        EXPECT_EQ (caption.getJustificationType(), c.rotary ? juce::Justification::centredLeft : juce::Justification::centred);
    }
}

TEST (MainWindowControls, ButtonsTogglesAndFieldsCarryTheirTextsTooltipsAndColours)
{
    FullMainComponent window;
    MainWindowControlsTestAccess access { window };

    // A null text or tooltip means that the column is not checked, while an empty string is an
    // expectation: the MIDI MAP button must have no tooltip.
    struct Case { const char* id; const char* text; const char* tooltip; };
    // CREATE takes its text from the transport from the first tick on.
    const Case cases[] = {
        { "load-a", "Load A", "Click to import an audio file for Sample A" },
        { "load-b", "Load B", "Click to import an audio file for Sample B" },
        { "normalize-a", "Normalize", "Normalize Source A for rendering. Your audio file stays intact." },
        { "normalize-b", "Normalize", "Normalize Source B for rendering. Your audio file stays intact." },
        { "tempo-label", "BPM", nullptr },
        { "create", nullptr, "Generate a new take. With Keep choices enabled, re-render the current random seed for controlled edits." },
        { "play", "PLAY", "Play/Stop audio playback" },
        { "export", "EXPORT", "Choose Audio or MIDI, then a file name and location." },
        { "help", "?", "Help: guide, controls, recipes, about & legal." },
        { "menu", "SET", "Help, controls, workflow, about, interface size and support information." },
        { "create-selected", "NEW TAKE SELECTED",
          "Generate new sounds in the selected regions of the original take. Other original regions stay fixed." },
        { "midi-map-open", "MIDI MAP", "" },
        { "drag-audio", "AUDIO", "Drag to an existing audio track or empty arrange space. The waveform also drags audio." },
        { "drag-midi", "MIDI",
          "Drag rhythm and velocity to an existing instrument/MIDI track or empty arrange space. MIDI contains no audio." },
        { "auto-groove", "Auto", nullptr }, // tooltips follow the style (see below)
        { "auto-spread", "Auto", nullptr },
        { "auto-fills", "Auto", nullptr },
        { "auto-swing", "Auto", nullptr },
        { "automatic-rhythm", "Use selected style", nullptr },
        { "full-view-0", "Full", "Show the full sample. Keep the remix range. Shortcut: Home." },
        { "full-view-1", "Full", "Show the full sample. Keep the remix range. Shortcut: Home." },
        { "source-play-0", "Play", "Loop this source selection through the host. P starts/stops the focused source." },
        { "source-play-1", "Play", "Loop this source selection through the host. P starts/stops the focused source." },
        { "groove-curves", nullptr,
          "Edit Accent / Velocity, Timing and Density on the current rendered take. Hear changes as you drag." },
        { "auto-remix", "Auto Remix", "Automatically regenerate remix when parameters change" },
        { "host-sync", "Host Sync", "Sync loop playback with DAW transport (Play/Stop/BPM)" },
        { "midi-trigger", "MIDI Trigger",
          "Arm keyboard performance. Explicitly enables MIDI from DAW Mode; Host Sync supplies tempo only. MIDI MAP shows keys and input." },
        { "daw-mode", "DAW Mode",
          "Keep Ostrel silent while the exported audio plays in your DAW. Host tempo sync stays active. PLAY explicitly auditions; "
          "uncheck to resume automatic Host/MIDI playback." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // The lookup throws unless the component is a button, so this also checks the type: even
        // "tempo-label" has to be one.
        auto& button = get<juce::Button> (window, c.id);
        if (c.text != nullptr)
        {
            EXPECT_EQ (button.getButtonText(), c.text);
        }
        if (c.tooltip != nullptr)
        {
            EXPECT_EQ (button.getTooltip(), c.tooltip);
        }
    }
    // The two Full buttons share text and tooltip; the title is what tells them apart for a screen
    // reader.
    EXPECT_EQ (get<juce::Button> (window, "full-view-1").getTitle(), "Show full Source B");

    // The Auto buttons start with the generic tooltip until the style's own replaces it.
    for (auto id : { "auto-groove", "auto-spread", "auto-fills" })
        EXPECT_TRUE (get<juce::Button> (window, id).getTooltip() == "Auto: Set optimal values for this control"
                     || get<juce::Button> (window, id).getTooltip().contains (" for ")) << id;

    // Toggles: starting states and the disabled tick.
    EXPECT_FALSE (get<juce::Button> (window, "auto-remix").getToggleState());
    // Host Sync starts on, and the read-only tempo field further down depends on it.
    EXPECT_TRUE (get<juce::Button> (window, "host-sync").getToggleState());
    EXPECT_FALSE (get<juce::Button> (window, "midi-trigger").getToggleState());
    for (auto id : { "auto-remix", "host-sync", "midi-trigger" })
        EXPECT_EQ (findById (window, id)->findColour (juce::ToggleButton::tickDisabledColourId), juce::Colour (0xff808080)) << id;

    // CREATE keeps its dark text on the primary fill after the theme pass.
    auto& create = get<juce::TextButton> (window, "create");
    EXPECT_EQ (create.findColour (juce::TextButton::textColourOffId), juce::Colour (0xff211006));
    // An absent property reads as an empty var, which converts to false, so the check also fails
    // if the property was not set at all.
    EXPECT_TRUE ((bool) create.getProperties()["primary"]);
    EXPECT_TRUE ((bool) findById (window, "create-selected")->getProperties()["primary"]);

    auto& tempo = get<juce::TextEditor> (window, "tempo");
    EXPECT_EQ (tempo.getText(), "120.0");
    EXPECT_FALSE (tempo.isMultiLine());
    EXPECT_FLOAT_EQ (tempo.getFont().getHeight(), 14.0f);
    EXPECT_EQ (tempo.getJustificationType(), juce::Justification::centred);
    // A new window starts under Host Sync, whose look the field wears (MainWindowSources checks it).
    EXPECT_TRUE (tempo.isReadOnly());
    EXPECT_EQ (tempo.findColour (juce::TextEditor::textColourId), juce::Colour (0xff808080).withAlpha (0.6f));
    EXPECT_EQ (tempo.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff101011).darker (0.4f));

    auto& box = access.styleBox();
    // Item ids start at 1 because a ComboBox keeps 0 for "nothing selected". The engine counts its
    // patterns from 0, so an id is the engine index plus one.
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_EQ (box.getText(), "Four on the Floor");
    EXPECT_EQ (box.getTooltip(), "Select the rhythmic pattern style for remix generation");
    // Counts the selectable items, those in sub-menus included; headings and separators do not
    // count.
    EXPECT_EQ (box.getNumItems(), 89);
    EXPECT_EQ (box.findColour (juce::ComboBox::textColourId), juce::Colour (0xfff4f5f6));

    EXPECT_FLOAT_EQ (get<juce::Label> (window, "main-status").getFont().getHeight(), 14.0f);
    EXPECT_EQ (get<juce::Label> (window, "main-status").getJustificationType(), juce::Justification::centred);
}

TEST (MainWindowControls, OpeningTheWindowWritesNoHostParameterAndPushesTheKnobDefaults)
{
    QuimberAudioProcessor processor;
    // Set before the window exists and different from the first style, so a window that wrote its
    // own starting style to the host would show up both in the value and in the counter.
    processor.setParameterFromEditor ("pattern", 5.0f); // the host's choice, unlike the first style
    // Registered after the line above, so that write is not counted.
    HostParameterCounter host (processor);

    FullMainComponent window;
    window.attachProcessor (&processor);
    MainWindowControlsTestAccess access { window };
    // Without pumping, the engine could still hold its own defaults here, since part of the set-up
    // arrives as messages.
    pumpMessages (150); // the knobs' notifications and a few timer ticks

    EXPECT_EQ (host.changes, 0);
    EXPECT_EQ (host.gestures, 0);
    EXPECT_EQ (processor.getParameterValue ("pattern"), 5.0f);

    // The engine has the first style and, through the knobs' own notifications, the window's defaults
    // in place of its own.
    const auto& settings = access.engine().getSettings();
    // The engine and the host differ at this point: the engine is on style 0 while the host's
    // parameter stays at 5. Opening a window must not settle that by writing to the host.
    EXPECT_EQ (access.engine().getPatternIndex(), 0);
    EXPECT_FLOAT_EQ (settings.shape, 35.0f);
    EXPECT_FLOAT_EQ (settings.spread, 12.0f);
    // The knob shows percent and the engine holds a fraction, so 40 on the knob is 0.4 here.
    EXPECT_FLOAT_EQ (settings.fills, 0.4f);
    EXPECT_FLOAT_EQ (settings.timingMinMs, -0.8f);
    EXPECT_FLOAT_EQ (settings.timingMaxMs, 0.8f);
    EXPECT_EQ (settings.varietyA, 3);
    EXPECT_EQ (settings.varietyB, 3);
    EXPECT_EQ (access.panel().pattern, juce::String (access.engine().getPattern (0).roles));
}

TEST (MainWindowControls, KnobChangesReachTheEngineAndScheduleAutoRemix)
{
    FullMainComponent window;
    MainWindowControlsTestAccess access { window };
    pumpMessages (20);
    // Read again after each knob move below, so this has to be a live reference to the engine's
    // settings; a copy would keep the old numbers.
    const auto& settings = access.engine().getSettings();

    struct Case
    {
        // engineFollows reads the live settings when it is called. controlValue is an index into
        // controlValues(), with -1 for the two Variety knobs, which have no entry there. The rows
        // build on each other: the Spread row expects the 60 that the Slice Shape row left behind,
        // so reordering them breaks the checks.
        int knob; double value; std::function<bool()> engineFollows; int controlValue; float stored;
    };
    const Case cases[] = {
        { quimber::sliceShapeKnob, 60, [&] { return settings.shape == 60.0f && settings.spread == 12.0f; }, 0, 60.0f },
        { quimber::spreadKnob, 30, [&] { return settings.shape == 60.0f && settings.spread == 30.0f; }, 1, 30.0f },
        { quimber::fillsKnob, 25, [&] { return std::abs (settings.fills - 0.25f) < 1e-6f; }, 2, 0.25f },
        { quimber::timingMinKnob, -5, [&] { return settings.timingMinMs == -5.0f && std::abs (settings.timingMaxMs - 0.8f) < 1e-6f; }, 3, -5.0f },
        { quimber::timingMaxKnob, 7.4, [&] { return std::abs (settings.timingMaxMs - 7.4f) < 1e-5f && settings.timingMinMs == -5.0f; }, 4, 7.4f },
        { quimber::silenceKnob, 20, [&] { return std::abs (settings.silenceProbability - 0.2f) < 1e-6f; }, 5, 20.0f },
        { quimber::varietyAKnob, 7, [&] { return settings.varietyA == 7 && settings.varietyB == 3; }, -1, 0.0f },
        { quimber::varietyBKnob, 9, [&] { return settings.varietyA == 7 && settings.varietyB == 9; }, -1, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (access.knob (c.knob).getName());
        // Auto Remix alone, a take alone, and a restore in progress schedule nothing; both together do.
        struct Condition { bool autoRemix, take, restoring, schedules; };
        for (auto condition : { Condition { true, false, false, false }, Condition { false, true, false, false },
                                Condition { true, true, true, false }, Condition { true, true, false, true } })
        {
            access.autoRegenerateOnChange() = condition.autoRemix;
            access.hasRenderedTake() = condition.take;
            access.restoringState() = condition.restoring;
            // Cleared for each condition, otherwise a time left by an earlier one would pass for a
            // new schedule.
            access.autoRegenerateAtMs() = 0.0;
            // A slider notifies only when its value changes. Moving silently to the minimum first
            // makes the next line a real change in all four rounds; a row's value must therefore
            // differ from the knob's minimum.
            access.knob (c.knob).setValue (access.knob (c.knob).getMinimum(), juce::dontSendNotification);
            // Synchronous notification runs the handler before the call returns, so the schedule
            // can be read without pumping, and no timer tick can use it up in between.
            access.knob (c.knob).setValue (c.value, juce::sendNotificationSync);
            EXPECT_EQ (access.autoRegenerateAtMs() > 0.0, condition.schedules);
        }
        access.restoringState() = false;
        // Checked once after the four rounds, whose last one ran outside a restore.
        EXPECT_TRUE (c.engineFollows());
        if (c.controlValue >= 0)
        {
            EXPECT_NEAR (access.controlValues()[(size_t) c.controlValue], c.stored, 1e-5f);
        }
    }

    // Swing has its own handler.
    access.autoRegenerateOnChange() = true;
    access.hasRenderedTake() = true;
    access.autoRegenerateAtMs() = 0.0;
    // The handler reads the clock somewhere between this reading and the one in the upper bound,
    // so its time plus 180 ms must lie between the two. With readings of 1000.0 and 1000.3, a
    // schedule at 1180.2 fits.
    const auto before = juce::Time::getMillisecondCounterHiRes();
    access.knob (quimber::swingKnob).setValue (30.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (access.engine().getSwing(), 30.0f);
    EXPECT_GE (access.autoRegenerateAtMs(), before + 180.0);
    EXPECT_LE (access.autoRegenerateAtMs(), juce::Time::getMillisecondCounterHiRes() + 180.0);
    access.restoringState() = true;
    access.autoRegenerateAtMs() = 0.0;
    // During a restore the engine still has to take the new value; just the scheduling is held
    // back.
    access.knob (quimber::swingKnob).setValue (40.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (access.engine().getSwing(), 40.0f);
    EXPECT_EQ (access.autoRegenerateAtMs(), 0.0) << "no schedule while a state is restored";
    access.restoringState() = false;
}

TEST (MainWindowControls, SensitivityRedetectsOnlyLoadedSources)
{
    // Used for its unique path: the test makes a folder there instead of a file.
    juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE (folder.createDirectory());
    FullMainComponent window;
    MainWindowControlsTestAccess access { window };
    pumpMessages (20);
    // Loads slot 0, Source A, and leaves slot 1 empty so that the two can be compared.
    ASSERT_TRUE (access.engine().loadSource (writeSource (folder), 0));

    // The knob's 70 percent becomes 0.7 in the engine, for the loaded source alone; Source B keeps
    // the starting 0.5.
    access.knob (quimber::sensitivityKnob).setValue (70.0, juce::sendNotificationSync);
    EXPECT_NEAR (access.engine().getSettings().sensitivity[0], 0.7f, 1e-6f);
    EXPECT_NEAR (access.engine().getSettings().sensitivity[1], 0.5f, 1e-6f) << "source B is not loaded";
    EXPECT_NEAR (access.controlValues()[6], 0.7f, 1e-6f);
    // TemporaryFile can delete a file or an empty folder at its path, but not a folder with a file
    // in it, so the folder is emptied and removed here.
    folder.deleteRecursively();
}

TEST (MainWindowControls, DoubleClickOrAltClickReturnsAKnobToItsResetValue)
{
    FullMainComponent window;
    MainWindowControlsTestAccess access { window };
    pumpMessages (20);
    for (int i = 0; i < quimber::numKnobs; ++i)
    {
        auto& knob = access.knob (i);
        SCOPED_TRACE (knob.getName());
        // The maximum differs from the reset value of every knob, so the return has a visible
        // distance to cover.
        knob.setValue (knob.getMaximum(), juce::sendNotificationSync);
        // The slider's handler is called directly, so the test needs no display.
        knob.mouseDoubleClick (mouseOn (knob));
        // Compares with the knob table itself, which ties the order of its rows to the window's
        // knob numbers.
        EXPECT_NEAR (knob.getValue(), quimber::knobTable()[(size_t) i].initial, 1e-9);
    }

    auto& timingMin = access.knob (quimber::timingMinKnob);
    timingMin.setValue (-12.0, juce::sendNotificationSync);
    // JUCE sliders treat a press with the Alt modifier as a reset to the double-click value, so a
    // plain mouseDown is enough here.
    timingMin.mouseDown (mouseOn (timingMin, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier)));
    EXPECT_NEAR (timingMin.getValue(), -0.8, 1e-9);
    // The reset has to notify like any other change; otherwise the knob would show -0.8 while the
    // engine stayed at -12.
    EXPECT_NEAR (access.engine().getSettings().timingMinMs, -0.8f, 1e-6f);
}

TEST (MainWindowControls, AutoButtonsSetTheStyleDefaults)
{
    FullMainComponent window;
    MainWindowControlsTestAccess access { window };
    pumpMessages (20);
    // Asked for while the first style is selected; the expected values below belong to that style.
    const auto defaults = window.getStyleDefaults();

    struct Case { const char* id; int knob; double expected; };
    for (auto c : { Case { "auto-groove", quimber::sliceShapeKnob, defaults.shape }, Case { "auto-spread", quimber::spreadKnob, defaults.spread },
                    Case { "auto-fills", quimber::fillsKnob, defaults.fills }, Case { "auto-swing", quimber::swingKnob, defaults.swing } })
    {
        SCOPED_TRACE (c.id);
        // Moves the knob away first, so that arriving at the style's value is the button's doing.
        access.knob (c.knob).setValue (77.0, juce::sendNotificationSync);
        click (window, c.id);
        EXPECT_DOUBLE_EQ (access.knob (c.knob).getValue(), c.expected);
    }
    EXPECT_FLOAT_EQ (access.engine().getSettings().shape, (float) defaults.shape) << "the knob's handler followed";

    // An exact rhythm keeps its Fills.
    access.panel().customPattern = true;
    access.knob (quimber::fillsKnob).setValue (77.0, juce::sendNotificationSync);
    click (window, "auto-fills");
    // With a custom pattern the Auto button must leave the knob alone, so it stays on the 77 set
    // just before.
    EXPECT_DOUBLE_EQ (access.knob (quimber::fillsKnob).getValue(), 77.0);
}

TEST (MainWindowControls, EveryStyleItemReachesTheEngineTheHostAndThePanel)
{
    QuimberAudioProcessor processor;
    FullMainComponent window;
    window.attachProcessor (&processor);
    MainWindowControlsTestAccess access { window };
    pumpMessages (20);
    auto& box = access.styleBox();

    // Runs downwards because the box already stands on item 1: selecting the current item is no
    // change and would notify nobody. From 89 down, each step is a real change, the last one to
    // item 1 included.
    for (int id = 89; id >= 1; --id)
    {
        SCOPED_TRACE (id);
        // Set in every round, so the check at the end of the round shows that choosing this style
        // cleared it.
        access.panel().customPattern = true;
        box.setSelectedId (id, juce::sendNotificationSync);
        EXPECT_EQ (access.engine().getPatternIndex(), id - 1);
        EXPECT_EQ (processor.getParameterValue ("pattern"), (float) (id - 1));
        // The item's text has to match the engine's name for the index id - 1, so a style inserted
        // in one list but not in the other is noticed from that point on.
        EXPECT_EQ (box.getText(), juce::String (access.engine().getPattern (id - 1).name));
        EXPECT_EQ (access.panel().pattern, juce::String (access.engine().getPattern (id - 1).roles));
        EXPECT_FALSE (access.panel().customPattern);
    }

    // "Minimal" (TECHNO): engine index 41, host "pattern" 41. A host already there hears nothing.
    processor.setParameterFromEditor ("pattern", 41.0f);
    // Created after the host has been put on 41, so the count covers just the two selections
    // below.
    HostParameterCounter host (processor);
    // The box moves from item 1 to item 42, which does reach the engine, but the host's parameter
    // already holds 41 and must not be reported again.
    box.setSelectedId (42, juce::sendNotificationSync);
    EXPECT_EQ (box.getText(), "Minimal");
    EXPECT_EQ (access.engine().getPatternIndex(), 41);
    EXPECT_EQ (host.changes, 0);
    box.setSelectedId (43, juce::sendNotificationSync);
    // Item 43 means value 42, a real change, and it has to be reported once, not repeated by a
    // second path.
    EXPECT_EQ (host.changes, 1);
    EXPECT_EQ (processor.getParameterValue ("pattern"), 42.0f);

    // With Auto Remix and a take, a new style schedules a regeneration.
    access.autoRegenerateOnChange() = true;
    access.hasRenderedTake() = true;
    access.autoRegenerateAtMs() = 0.0;
    // Item 7 differs from the current 43, so the handler runs and has something to schedule.
    box.setSelectedId (7, juce::sendNotificationSync);
    EXPECT_GT (access.autoRegenerateAtMs(), 0.0);
}

TEST (MainWindowControls, KeysReachTheirHandlers)
{
    FullMainComponent window;
    window.setSize (1080, 870);
    MainWindowControlsTestAccess access { window };
    auto& panel = access.panel();
    for (int i = 0; i < 3; ++i)
        panel.addTake (quimber::test::makeWorkflowTake ("take " + juce::String (i), 0.1f + 0.1f * (float) i), false);
    // Adding a take makes it the current one, so three takes leave the index on 2. The undo and
    // redo steps below move it 2, 1, 0 and back to 1.
    ASSERT_EQ (panel.historyIndex, 2);

    const juce::KeyPress undo ('z', juce::ModifierKeys::ctrlModifier, 'z');
    const juce::KeyPress redo ('Z', juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier), 'Z');
    const juce::KeyPress space (juce::KeyPress::spaceKey, {}, ' ');

    EXPECT_TRUE (window.keyPressed (undo));
    EXPECT_EQ (panel.historyIndex, 1);
    EXPECT_TRUE (window.keyPressed (undo));
    EXPECT_EQ (panel.historyIndex, 0);
    EXPECT_TRUE (window.keyPressed (redo));
    EXPECT_EQ (panel.historyIndex, 1);

    EXPECT_FALSE (window.keyPressed (space)) << "no take yet: Space does nothing";
    // False tells the framework that the key was not used, so with nothing open Escape remains
    // available to others.
    EXPECT_FALSE (window.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));

    // With the MIDI map shown nothing reaches the window's own keys.
    access.hasRenderedTake() = true;
    access.midiMap().setVisible (true);
    // The answers to these three presses are not checked; what counts is that the history index
    // stays at 1. A take is marked as rendered beforehand, so Space would otherwise have something
    // to act on.
    window.keyPressed (undo);
    window.keyPressed (space);
    window.keyPressed (juce::KeyPress ('f', {}, 'f'));
    EXPECT_EQ (panel.historyIndex, 1);
    access.midiMap().setVisible (false);

    // Nor under an alert, which Return closes.
    showModernAlert (&window, "Import failed", "Could not load x.wav.", 2, nullptr);
    EXPECT_FALSE (window.keyPressed (undo));
    EXPECT_FALSE (window.keyPressed (space));
    EXPECT_EQ (panel.historyIndex, 1);
    // True here means that the alert used the key itself, unlike the two presses before it, which
    // were refused.
    EXPECT_TRUE (window.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    // No messages are pumped after Return, so the alert must stop blocking keys as soon as it is
    // closed, not when it is later removed.
    EXPECT_TRUE (window.keyPressed (undo)) << "the alert is gone";
    EXPECT_EQ (panel.historyIndex, 0);
}

TEST (MainWindowControls, SpaceTypesIntoAFocusedTempoField)
{
    if (! prepareDesktopForTests())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    FullMainComponent window;
    window.setSize (1080, 870);
    MainWindowControlsTestAccess access { window };
    // With a take present, the refusals below come from the focused field and not from the "no
    // take yet" case.
    access.hasRenderedTake() = true;
    // Keyboard focus needs a component on the desktop with a native window behind it.
    window.addToDesktop (0);
    window.setVisible (true);
    auto& tempo = get<juce::TextEditor> (window, "tempo");
    tempo.setBounds (10, 10, 80, 24);
    tempo.grabKeyboardFocus();
    // The window system may grant focus a little later, so the test waits for it. The argument
    // true also accepts a focused child of the field.
    ASSERT_TRUE (quimber::test::pumpUntil ([&] { return tempo.hasKeyboardFocus (true); }, 2000));

    EXPECT_FALSE (window.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey, {}, ' '))) << "the field types it";
    // Undo belongs to the text field as well while it has the focus, so the take history must not
    // take Ctrl+Z.
    EXPECT_FALSE (window.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 'z')));
    window.removeFromDesktop();
}

namespace
{
// Looks at direct children and skips invisible ones, so an alert that is hidden but still attached
// counts as closed. Returns null when none is shown.
ModernAlertWindow* shownAlert (juce::Component& window)
{
    for (auto* child : window.getChildren())
        if (auto* alert = dynamic_cast<ModernAlertWindow*> (child); alert != nullptr && alert->isVisible())
            return alert;
    return nullptr;
}
} // namespace

// The key path as the real window has it: the framework gives a key to the focused component
// first. A window that gets its focus back (from a file dialog, a menu or another program) has
// it returned to the control that had it, which may lie under a layer shown meanwhile: here
// Options, which Return would click.
TEST (MainWindowControls, ReturnAndEscapeCloseTheLayerInFrontAndReachNoControlUnderIt)
{
    if (! prepareDesktopForTests())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    FakeFileChoosers choosers; // no save dialog, whatever a key starts
    auto& desktop = juce::Desktop::getInstance();
    // Has the name of an audio file but holds plain text, so loading it fails and brings up the
    // alert used as the first layer.
    const juce::File notAudio = juce::File::createTempFile (".wav");
    ASSERT_TRUE (notAudio.replaceWithText ("not audio"));

    FullMainComponent window;
    window.setSize (1080, 870);
    MainWindowControlsTestAccess access { window };
    access.hasRenderedTake() = true; // EXPORT opens its chooser
    // Makes the rendered audio non-empty; four letters are no playable file, and nothing here
    // plays them.
    access.renderedWav() = juce::MemoryBlock ("RIFF", 4);
    window.addToDesktop (0);
    window.setVisible (true);
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    auto& options = get<juce::Button> (window, "menu");

    // Each layer is described by how to open it and how to tell that it is open, so the same steps
    // can run for all four with both keys, eight runs in total.
    struct Layer { const char* name; std::function<void()> show; std::function<bool()> shown; };
    const Layer layers[] = {
        { "Import failed alert", [&] { window.loadSourceFile (notAudio, 0); }, [&] { return shownAlert (window) != nullptr; } },
        { "help", [&] { window.handleMenuCommand (1); }, [&] { return access.help().isVisible(); } },
        { "MIDI map", [&] { access.showMidiMap(); }, [&] { return access.midiMap().isVisible(); } },
        { "export chooser", [&] { access.openExportChooser(); }, [&] { return access.exportOverlay().isVisible(); } },
    };
    for (const auto& layer : layers)
    {
        for (const int key : { juce::KeyPress::returnKey, juce::KeyPress::escapeKey })
        {
            SCOPED_TRACE (juce::String (layer.name) + ", " + juce::KeyPress (key).getTextDescription());
            options.grabKeyboardFocus();
            // The argument false asks for focus on the button itself, not on a child. The steps
            // below mean nothing unless Options really had the focus.
            ASSERT_TRUE (quimber::test::pumpUntil ([&] { return options.hasKeyboardFocus (false); }, 2000));
            // The loss must come before the layer is shown: at this moment the native window
            // remembers Options as the last focused component, and it is this memory that the
            // later focus gain restores.
            peer->handleFocusLoss();
            layer.show();
            ASSERT_TRUE (layer.shown());
            peer->handleFocusGain(); // the framework returns the focus to Options, under the layer
            // Lets messages posted by the focus change run before the key arrives, so a layer that
            // takes the focus back that way has had its turn.
            deliverPostedMessages();

            // An open popup menu is a desktop component of its own, so a higher count after the
            // key means that Options was clicked.
            const int before = desktop.getNumComponents();
            // Enters where a native key event would, so the key goes to the focused component
            // first and then to its parents. Calling the window's keyPressed directly would skip
            // the path under test.
            peer->handleKeyPress (juce::KeyPress (key));
            // A click caused by the key would open its menu asynchronously; this gives it time to
            // show up in the count.
            pumpMessages (50);
            EXPECT_FALSE (layer.shown());
            EXPECT_EQ (desktop.getNumComponents(), before) << "the key opened the Options menu";
            EXPECT_TRUE (choosers.launches.empty()) << "the key exported";

            // From here to the end of the round everything is put away by hand, so a failed round
            // does not leave a menu or layer open to spoil the next.
            juce::PopupMenu::dismissAllActiveMenus();
            if (auto* alert = shownAlert (window))
                alert->dismiss();
            // The casts give the three overlays one common element type, which the braced list
            // needs.
            for (juce::Component* overlay : { (juce::Component*) &access.help(), (juce::Component*) &access.midiMap(),
                                              (juce::Component*) &access.exportOverlay() })
                overlay->setVisible (false);
            quimber::test::pumpUntil ([&] { return desktop.getNumComponents() == before; }, 2000);
        }
    }
    window.removeFromDesktop();
    notAudio.deleteFile();
}

TEST (MainWindowControls, MenuCommandsTakeEffect)
{
    // Collects clipboard texts and opened web pages, so commands 5 and 7 can be checked by what
    // they asked of the system.
    RecordingSystemServices services;
    QuimberAudioProcessor processor;
    FullMainComponent window;
    window.attachProcessor (&processor);
    HostEditor editor (processor, window);
    MainWindowControlsTestAccess access { window };

    for (int tab = 0; tab < 4; ++tab)
    {
        // Hidden before each command, so being visible afterwards is the result of this command.
        // Commands 1 to 4 select tabs 0 to 3.
        access.help().setVisible (false);
        window.handleMenuCommand (1 + tab);
        EXPECT_TRUE (access.help().isVisible()) << tab;
        EXPECT_EQ (access.help().getSelectedTab(), tab);
    }
    access.help().setVisible (false);

    window.handleMenuCommand (5);
    ASSERT_EQ (services.clipboardTexts.size(), 1);
    // Compares just the beginning, up to the major version of JUCE; the rest depends on the
    // library in use.
    EXPECT_TRUE (services.clipboardTexts[0].startsWith ("TREMWICK Ostrel 1.0.0 / VST3 / Test OS 1.0 / JUCE 7."))
        << services.clipboardTexts[0];

    window.handleMenuCommand (7);
    EXPECT_EQ (services.webPages, juce::StringArray ("https://www.example.com"));

    // Command 8 switches the setting over, so the starting state is asserted first and the second
    // call brings it back.
    ASSERT_TRUE (processor.isAutoDawHandoff());
    window.handleMenuCommand (8);
    EXPECT_FALSE (processor.isAutoDawHandoff());
    window.handleMenuCommand (8);
    EXPECT_TRUE (processor.isAutoDawHandoff());

    // A size id is 1000 plus the percentage, applied to 1080 x 870 and rounded: 1125 gives 1350 x
    // 1087.5, thus 1088. The 100 % row comes last because a later check expects the scale to be 1
    // again.
    struct Size { int id, width, height; };
    for (auto s : { Size { 1080, 864, 696 }, Size { 1090, 972, 783 }, Size { 1125, 1350, 1088 }, Size { 1150, 1620, 1305 },
                    Size { 1100, 1080, 870 } })
    {
        window.handleMenuCommand (s.id);
        EXPECT_FLOAT_EQ (access.uiScale(), (float) (s.id - 1000) / 100.0f);
        EXPECT_EQ (editor.getWidth(), s.width) << s.id;
        EXPECT_EQ (editor.getHeight(), s.height) << s.id;
    }

    // A key id is 2000 plus the note number. Both ends of the MIDI range are tried, and 127 is
    // last because it is expected again below.
    for (int note : { 0, 36, 127 })
    {
        window.handleMenuCommand (2000 + note);
        EXPECT_EQ (access.midiKey(), note);
    }

    // "Export Groove MIDI..." asks for a file only when the current take has an arrangement.
    FakeFileChoosers choosers;
    // The panel has no take yet, so there is no arrangement to export and no chooser may open.
    window.handleMenuCommand (9);
    EXPECT_TRUE (choosers.launches.empty());
    access.panel().addTake (quimber::test::makeWorkflowTake ("take", 0.3f), false);
    window.handleMenuCommand (9);
    ASSERT_EQ (choosers.launches.size(), 1u);
    EXPECT_TRUE (choosers.launches[0].save);
    // Runs the chooser's answer now, while the window it reports to still exists.
    deliverPostedMessages(); // cancelled

    // Dismissal and ids of no item change nothing.
    for (int id : { 0, 11, (int) quimber::mainmenu::versionLine, 1079, 1151, 2128, 3004, 4404, 5000, 5005 })
        window.handleMenuCommand (id);
    // Several ids tried above lie one step outside a valid range: 1079 and 1151 around the sizes
    // 80 to 150 %, 2128 after note 127, 4404 after the last curve amount, 5000 and 5005 around the
    // phrase lengths. A dismissed menu answers 0.
    EXPECT_EQ (access.midiKey(), 127);
    EXPECT_FLOAT_EQ (access.uiScale(), 1.0f);
    // One entry for the clipboard and one for the web page, so none of the ids above reached the
    // system.
    EXPECT_EQ (services.log.size(), 2);
    EXPECT_FALSE (access.help().isVisible());
}

TEST (MainWindowControls, PhrasePresetsFromTheirMenuIds)
{
    FullMainComponent window;
    MainWindowControlsTestAccess access { window };
    auto& curves = access.eventCurves();

    // A shape sets its mode at half strength, whatever amount was set before; an amount keeps the mode.
    window.handleMenuCommand (4000 + 75);
    // An amount id is 4000 + 101 * curve + percent, in steps of 101 because percent runs from 0 to
    // 100 inclusive: 4075 is curve 0 at 75 %.
    EXPECT_FLOAT_EQ (curves.curveAmount[0], 0.75f);
    window.handleMenuCommand (3001); // Timing: Push
    EXPECT_EQ (curves.curveMode[0], 1);
    EXPECT_FLOAT_EQ (curves.curveAmount[0], 0.5f);
    window.handleMenuCommand (4000 + 75);
    EXPECT_EQ (curves.curveMode[0], 1);
    EXPECT_FLOAT_EQ (curves.curveAmount[0], 0.75f);

    // A shape id is 3000 + 100 * curve + shape, so 3302 is curve 3 with shape 2.
    window.handleMenuCommand (3000 + 300 + 2); // Fade shape: Smooth
    EXPECT_EQ (curves.curveMode[3], 2);
    window.handleMenuCommand (4000 + 303 + 100);
    // 4403 is 4000 + 3 * 101 + 100, the highest amount id: curve 3 at 100 %.
    EXPECT_FLOAT_EQ (curves.curveAmount[3], 1.0f);
    window.handleMenuCommand (4000 + 101 + 25); // Accent 25 %
    EXPECT_FLOAT_EQ (curves.curveAmount[1], 0.25f);
    // Setting an amount does not choose a shape, so the curve's mode is still 0.
    EXPECT_EQ (curves.curveMode[1], 0);

    window.handleMenuCommand (5003); // not offered, still accepted
    // The phrase length is the id minus 5000.
    EXPECT_EQ (curves.phraseBars, 3);
    window.handleMenuCommand (5004);
    EXPECT_EQ (curves.phraseBars, 4);

    const auto modes = curves.curveMode;
    const auto amounts = curves.curveAmount;
    window.handleMenuCommand (3004); // shape index 4: nothing
    // By the same arithmetic this is curve 1 with shape 99. It must be refused, not counted as
    // some shape of a neighbouring curve.
    window.handleMenuCommand (3199);
    EXPECT_EQ (curves.curveMode, modes);
    EXPECT_EQ (curves.curveAmount, amounts);

    // The menu shows what is set now.
    const auto menu = quimber::mainmenu::buildPhraseMenu (curves);
    // The iterator below also walks through sub-menus. The flag stays false if item 3001 is not
    // found, so an absent item fails just like an unticked one.
    bool pushTicked = false;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID == 3001)
            pushTicked = it.getItem().isTicked;
    EXPECT_TRUE (pushTicked);

    // A phrase change regenerates only with Auto Remix and a take.
    access.autoRegenerateOnChange() = true;
    // Auto Remix is on but there is no take, so the new phrase length is accepted without a
    // schedule.
    window.handleMenuCommand (5002);
    EXPECT_EQ (access.autoRegenerateAtMs(), 0.0);
    access.hasRenderedTake() = true;
    window.handleMenuCommand (5001);
    EXPECT_GT (access.autoRegenerateAtMs(), 0.0);
    access.autoRegenerateAtMs() = 0.0;
    // Id 2040 chooses MIDI key 40, which does not alter the remix, even though both conditions for
    // a regeneration are met.
    window.handleMenuCommand (2040); // not a phrase change
    EXPECT_EQ (access.autoRegenerateAtMs(), 0.0);
}

TEST (MainWindowControls, ResetRestoresEveryControlItNamesAndKeepsSourcesAndTakes)
{
    juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE (folder.createDirectory());

    QuimberAudioProcessor processor;
    FullMainComponent window;
    window.attachProcessor (&processor);
    HostEditor editor (processor, window);
    MainWindowControlsTestAccess access { window };
    pumpMessages (20);

    // Everything away from its default.
    ASSERT_TRUE (access.engine().loadSource (writeSource (folder), 0));
    auto& panel = access.panel();
    panel.addTake (quimber::test::makeWorkflowTake ("first", 0.2f), false);
    panel.addTake (quimber::test::makeWorkflowTake ("second", 0.4f), false);
    ASSERT_TRUE (panel.fillSlot (0));
    // Kept for comparison with the slot after the reset, which must not touch saved variations.
    const auto savedTake = panel.slots[0];

    // These two are switched with notification, so their handlers bring the window's state along.
    get<juce::Button> (window, "auto-remix").setToggleState (true, juce::sendNotificationSync);
    get<juce::Button> (window, "host-sync").setToggleState (false, juce::sendNotificationSync);
    // DAW Mode and MIDI Trigger are set without notification, so their handlers do not run; the
    // matching window and processor states are set directly in the lines around.
    get<juce::Button> (window, "daw-mode").setToggleState (true, juce::dontSendNotification);
    access.midiTriggerEnabled() = true;
    get<juce::Button> (window, "midi-trigger").setToggleState (true, juce::dontSendNotification);
    // Any positive time stands for a pending regeneration. The test pumps no messages from here
    // on, so no timer tick can act on it before the reset.
    access.autoRegenerateAtMs() = 12345.0;
    processor.setAutoDawHandoff (false);
    processor.setDawMode (true);
    processor.setPreviewPlaying (true);
    processor.setHostSync (false);
    processor.setMidiEnabled (true);
    processor.setParameterFromEditor ("gain", 0.5f);
    processor.setParameterFromEditor ("bpm", 150.0f);
    // The tempo lives in three places: the host's parameter at 150, the window's value at 140 and
    // the text field. Each is moved off 120, so a reset that forgets one is noticed.
    access.bpm() = 140.0f;
    get<juce::TextEditor> (window, "tempo").setText ("140.0", false);
    panel.keepChoicesToggle.setToggleState (true, juce::dontSendNotification);
    panel.advancedToggle.setToggleState (true, juce::dontSendNotification);
    window.handleMenuCommand (1150);
    ASSERT_EQ (editor.getWidth(), 1620);
    for (int i = 0; i < quimber::numKnobs; ++i)
        access.knob (i).setValue (access.knob (i).getMaximum(), juce::sendNotificationSync);
    access.styleBox().setSelectedId (42, juce::sendNotificationSync);
    // Confirms that the host really left the first style before the reset is expected to bring it
    // back.
    ASSERT_EQ (processor.getParameterValue ("pattern"), 41.0f);

    // The checks follow without pumping, so the reset has to be complete when this call returns.
    window.handleMenuCommand (quimber::mainmenu::resetAll);

    EXPECT_FALSE (access.autoRegenerateOnChange());
    // The reset moves the knobs and the style, which can themselves schedule a regeneration, so 0
    // here shows that neither the old schedule nor a new one is left.
    EXPECT_EQ (access.autoRegenerateAtMs(), 0.0);
    EXPECT_TRUE (access.hostSyncEnabled());
    EXPECT_FALSE (access.midiTriggerEnabled());
    EXPECT_FALSE (get<juce::Button> (window, "auto-remix").getToggleState());
    EXPECT_TRUE (get<juce::Button> (window, "host-sync").getToggleState());
    EXPECT_FALSE (get<juce::Button> (window, "midi-trigger").getToggleState());
    EXPECT_FALSE (get<juce::Button> (window, "daw-mode").getToggleState());

    EXPECT_TRUE (processor.isAutoDawHandoff());
    EXPECT_FALSE (processor.isDawMode());
    EXPECT_FALSE (processor.isPreviewPlaying());
    EXPECT_TRUE (processor.isHostSync());
    EXPECT_FALSE (processor.isMidiEnabled());
    EXPECT_FLOAT_EQ (processor.getParameterValue ("gain"), 1.0f);
    EXPECT_FLOAT_EQ (processor.getParameterValue ("bpm"), 120.0f);
    EXPECT_FLOAT_EQ (processor.getParameterValue ("pattern"), 0.0f);

    EXPECT_FLOAT_EQ (access.bpm(), 120.0f);
    EXPECT_EQ (get<juce::TextEditor> (window, "tempo").getText(), "120.0");
    EXPECT_FALSE (panel.keepChoicesToggle.getToggleState());
    EXPECT_FALSE (panel.advancedToggle.getToggleState());
    EXPECT_FLOAT_EQ (access.uiScale(), 1.0f);
    // The host's editor has to shrink with the scale, from 1620 x 1305 back to 1080 x 870.
    EXPECT_EQ (editor.getWidth(), 1080);
    EXPECT_EQ (editor.getHeight(), 870);

    // The table is the common source for the starting values and the reset, so a changed default
    // is followed here; the engine checks after it spell out numbers and would need editing.
    for (int i = 0; i < quimber::numKnobs; ++i)
        EXPECT_NEAR (access.knob (i).getValue(), quimber::knobTable()[(size_t) i].initial, 1e-9) << access.knob (i).getName();
    const auto& settings = access.engine().getSettings();
    EXPECT_FLOAT_EQ (settings.shape, 35.0f);
    EXPECT_FLOAT_EQ (settings.spread, 12.0f);
    EXPECT_FLOAT_EQ (settings.fills, 0.4f);
    EXPECT_FLOAT_EQ (settings.timingMinMs, -0.8f);
    EXPECT_FLOAT_EQ (settings.timingMaxMs, 0.8f);
    EXPECT_FLOAT_EQ (settings.silenceProbability, 0.0f);
    // Source A is loaded, so its sensitivity follows the knob back to 50 %.
    EXPECT_FLOAT_EQ (settings.sensitivity[0], 0.5f);
    EXPECT_EQ (settings.varietyA, 3);
    EXPECT_EQ (settings.varietyB, 3);
    EXPECT_FLOAT_EQ (access.engine().getSwing(), 0.0f);
    EXPECT_EQ (access.styleBox().getSelectedId(), 1);
    EXPECT_EQ (access.engine().getPatternIndex(), 0);
    EXPECT_EQ (statusText (window), "Generation controls reset. Sources and saved takes kept.");

    // Kept: the loaded source, the history and the saved variation.
    EXPECT_NE (access.engine().getSourceReader (0), nullptr);
    // Both takes added above are still there; the reset clears neither the history nor the slot
    // filled from it.
    EXPECT_EQ (panel.history.size(), 2u);
    EXPECT_EQ (panel.slots[0], savedTake);
    folder.deleteRecursively();
}

TEST (MainWindowControls, MenusOpenForRealAndAnswerOnlyALivingWindow)
{
    if (! prepareDesktopForTests())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    auto& desktop = juce::Desktop::getInstance();
    // Owned by a pointer so that the test can destroy the window while one of its menus is open.
    auto window = std::make_unique<FullMainComponent>();
    window->setSize (1080, 870);
    window->addToDesktop (0);
    window->setVisible (true);
    MainWindowControlsTestAccess access { *window };
    // Counted with the window already on the desktop, so this number includes it.
    const int before = desktop.getNumComponents();

    // Returns without waiting for a choice; the menu appears while messages are pumped, as an
    // extra desktop component.
    window->showMainMenu();
    EXPECT_TRUE (quimber::test::pumpUntil ([&] { return desktop.getNumComponents() > before; }, 2000)) << "no menu opened";
    juce::PopupMenu::dismissAllActiveMenus(); // the answer 0 does nothing
    EXPECT_TRUE (quimber::test::pumpUntil ([&] { return desktop.getNumComponents() == before; }, 2000));
    EXPECT_FLOAT_EQ (access.uiScale(), 1.0f);
    // The starting key, note 60. Together with the scale and the status text it shows that the
    // dismissed menu was not taken for a command.
    EXPECT_EQ (access.midiKey(), 60);
    EXPECT_EQ (statusText (*window), "Load one or two sources, choose a rhythm, then CREATE");

    window->handleMenuCommand (quimber::mainmenu::curveShapes);
    EXPECT_TRUE (quimber::test::pumpUntil ([&] { return desktop.getNumComponents() > before; }, 2000)) << "no phrase menu";

    // Closing the window with the menu open: its answer is dropped.
    window.reset();
    // The menu's answer arrives in this pump, after the window is gone; it must be dropped without
    // touching the window. The access object above is not used from here on either.
    pumpMessages (50);
    // One fewer than before: the menu has closed and the window, which was part of the first
    // count, is gone too.
    EXPECT_EQ (desktop.getNumComponents(), before - 1);
}
