// Construction, destruction and the theme pass of the main window.
#include "editor/main/FullMainComponent.h"

#include "editor/export/TakeExport.h"
#include "editor/main/KnobTable.h"
#include "editor/main/StyleList.h"
#include "editor/main/TransportTexts.h"
#include "engine/audio/SourceFormats.h"
#include "platform/Fonts.h"

#if __has_include("BinaryData.h")
 #include "BinaryData.h"
 // Lets the window build with or without the generated artwork. At 0, setupToolbar never creates
 // the wordmark, and paint skips drawing it because the pointer is null.
 #define OSTREL_HAS_ARTWORK 1
#else
 #define OSTREL_HAS_ARTWORK 0
#endif

namespace
{
const juce::Colour themeText { 0xfff4f5f6 };
const juce::Colour themeAccent { 0xfff8701c };
const juce::Colour fieldBackground { 0xff0b0b0c };

// Every component below root, depth first, except skip and everything inside it.
template <typename Visit>
void forEachDescendant (juce::Component& root, const juce::Component* skip, Visit&& visit)
{
    // The parent is visited before its children, and root itself is not visited. A skipped
    // component cuts off its whole subtree, since the recursion never enters it. The visitor must
    // not add or remove children, as this loop is walking the live child list.
    for (auto* child : root.getChildren())
    {
        if (child == skip)
            continue;
        visit (*child);
        forEachDescendant (*child, skip, visit);
    }
}
} // namespace

// Hands the live render worker an empty function, so this form supplies no render step of its own.
FullMainComponent::FullMainComponent() : FullMainComponent (LiveRenderWorker::RenderFunction {}) {}

// The setup steps depend on their order. The first creates the look, the pattern manager and the
// engine that the later ones dereference; the second creates the waveform views that setupToolbar
// indexes; setupCurvesAndKnobs reads the pattern that setupSourcePanel selected. setupToolbar
// comes last because its theme pass only reaches components that have already been added.
FullMainComponent::FullMainComponent (LiveRenderWorker::RenderFunction liveRenderStep)
    : liveRenderWorker (std::move (liveRenderStep))
{
    setupEngineAndSettings();
    setupWaveforms();
    setupSourcePanel();
    setupCurvesAndKnobs();
    setupToolbar();

    // Set before refreshControls and resized, so both run on a window that counts as complete. The
    // timer starts last, when everything its callback may use has been built.
    ready = true;
    refreshControls(); // no processor is attached yet: its processor steps are skipped
    resized();
    startTimer (timerIntervalMs);
}

// Tears down in an order that stops activity before it destroys objects: audition, timer and
// worker first, then menus and dialog, then the views, and finally the look.
FullMainComponent::~FullMainComponent()
{
    stopSourceAudition();

    // Cleared before the timer stops and the views go, so code that checks ready, such as paint,
    // no longer treats the window as complete.
    ready = false;
    stopTimer();

    // The worker's thread goes first, whatever state it is in: nothing it may still touch is
    // destroyed before it has been joined.
    liveRenderWorker.stop();

    // Open menus and the tempo dialog are windows of their own and would otherwise stay on screen
    // after this one. The dialog also gives up its look and feel here, because that object belongs
    // to this window. If the dialog has already closed, getComponent returns null and the block is
    // skipped.
    juce::PopupMenu::dismissAllActiveMenus();
    if (auto* dialog = bpmDialog.getComponent())
    {
        dialog->setLookAndFeel (nullptr);
        dialog->exitModalState (0);
    }
    bpmDialog = nullptr;

    // Only views 0 and 1 were registered with addListener; the take view was not. The size check
    // also covers a window whose views were never fully created.
    for (size_t i = 0; i < 2 && i < waveformViews.size(); ++i)
        if (waveformViews[i] != nullptr)
            waveformViews[i]->removeListener (this);
    waveformViews.clear();

    // The window releases its look before the members, lookAndFeel among them, are destroyed.
    setLookAndFeel (nullptr);
}

