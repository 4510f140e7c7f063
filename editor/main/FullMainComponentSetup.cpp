// Construction, destruction and the theme pass of the main window.
#include "editor/main/FullMainComponent.h"

#include "editor/export/TakeExport.h"
#include "platform/Fonts.h"

#if __has_include("BinaryData.h")
 #include "BinaryData.h"
 #define OSTREL_HAS_ARTWORK 1
#else
 #define OSTREL_HAS_ARTWORK 0
#endif

namespace
{
const juce::Colour themeText { 0xfff4f5f6 };
const juce::Colour themeAccent { 0xfff8701c };

// Every component below root, depth first, except skip and everything inside it.
template <typename Visit>
void forEachDescendant (juce::Component& root, const juce::Component* skip, Visit&& visit)
{
    for (auto* child : root.getChildren())
    {
        if (child == skip)
            continue;
        visit (*child);
        forEachDescendant (*child, skip, visit);
    }
}
} // namespace

FullMainComponent::FullMainComponent()
{
    setupEngineAndSettings();
    setupWaveforms();
    setupSourcePanel();
    setupCurvesAndKnobs();
    setupToolbar();

    ready = true;
    refreshControls(); // no processor is attached yet: its processor steps are skipped
    resized();
    startTimer (timerIntervalMs);
}

FullMainComponent::~FullMainComponent()
{
    stopSourceAudition();

    ready = false;
    stopTimer();

    // The worker's thread goes first, whatever state it is in: nothing it may still touch is
    // destroyed before it has been joined.
    liveRenderWorker.stop();

    juce::PopupMenu::dismissAllActiveMenus();
    if (auto* dialog = bpmDialog.getComponent())
    {
        dialog->setLookAndFeel (nullptr);
        dialog->exitModalState (0);
    }
    bpmDialog = nullptr;

    for (size_t i = 0; i < 2 && i < waveformViews.size(); ++i)
        if (waveformViews[i] != nullptr)
            waveformViews[i]->removeListener (this);
    waveformViews.clear();

    setLookAndFeel (nullptr);
}

bool FullMainComponent::viewsExist() const
{
    return waveformViews.size() == 3 && waveformViews[0] != nullptr && waveformViews[1] != nullptr
           && waveformViews[2] != nullptr;
}

juce::Slider* FullMainComponent::knob (int index)
{
    juce::Slider* knobs[] = { &sliceShapeSlider, &spreadSlider, &fillsSlider, &timingMinSlider, &timingMaxSlider,
                              &silenceSlider, &sensitivitySlider, &varietyASlider, &varietyBSlider, &swingSlider };
    return index >= 0 && index < (int) std::size (knobs) ? knobs[index] : nullptr;
}