// True only for exactly three non-null views: Source A, Source B and the take. Callers use it as
// the guard before indexing waveformViews, so a fourth view would make it fail just as a missing
// one does.
bool FullMainComponent::viewsExist() const
{
    return waveformViews.size() == 3 && waveformViews[0] != nullptr && waveformViews[1] != nullptr
           && waveformViews[2] != nullptr;
}

// Maps a knob index to its slider. The first nine entries follow the order of the KnobRow list in
// setupSourcePanel, where the same index picks the row of knobTable, so a reordering must be made
// in all three places. Index 2 gives the Fills slider; -1 and 10 give nullptr.
juce::Slider* FullMainComponent::knob (int index)
{
    juce::Slider* knobs[] = { &sliceShapeSlider, &spreadSlider, &fillsSlider, &timingMinSlider, &timingMaxSlider,
                              &silenceSlider, &sensitivitySlider, &varietyASlider, &varietyBSlider, &swingSlider };
    return index >= 0 && index < (int) std::size (knobs) ? knobs[index] : nullptr;
}

// Shares the table of the other overload instead of repeating it. The cast is harmless to
// constness here because that overload only takes addresses and changes nothing.
const juce::Slider* FullMainComponent::knob (int index) const
{
    return const_cast<FullMainComponent*> (this)->knob (index);
}

// Creates the objects the other setup steps rely on and must run before them. The settings options
// are only filled in here; no settings file is opened at this point.
void FullMainComponent::setupEngineAndSettings()
{
    quimber::registerSourceFormats (formatManager);
    lookAndFeel = std::make_unique<ModernLookAndFeel>();
    setLookAndFeel (lookAndFeel.get());
    patternManager = std::make_unique<GroovePatternManager>();
    engine = std::make_unique<RemixAudioProcessor>();
    // Placeholder rates for both sources, replaced once a source has a rate of its own, as
    // restoreTake does after resampling.
    sourceSampleRates = { 44100.0, 44100.0 };

    settingsOptions.applicationName = "Ostrel";
    settingsOptions.filenameSuffix = ".settings";
    settingsOptions.folderName = "Ostrel";
    settingsOptions.osxLibrarySubFolder = "Application Support/Ostrel";
    settingsOptions.storageFormat = juce::PropertiesFile::storeAsXML;
}

// Builds views 0 and 1 for the sources and view 2 for the take, then wires them. It appends to
// waveformViews, so it must run once only: a second run would leave six views and viewsExist would
// return false.
void FullMainComponent::setupWaveforms()
{
    for (int i = 0; i < 3; ++i)
    {
        auto view = std::make_unique<WaveformDisplay>();
        view->setSnapBpm (bpm);
        view->setSourceIndex (i);
        view->setTakeView (i == 2);
        view->setComponentID ("waveform-" + juce::String (i));
        waveformViews.push_back (std::move (view));
    }

    auto& takeView = *waveformViews[2];
    // The take view asks for its file when a drag begins, not now, since no take exists yet. In
    // prepareDragFile, false stands for audio and true for MIDI, as the drag handles in
    // setupToolbar show.
    takeView.onDragStarting = [this] { handleDragStarting (waveformViews[2]->getCurrentDragFile()); };
    takeView.onDragStartFailed = [this] { handleDragStartFailed (waveformViews[2]->getCurrentDragFile()); };
    takeView.getDragFile = [this] { return prepareDragFile (false).getFullPathName(); };

    // The callbacks capture i by value because they run long after this loop has ended. They
    // capture this as well, which holds because the buttons and views belong to the window.
    for (int i = 0; i < 2; ++i)
    {
        auto& view = *waveformViews[(size_t) i];
        auto& full = fullViewButtons[(size_t) i];
        auto& play = sourcePlayButtons[(size_t) i];

        full.setButtonText ("Full");
        full.setComponentID ("full-view-" + juce::String (i));
        full.setTooltip ("Show the full sample. Keep the remix range. Shortcut: Home.");
        full.setTitle (i == 0 ? "Show full Source A" : "Show full Source B");
        full.onClick = [this, i] { showSourceWhole (i); };
        play.setButtonText ("Play");
        play.setComponentID ("source-play-" + juce::String (i));
        play.setTooltip ("Loop this source selection through the host. P starts/stops the focused source.");
        // A click would leave the keyboard focus on the button. Moving it to the waveform sends
        // the next key press through the view's onKeyPress to handleSourceKey, so P works straight
        // after Play.
        play.onClick = [this, i]
        {
            auditionSourceSelection (i);
            waveformViews[(size_t) i]->grabKeyboardFocus();
        };

        view.setTitle (i == 0 ? "Source A" : "Source B");
        view.getFullResolutionBuffer = [this, i] { return engine != nullptr ? engine->getSources().getBuffer (i) : nullptr; };
        // Uses a safe pointer where its neighbours capture this, so a request that arrives after
        // the window is gone finds null and does nothing.
        view.onFileRequested = [safeThis = juce::Component::SafePointer<FullMainComponent> (this), i]
        {
            if (auto* self = safeThis.getComponent())
                self->chooseSourceFile (i);
        };
        view.onRangeChanged = [this, i] (double start, double end) { applySourceRange (i, start, end); };
        view.onAuditionRequested = [this, i] { auditionSourceSelection (i); };
        // Remembers which source was used last, so that there is a focused source for commands
        // that name none.
        view.onActivated = [this, i] { focusedSource = i; };
        view.onKeyPress = [this] (const juce::KeyPress& key) { return handleSourceKey (key); };
        view.onSnapModeChanged = [this] { stateSignature.clear(); };
        view.addListener (this);
        view.enableSourceControls();

        addAndMakeVisible (full);
        addAndMakeVisible (play);
    }

    for (auto& view : waveformViews)
        addAndMakeVisible (*view);
}