void FullMainComponent::setupEngineAndSettings()
{
    formatManager.registerBasicFormats();
    lookAndFeel = std::make_unique<ModernLookAndFeel>();
    setLookAndFeel (lookAndFeel.get());
    patternManager = std::make_unique<GroovePatternManager>();
    engine = std::make_unique<RemixAudioProcessor>();
    sourceSampleRates = { 44100.0, 44100.0 };

    settingsOptions.applicationName = "Ostrel";
    settingsOptions.filenameSuffix = ".settings";
    settingsOptions.folderName = "Ostrel";
    settingsOptions.osxLibrarySubFolder = "Application Support/Ostrel";
    settingsOptions.storageFormat = juce::PropertiesFile::storeAsXML;
}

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
    takeView.onDragStarting = [this] { handleDragStarting (waveformViews[2]->getCurrentDragFile()); };
    takeView.onDragStartFailed = [this] { handleDragStartFailed (waveformViews[2]->getCurrentDragFile()); };
    takeView.getDragFile = [this] { return prepareDragFile (false).getFullPathName(); };

    for (int i = 0; i < 2; ++i)
    {
        auto& view = *waveformViews[(size_t) i];
        auto& full = fullViewButtons[(size_t) i];
        auto& play = sourcePlayButtons[(size_t) i];

        full.setButtonText ("Full");
        full.setComponentID ("full-view-" + juce::String (i));
        full.onClick = [this, i] { showSourceWhole (i); };
        play.setButtonText ("Play");
        play.setComponentID ("source-play-" + juce::String (i));
        play.onClick = [this, i]
        {
            auditionSourceSelection (i);
            waveformViews[(size_t) i]->grabKeyboardFocus();
        };

        view.setTitle (i == 0 ? "Source A" : "Source B");
        view.getFullResolutionBuffer = [this, i] { return engine != nullptr ? engine->getSources().getBuffer (i) : nullptr; };
        view.onFileRequested = [safeThis = juce::Component::SafePointer<FullMainComponent> (this), i]
        {
            if (auto* self = safeThis.getComponent())
                self->chooseSourceFile (i);
        };
        view.onRangeChanged = [this, i] (double start, double end) { applySourceRange (i, start, end); };
        view.onAuditionRequested = [this, i] { auditionSourceSelection (i); };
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

void FullMainComponent::setupSourcePanel()
{
    for (auto* b : { &loadButtons[0], &loadButtons[1], &normalizeButtons[0], &normalizeButtons[1], &tempoButton,
                     &createButton, &playButton, &exportButton, &helpButton, &autoGrooveButton, &autoSpreadButton,
                     &autoFillsButton })
    {
        b->setLookAndFeel (lookAndFeel.get());
        b->addListener (this);
        addAndMakeVisible (*b);
    }
    tempoButton.setButtonText ("BPM");
    helpButton.setButtonText ("?");
    for (auto* b : { &autoGrooveButton, &autoSpreadButton, &autoFillsButton })
        b->setButtonText ("Auto");

    tempoEditor.onReturnKey = [this] { commitTempoText(); };
    tempoEditor.onFocusLost = [this] { commitTempoText(); };
    addAndMakeVisible (tempoEditor);

    styleLabel.setText ("Style", juce::dontSendNotification);
    addAndMakeVisible (styleLabel);
    styleBox.addListener (this);
    addAndMakeVisible (styleBox);

    struct KnobRow { juce::Slider& slider; juce::Label& caption; };
    KnobRow knobs[] = { { sliceShapeSlider, sliceShapeLabel }, { spreadSlider, spreadLabel }, { fillsSlider, fillsLabel },
                        { timingMinSlider, timingMinLabel }, { timingMaxSlider, timingMaxLabel },
                        { silenceSlider, silenceLabel }, { sensitivitySlider, sensitivityLabel },
                        { varietyASlider, varietyALabel }, { varietyBSlider, varietyBLabel } };
    for (int i = 0; i < (int) std::size (knobs); ++i)
    {
        auto& slider = knobs[i].slider;
        slider.setComponentID ("knob-" + juce::String (i));
        slider.setLookAndFeel (lookAndFeel.get());
        slider.addListener (this);
        slider.onValueChange = [this, &slider] { rememberKnobValue (slider); };
        addAndMakeVisible (slider);
        // The Slice Shape and Spread captions join after the theme pass and keep the look's colour.
        if (i >= 2)
            addAndMakeVisible (knobs[i].caption);
    }
    sliceShapeLabel.setComponentID ("label-groove");
    spreadLabel.setComponentID ("label-spread");
    fillsLabel.setComponentID ("label-fills");

    autoRemixToggle.setToggleState (autoRegenerateOnChange, juce::dontSendNotification);
    autoRemixToggle.onClick = [this] { autoRegenerateOnChange = autoRemixToggle.getToggleState(); };
    hostSyncToggle.setToggleState (hostSyncEnabled, juce::dontSendNotification);
    hostSyncToggle.onClick = [this] { hostSyncClicked(); };
    midiTriggerToggle.setToggleState (midiTriggerEnabled, juce::dontSendNotification);
    midiTriggerToggle.onClick = [this] { armMidiTriggerFromToggle(); };
    for (auto* t : { &autoRemixToggle, &hostSyncToggle, &midiTriggerToggle })
        addAndMakeVisible (*t);

    for (auto& label : sourceInfoLabels)
    {
        label.setText ("No audio loaded", juce::dontSendNotification);
        addAndMakeVisible (label);
    }
    addAndMakeVisible (takeInfoLabel);
    addAndMakeVisible (statusLabel);

    setWantsKeyboardFocus (true);
}

void FullMainComponent::setupCurvesAndKnobs()
{
    addAndMakeVisible (workflowPanel);
    workflowPanel.curvesButton.setComponentID ("groove-curves");
    workflowPanel.curvesButton.setVisible (false);
    workflowPanel.curvesButton.onClick = [this]
    {
        curvesPanelShown = ! curvesPanelShown;
        resized();
    };

    addChildComponent (curveEditor);
    curveEditor.setLiveCurves (&liveCurves);
    curveEditor.updateControls();
    curveEditor.onBeginEdit = [this] { curveEditSnapshot = createLiveCurvesTree(); };
    curveEditor.onCurveChanged = [this] { markLiveRenderDirty(); };
    curveEditor.onEditCancelled = [this] { markLiveRenderDirty(); };
    curveEditor.onEndEdit = [this] { commitCurveEdit(); };

    workflowPanel.onPatternChanged = [this]
    {
        workflowPanel.markSettingsChanged();
        if (autoRegenerateOnChange && hasRenderedTake)
            scheduleAutoRegenerate(); // stands still while a state is restored or slots are filled
    };
    workflowPanel.onAdvancedChanged = [this]
    {
        if (workflowPanel.advancedToggle.getToggleState())
            curvesPanelShown = false;
        resized();
    };
    workflowPanel.onFillEmpty = [this] { fillEmptyTakes(); };
    workflowPanel.onTakeRestored = [this] (std::shared_ptr<quimber::RenderedTake> take) { restoreTake (std::move (take)); };
    workflowPanel.onCurvesRestored = [this] (juce::ValueTree curves) { reloadLiveCurves (curves); };

    statusLabel.setText ("Load one or two sources, choose a rhythm, then CREATE", juce::dontSendNotification);

    // The Slice Shape, Spread and Fills knob settings come with the controls work.

    if (engine->getNumPatterns() > 0)
        workflowPanel.setPattern (juce::String (engine->getPattern (engine->getPatternIndex()).roles), false);
}

void FullMainComponent::setupToolbar()
{
    addChildComponent (midiMapOverlay);
    midiMapOverlay.onArm = [this] (bool armed)
    {
        setMidiTrigger (armed);
        rebuildMidiPerformance();
    };
    addChildComponent (exportChoiceOverlay);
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

    struct Handle { quimber::FileDragHandle& handle; const char* text; const char* id; bool midi; };
    for (auto h : { Handle { audioDragHandle, "AUDIO", "drag-audio", false }, Handle { midiDragHandle, "MIDI", "drag-midi", true } })
    {
        auto& handle = h.handle;
        handle.setButtonText (h.text);
        handle.setComponentID (h.id);
        handle.setEnabled (false);
        handle.getFile = [this, midi = h.midi] { return prepareDragFile (midi); };
        handle.onDragStarting = [this, &handle] { handleDragStarting (handle.file); };
        handle.undoDragStarting = [this, &handle] { handleDragStartFailed (handle.file); };
        handle.onDragFailed = [this] { statusLabel.setText (dragFailedStatus, juce::dontSendNotification); };
        addAndMakeVisible (handle);
    }

    newTakeSelectedButton.setButtonText ("NEW TAKE SELECTED");
    newTakeSelectedButton.setComponentID ("create-selected");
    newTakeSelectedButton.setEnabled (false);
    newTakeSelectedButton.onClick = [this] { createSelectedTake(); };
    addAndMakeVisible (newTakeSelectedButton);

    waveformViews[2]->onSelectionChanged = [this] { refreshSelectionControls(); };

   #if OSTREL_HAS_ARTWORK
    wordmark = juce::Drawable::createFromImageData (BinaryData::brand_wordmark_svg, (size_t) BinaryData::brand_wordmark_svgSize);
   #endif

    menuButton.setButtonText ("SET");
    menuButton.onClick = [this] { showMainMenu(); };
    addAndMakeVisible (menuButton);

    addChildComponent (helpOverlay);
    helpButton.setVisible (true);

    dawModeToggle.setComponentID ("daw-mode");
    dawModeToggle.onClick = [this] { dawModeClicked(); };
    addAndMakeVisible (dawModeToggle);

    swingSlider.setComponentID ("knob-9");
    swingSlider.onValueChange = [this] { swingChanged(); };
    addAndMakeVisible (swingSlider);
    swingLabel.setComponentID ("label-swing");
    addAndMakeVisible (swingLabel);
    autoSwingButton.setButtonText ("Auto");
    autoSwingButton.setComponentID ("auto-swing");
    autoSwingButton.onClick = [this] { swingSlider.setValue (getStyleDefaults().swing, juce::sendNotificationSync); };
    addAndMakeVisible (autoSwingButton);

    // The Variety ranges come with the controls work.

    useSelectedStyleButton.setButtonText ("Use selected style");
    useSelectedStyleButton.setComponentID ("automatic-rhythm");
    useSelectedStyleButton.onClick = [this] { useSelectedStyle(); };
    addChildComponent (useSelectedStyleButton);

    workflowPanel.onFillEmpty = [this] { fillEmptyTakes(); };

    applyThemeColours();
    addAndMakeVisible (sliceShapeLabel);
    addAndMakeVisible (spreadLabel);
    assignComponentIds();
    // The final texts, fonts and colours of the controls come with the controls work.

    for (int i = 0; i < 2; ++i)
        waveformViews[(size_t) i]->setColours (juce::Colour (0xffd8d8d8), juce::Colour (0xff0a0a0b));
    waveformViews[2]->setColours (themeAccent, juce::Colour (0xff0a0a0b));
    waveformViews[2]->setPatternColours (themeAccent, juce::Colour (0xffa8a8ad));
}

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