// Sets up the source buttons, tempo field, style box, nine of the knobs, the toggles and the info
// labels. It needs the look, the pattern manager and the engine, and it leaves the engine with the
// first style selected.
void FullMainComponent::setupSourcePanel()
{
    // Buttons in this list report through the window's listener callback and not through onClick,
    // so a new entry also needs a branch there. The references bind to members, which outlive this
    // local table.
    struct ListenerButton { juce::TextButton& button; const char* text; const char* tooltip; };
    const ListenerButton buttons[] = {
        { loadButtons[0], "Load A", "Click to import an audio file for Sample A" },
        { loadButtons[1], "Load B", "Click to import an audio file for Sample B" },
        { normalizeButtons[0], "Normalize", "Normalize Source A for rendering. Your audio file stays intact." },
        { normalizeButtons[1], "Normalize", "Normalize Source B for rendering. Your audio file stays intact." },
        { tempoButton, "BPM", nullptr }, // its tooltip follows Host Sync
        { createButton, "CREATE",
          "Generate a new take. With Keep choices enabled, re-render the current random seed for controlled edits." },
        { playButton, "PLAY", "Play/Stop audio playback" },
        { exportButton, "EXPORT", "Choose Audio or MIDI, then a file name and location." },
        { helpButton, "?", "Help: guide, controls, recipes, about & legal." },
        { autoGrooveButton, "Auto", "Auto: Set optimal values for this control" },
        { autoSpreadButton, "Auto", "Auto: Set optimal values for this control" },
        { autoFillsButton, "Auto", "Auto: Set optimal values for this control" },
    };
    for (const auto& b : buttons)
    {
        b.button.setButtonText (b.text);
        if (b.tooltip != nullptr)
            b.button.setTooltip (b.tooltip);
        b.button.setLookAndFeel (lookAndFeel.get());
        b.button.addListener (this);
        addAndMakeVisible (b.button);
    }
    createButton.getProperties().set (ModernLookAndFeel::primaryProperty, true);

    tempoEditor.setMultiLine (false);
    tempoEditor.setFont (ModernLookAndFeel::themeFont (14.0f));
    tempoEditor.setJustification (juce::Justification::centred);
    tempoEditor.setColour (juce::TextEditor::textColourId, themeText);
    tempoEditor.setColour (juce::TextEditor::backgroundColourId, fieldBackground);
    tempoEditor.setText (transport::tempoText (bpm), juce::dontSendNotification);
    // Both Return and loss of focus commit the text. One edit can therefore reach commitTempoText
    // twice, so that method has to cope with text it has already applied.
    tempoEditor.onReturnKey = [this] { commitTempoText(); };
    tempoEditor.onFocusLost = [this] { commitTempoText(); };
    addAndMakeVisible (tempoEditor);

    styleLabel.setText ("Style", juce::dontSendNotification);
    styleLabel.setFont (ModernLookAndFeel::themeFont (14.0f));
    addAndMakeVisible (styleLabel);
    *styleBox.getRootMenu() = quimber::stylelist::buildStyleMenu (*patternManager);
    styleBox.setTooltip ("Select the rhythmic pattern style for remix generation");
    styleBox.setColour (juce::ComboBox::textColourId, themeText);
    styleBox.addListener (this);
    // Opening the window is no user's choice: the first style is shown without notification and goes
    // to the engine directly, so nothing reaches the host's "pattern" parameter.
    styleBox.setSelectedId (1, juce::dontSendNotification);
    engine->setPatternIndex (quimber::stylelist::engineIndexForItemId (1));
    addAndMakeVisible (styleBox);

    // Position in this list is the row in knobTable: i chooses the slider, its range and its
    // initial value together. Swing is missing on purpose, as setupToolbar configures it with a
    // different handler.
    struct KnobRow { juce::Slider& slider; juce::Label& caption; };
    KnobRow knobs[] = { { sliceShapeSlider, sliceShapeLabel }, { spreadSlider, spreadLabel }, { fillsSlider, fillsLabel },
                        { timingMinSlider, timingMinLabel }, { timingMaxSlider, timingMaxLabel },
                        { silenceSlider, silenceLabel }, { sensitivitySlider, sensitivityLabel },
                        { varietyASlider, varietyALabel }, { varietyBSlider, varietyBLabel } };
    for (int i = 0; i < (int) std::size (knobs); ++i)
    {
        auto& slider = knobs[i].slider;
        // Must come before setValue. A new JUCE slider ranges from 0 to 10, so an initial value of
        // 50 would be clamped to 10 if the knob's own range were not yet set.
        configureKnob (i, slider, knobs[i].caption);
        slider.addListener (this);
        // slider is a reference to a member, so capturing it by reference stays valid after this
        // iteration ends.
        slider.onValueChange = [this, &slider] { rememberKnobValue (slider); };
        // Each knob whose value moves passes once through sliderValueChanged into the engine.
        slider.setValue (quimber::knobTable()[(size_t) i].initial, juce::sendNotificationSync);
        addAndMakeVisible (slider);
        // The Slice Shape and Spread captions join after the theme pass and keep the look's colour.
        if (i >= 2)
            addAndMakeVisible (knobs[i].caption);
    }

    struct Toggle { juce::ToggleButton& toggle; const char* text; const char* tooltip; bool state; };
    const Toggle toggles[] = {
        { autoRemixToggle, "Auto Remix", "Automatically regenerate remix when parameters change", autoRegenerateOnChange },
        { hostSyncToggle, "Host Sync", "Sync loop playback with DAW transport (Play/Stop/BPM)", hostSyncEnabled },
        { midiTriggerToggle, "MIDI Trigger",
          "Arm keyboard performance. Explicitly enables MIDI from DAW Mode; Host Sync supplies tempo only. MIDI MAP shows "
          "keys and input.",
          midiTriggerEnabled },
    };
    // Each toggle takes its first state from the window's own flag, without notification and
    // before onClick is assigned. Opening the window therefore shows the current settings and
    // triggers none of their actions.
    for (const auto& t : toggles)
    {
        t.toggle.setButtonText (t.text);
        t.toggle.setToggleState (t.state, juce::dontSendNotification);
        t.toggle.setColour (juce::ToggleButton::tickDisabledColourId, juce::Colour (0xff808080));
        t.toggle.setTooltip (t.tooltip);
        addAndMakeVisible (t.toggle);
    }
    autoRemixToggle.onClick = [this] { autoRegenerateOnChange = autoRemixToggle.getToggleState(); };
    hostSyncToggle.onClick = [this] { hostSyncClicked(); };
    midiTriggerToggle.onClick = [this] { armMidiTriggerFromToggle(); };
    updateTempoTooltip(); // the tempo controls show Host Sync's state from the first open on

    for (auto& label : sourceInfoLabels)
    {
        label.setText ("No audio loaded", juce::dontSendNotification);
        label.setFont (ModernLookAndFeel::themeFont (11.0f));
        addAndMakeVisible (label);
    }
    takeInfoLabel.setFont (ModernLookAndFeel::themeFont (11.0f));
    addAndMakeVisible (takeInfoLabel);
    statusLabel.setFont (ModernLookAndFeel::themeFont (14.0f));
    statusLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (statusLabel);

    // Lets the window itself take the keyboard focus, so key presses can arrive while no child
    // holds it.
    setWantsKeyboardFocus (true);
}

// Applies one row of knobTable to a slider and its caption. It sets no value: the caller does that
// afterwards, choosing whether anyone is notified. The index must be a valid row, as it is not
// checked here; it also forms the component id, so index 2 becomes "knob-2".
void FullMainComponent::configureKnob (int index, juce::Slider& slider, juce::Label& caption)
{
    const auto& row = quimber::knobTable()[(size_t) index];
    slider.setName (row.name);
    slider.setTitle (row.name);
    slider.setComponentID ("knob-" + juce::String (index));
    slider.setLookAndFeel (lookAndFeel.get());
    slider.setRange (row.minimum, row.maximum, row.step);
    slider.setNumDecimalPlacesToDisplay (row.decimals);
    slider.setTextValueSuffix (row.suffix);
    if (row.rotary)
    {
        slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        // Angles run clockwise from the top. 1.25 pi is 225 degrees, at the lower left, and 2.75
        // pi is 495 degrees, or 135 past a full turn, at the lower right. The knob thus sweeps 270
        // degrees, and true makes it stop at the ends instead of wrapping round.
        slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 49, 20);
    }
    else
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 62, 22);
    }
    slider.setDoubleClickReturnValue (true, row.initial); // double-click, or a click with Alt held
    slider.setColour (juce::Slider::textBoxTextColourId, themeText);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, fieldBackground);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xff303034));
    if (index != quimber::swingKnob)
        slider.setColour (juce::Slider::textBoxHighlightColourId, juce::Colour (0xff00d23c).withAlpha (0.3f));
    // A row says "no tooltip" with an empty string and must not hold null here, because the
    // pointer is read directly. For the caption id below it is the other way round: null means
    // none.
    if (*row.tooltip != 0)
        slider.setTooltip (row.tooltip);

    caption.setText (row.caption, juce::dontSendNotification);
    if (row.captionId != nullptr)
        caption.setComponentID (row.captionId);
    // The height and style chosen here survive the theme pass, which replaces only the typeface
    // and the text colour.
    caption.setFont (row.rotary ? ModernLookAndFeel::themeFont (18.0f, juce::Font::bold) : ModernLookAndFeel::themeFont (11.0f));
    caption.setJustificationType (row.rotary ? juce::Justification::centredLeft : juce::Justification::centred);
    // A knob-row caption may be squeezed further than the look's default before it is cut:
    // "EXACT RHYTHM" takes the Fills caption's 110 px in a wide face.
    if (row.rotary)
        caption.setMinimumHorizontalScale (0.7f);
}

// Connects the workflow panel and the curve editor to the window. Both only report events; the
// work is done by the window's own methods. The engine must already have its pattern index,
// because the last step copies that pattern's roles into the panel.
void FullMainComponent::setupCurvesAndKnobs()
{
    addAndMakeVisible (workflowPanel);
    workflowPanel.curvesButton.setComponentID ("groove-curves");
    workflowPanel.curvesButton.setTooltip (
        "Edit Accent / Velocity, Timing and Density on the current rendered take. Hear changes as you drag.");
    workflowPanel.curvesButton.setVisible (false);
    workflowPanel.curvesButton.onClick = [this] { toggleCurvesPanel(); };

    // Added without being made visible, so the editor stays hidden until it is opened. It works
    // directly on the window's liveCurves through the pointer set below, so there is no second
    // copy to keep in step.
    addChildComponent (curveEditor);
    curveEditor.setLiveCurves (&liveCurves);
    curveEditor.updateControls();
    curveEditor.onBeginEdit = [this] { beginCurveEdit(); };
    curveEditor.onCurveChanged = [this] { markLiveRenderDirty(); };
    // Cancelling marks the live render dirty just as a change does. The drag may already have been
    // rendered, so the sound has to be brought back in line with the curves.
    curveEditor.onEditCancelled = [this] { markLiveRenderDirty(); };
    curveEditor.onEndEdit = [this] { commitCurveEdit(); };

    // The settings count as changed after every pattern edit, but a new render is scheduled only
    // with Auto Remix on and a take already present. Before the first CREATE, an edit renders
    // nothing.
    workflowPanel.onPatternChanged = [this]
    {
        workflowPanel.markSettingsChanged();
        if (autoRegenerateOnChange && hasRenderedTake)
            scheduleAutoRegenerate(); // stands still while a state is restored or slots are filled
    };
    workflowPanel.onAdvancedChanged = [this] { advancedChanged(); };
    workflowPanel.onFillEmpty = [this] { fillEmptyTakes(); };
    // The panel hands over shared ownership, so the take stays alive for the whole of restoreTake
    // even if its slot is replaced meanwhile.
    workflowPanel.onTakeRestored = [this] (std::shared_ptr<quimber::RenderedTake> take) { restoreTake (std::move (take)); };
    workflowPanel.onCurvesRestored = [this] (juce::ValueTree curves) { reloadLiveCurves (curves); };

    statusLabel.setText ("Load one or two sources, choose a rhythm, then CREATE", juce::dontSendNotification);

    // With an empty pattern list the panel keeps its own starting pattern, because getPattern
    // would have no valid index.
    if (engine->getNumPatterns() > 0)
        workflowPanel.setPattern (juce::String (engine->getPattern (engine->getPatternIndex()).roles), false);
}

// Adds the overlays, drag handles, menu, DAW Mode and Swing, then runs the theme pass over nearly
// everything built so far. Steps after applyThemeColours are placed there because the pass would
// otherwise overwrite them or include components meant to be left out.
void FullMainComponent::setupToolbar()
{
    addChildComponent (midiMapOverlay);
    // The trigger is set first, so the rebuilt map shows the new state. The toggle takes another
    // route, armMidiTriggerFromToggle, which also opens the map when the trigger is enabled.
    midiMapOverlay.onArm = [this] (bool armed)
    {
        setMidiTrigger (armed);
        rebuildMidiPerformance();
    };
    addChildComponent (exportChoiceOverlay);
    // Choice 1 exports audio and 2 exports MIDI. Any other value does nothing.
    exportChoiceOverlay.onChoice = [this] (int choice)
    {
        if (choice == 1)
            exportRenderedWav();
        else if (choice == 2)
            exportGrooveMidi();
    };

    midiMapButton.setButtonText ("MIDI MAP");
    midiMapButton.setComponentID ("midi-map-open");
    midiMapButton.onClick = [this] { showMidiMap(); };
    addAndMakeVisible (midiMapButton);

    struct Handle { quimber::FileDragHandle& handle; const char* text; const char* id; const char* tooltip; bool midi; };
    // h is a copy that ends with each pass, so the lambdas copy its midi flag. handle refers
    // through it to the member itself, which is why capturing that by reference remains valid.
    for (auto h : { Handle { audioDragHandle, "AUDIO", "drag-audio",
                             "Drag to an existing audio track or empty arrange space. The waveform also drags audio.", false },
                    Handle { midiDragHandle, "MIDI", "drag-midi",
                             "Drag rhythm and velocity to an existing instrument/MIDI track or empty arrange space. MIDI "
                             "contains no audio.",
                             true } })
    {
        auto& handle = h.handle;
        handle.setButtonText (h.text);
        handle.setComponentID (h.id);
        handle.setTooltip (h.tooltip);
        // There is no take to drag when the window is built, so the handles start disabled.
        handle.setEnabled (false);
        handle.getFile = [this, midi = h.midi] { return prepareDragFile (midi); };
        handle.onDragStarting = [this, &handle] { handleDragStarting (handle.file); };
        // A drag that fails is handled in two parts: this one reverses what handleDragStarting
        // did, while onDragFailed only tells the user.
        handle.undoDragStarting = [this, &handle] { handleDragStartFailed (handle.file); };
        handle.onDragFailed = [this] { statusLabel.setText (dragFailedStatus, juce::dontSendNotification); };
        addAndMakeVisible (handle);
    }

    newTakeSelectedButton.setButtonText ("NEW TAKE SELECTED");
    newTakeSelectedButton.setComponentID ("create-selected");
    newTakeSelectedButton.setTooltip ("Generate new sounds in the selected regions of the original take. Other original "
                                      "regions stay fixed.");
    newTakeSelectedButton.getProperties().set (ModernLookAndFeel::primaryProperty, true);
    newTakeSelectedButton.setEnabled (false);
    newTakeSelectedButton.onClick = [this] { createSelectedTake(); };
    addAndMakeVisible (newTakeSelectedButton);

    // Selecting regions on the take view is what updates the NEW TAKE SELECTED button, which
    // starts disabled because nothing is selected yet.
    waveformViews[2]->onSelectionChanged = [this] { refreshSelectionControls(); };

   #if OSTREL_HAS_ARTWORK
    wordmark = juce::Drawable::createFromImageData (BinaryData::brand_wordmark_svg, (size_t) BinaryData::brand_wordmark_svgSize);
   #endif

    menuButton.setButtonText ("SET");
    menuButton.setTooltip ("Help, controls, workflow, about, interface size and support information.");
    menuButton.onClick = [this] { showMainMenu(); };
    addAndMakeVisible (menuButton);

    addChildComponent (helpOverlay);
    helpButton.setVisible (true);

    dawModeToggle.setButtonText ("DAW Mode");
    dawModeToggle.setTooltip ("Keep Ostrel silent while the exported audio plays in your DAW. Host tempo sync stays active. "
                              "PLAY explicitly auditions; uncheck to resume automatic Host/MIDI playback.");
    dawModeToggle.setComponentID ("daw-mode");
    dawModeToggle.onClick = [this] { dawModeClicked(); };
    addAndMakeVisible (dawModeToggle);

    configureKnob (quimber::swingKnob, swingSlider, swingLabel);
    // The value is set silently and before the handler exists, so building the window never runs
    // swingChanged. The Auto button below sends its change synchronously, so there swingChanged
    // does run.
    swingSlider.setValue (quimber::knobTable()[quimber::swingKnob].initial, juce::dontSendNotification);
    swingSlider.onValueChange = [this] { swingChanged(); }; // not a listener: only this acts
    addAndMakeVisible (swingSlider);
    addAndMakeVisible (swingLabel);
    autoSwingButton.setButtonText ("Auto");
    autoSwingButton.setComponentID ("auto-swing");
    autoSwingButton.onClick = [this] { swingSlider.setValue (getStyleDefaults().swing, juce::sendNotificationSync); };
    addAndMakeVisible (autoSwingButton);

    useSelectedStyleButton.setButtonText ("Use selected style");
    useSelectedStyleButton.setComponentID ("automatic-rhythm");
    useSelectedStyleButton.setTooltip (
        "Use the selected style for new takes. The imported exact rhythm stays in its saved audio take.");
    useSelectedStyleButton.onClick = [this] { useSelectedStyle(); };
    addChildComponent (useSelectedStyleButton);

    workflowPanel.onFillEmpty = [this] { fillEmptyTakes(); };

    // Runs after the children above have been added. The two captions that follow are added later
    // so the pass misses them, and the CREATE text colour is set later because the pass gives
    // every text button it meets the light theme colour.
    applyThemeColours();
    addAndMakeVisible (sliceShapeLabel);
    addAndMakeVisible (spreadLabel);
    assignComponentIds();
    createButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff211006)); // dark on the primary fill

    for (int i = 0; i < 2; ++i)
        waveformViews[(size_t) i]->setColours (juce::Colour (0xffd8d8d8), juce::Colour (0xff0a0a0b));
    waveformViews[2]->setColours (themeAccent, juce::Colour (0xff0a0a0b));
    waveformViews[2]->setPatternColours (themeAccent, juce::Colour (0xffa8a8ad));
}

// Walks all descendants except the help overlay and recolours them by type. This includes labels
// inside other controls, such as the text boxes of sliders. Only the typeface of a label changes:
// an 18 px bold caption stays 18 px and bold. Colours set earlier on these types are lost, so
// exceptions belong after the call.
void FullMainComponent::applyThemeColours()
{
    const auto face = resolveFontFace ("Segoe UI");
    forEachDescendant (*this, &helpOverlay, [&face] (juce::Component& c)
    {
        if (auto* label = dynamic_cast<juce::Label*> (&c))
        {
            label->setColour (juce::Label::textColourId, themeText);
            const auto current = label->getFont();
            label->setFont (juce::Font (face, current.getHeight(), current.getStyleFlags()));
        }
        else if (auto* toggle = dynamic_cast<juce::ToggleButton*> (&c))
        {
            toggle->setColour (juce::ToggleButton::textColourId, themeText);
            toggle->setColour (juce::ToggleButton::tickColourId, themeAccent);
        }
        else if (auto* button = dynamic_cast<juce::TextButton*> (&c))
        {
            button->setColour (juce::TextButton::textColourOffId, themeText);
            button->setColour (juce::TextButton::textColourOnId, themeAccent);
        }
        else if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
        {
            box->setColour (juce::ComboBox::textColourId, themeText);
            box->setColour (juce::ComboBox::arrowColourId, themeAccent);
        }
    });
}

// Gives the main controls fixed ids, and the same text as component name. setName does not alter
// what a button or label displays. The ids should stay unique and stable, since a component is
// looked up by this exact string.
void FullMainComponent::assignComponentIds()
{
    const std::pair<juce::Component*, const char*> ids[] = {
        { &loadButtons[0], "load-a" }, { &loadButtons[1], "load-b" }, { &normalizeButtons[0], "normalize-a" },
        { &normalizeButtons[1], "normalize-b" }, { &createButton, "create" }, { &playButton, "play" },
        { &exportButton, "export" }, { &helpButton, "help" }, { &menuButton, "menu" }, { &hostSyncToggle, "host-sync" },
        { &midiTriggerToggle, "midi-trigger" }, { &autoRemixToggle, "auto-remix" }, { &styleBox, "pattern-preset" },
        { &tempoEditor, "tempo" }, { &autoGrooveButton, "auto-groove" }, { &autoSpreadButton, "auto-spread" },
        { &autoFillsButton, "auto-fills" }, { &statusLabel, "main-status" }, { &tempoButton, "tempo-label" },
    };
    for (const auto& [component, id] : ids)
    {
        component->setComponentID (id);
        component->setName (id);
    }
}
