#pragma once

#include "editor/export/FileExport.h"
#include "editor/export/TransportSnapshot.h"
#include "editor/main/CaptureThrottle.h"
#include "editor/main/LayerFocusKeeper.h"
#include "editor/main/MainMenus.h"
#include "editor/main/StatusMessageHold.h"
#include "editor/main/StyleDefaults.h"
#include "editor/panels/ExportChoiceOverlay.h"
#include "editor/panels/FileDragHandle.h"
#include "editor/panels/HelpOverlay.h"
#include "editor/panels/MidiMapOverlay.h"
#include "editor/panels/WorkflowPanel.h"
#include "engine/curves/EventCurves.h"
#include "engine/curves/LiveCurves.h"
#include "engine/generation/RemixAudioProcessor.h"
#include "engine/generation/SourceSelection.h"
#include "engine/records/Arrangement.h"
#include "engine/records/RenderedTake.h"
#include "engine/records/SliceTextCache.h"
#include "engine/styles/GroovePatternManager.h"
#include "platform/FileChoosers.h"
#include "processor/EditorLink.h"
#include "processor/LiveRenderWorker.h"
#include "processor/MidiPerformance.h"
#include "views/ModernLookAndFeel.h"
#include "views/curves/CurveEditor.h"
#include "views/waveform/WaveformDisplay.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AudioOutputStatus;
class QuimberAudioProcessor;
struct CurrentTake;
struct TemporaryFiles;

// The whole plug-in window: its own remix engine, style list and live render worker, the three
// waveform views, the curve editor, the workflow panel, the overlays and every control. Laid out
// for 1080 x 870; the editor scales it. Message thread only.
//
// The definitions are split by concern, one file each:
//   Setup (construction, destruction, theme), Processor (attach, editor link, drags),
//   Controls (buttons, knobs, style box, keys), Menus, Layout, Painting, Transport (timer, PLAY,
//   DAW Mode, MIDI Trigger, status line), Creation (CREATE, NEW TAKE SELECTED, delivery),
//   State (UI document, settings files), LiveCurves, Sources (files, slices, tempo),
//   Export (export and drag files), Recall (take recall, fill, style defaults), MidiMap.
class FullMainComponent : public juce::Component,
                          public juce::Button::Listener,
                          public juce::Slider::Listener,
                          public juce::ComboBox::Listener,
                          public juce::Timer,
                          public juce::FileDragAndDropTarget,
                          public WaveformDisplayListener,
                          public EditorLink
{
public:
    static constexpr int logicalWidth = 1080;
    static constexpr int logicalHeight = 870;
    static constexpr int timerIntervalMs = 33;

    FullMainComponent();
    // With another re-render step for the live render worker (tests slow it down or make it fail).
    explicit FullMainComponent (LiveRenderWorker::RenderFunction liveRenderStep);
    ~FullMainComponent() override;

    //==============================================================================
    // Processor (FullMainComponentProcessor.cpp)
    void attachProcessor (juce::AudioProcessor* p);
    void cancelPendingDrags();
    // The stand-alone app's audio output; none inside a host, where the host's output is taken to run.
    void setAudioOutputStatus (const AudioOutputStatus* status);

    // EditorLink: what the processor asks of the window when it detaches or captures state.
    void cancelCurveDrag() override;
    void finishPendingLiveRender() override;

    //==============================================================================
    // Painting and layout (FullMainComponentPainting.cpp, FullMainComponentLayout.cpp)
    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    // Controls and menus (FullMainComponentControls.cpp, FullMainComponentMenus.cpp)
    bool keyPressed (const juce::KeyPress& key) override;
    void focusLost (FocusChangeType) override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void showMainMenu();
    void showCurveShapesDialog();
    void handleMenuCommand (int itemId);

    //==============================================================================
    // Timer and transport (FullMainComponentTransport.cpp)
    void focusGained (FocusChangeType) override;
    void timerCallback() override;
    void refreshControls();
    void updatePlayheads();
    void scheduleAutoRegenerate();
    void togglePlayback();
    void setMidiTrigger (bool armed);
    void handOffToDaw();
    void updateStatusLine();

    //==============================================================================
    // Take creation (FullMainComponentCreation.cpp)
    void createTake();
    // takeBpm: the tempo the take was made at (its arrangement's), which the processor plays it at.
    bool deliverRenderedAudio (const juce::MemoryBlock& wav, double sampleRate, double takeBpm);
    void captureCurrentTake (const juce::MemoryBlock& wav, double sampleRate);
    void createSelectedTake();
    void refreshSelectionControls();
    void registerTemporaryFile (const juce::File& file);
    void unregisterTemporaryFile (const juce::File& file);

    //==============================================================================
    // UI state document and settings files (FullMainComponentState.cpp)
    void saveFullState (juce::MemoryBlock& destination) override; // also the EditorLink call
    void loadFullState (const void* data, int size);
    juce::ValueTree createControlsTree() const;
    void applyControlsTree (const juce::ValueTree& controls);
    juce::File lastSampleFolderFile() const;
    juce::File initialBrowseFolder (int source) const;

    //==============================================================================
    // Live curves (FullMainComponentLiveCurves.cpp)
    juce::ValueTree createLiveCurvesTree() const;
    void markLiveRenderDirty();
    void followCurrentTake();
    bool updateLiveRender (bool waitForResult);
    void submitLiveJob (double timingMinMs, double timingMaxMs, double deviceRate);
    void commitCurveEdit();
    void rebuildMidiPerformance();

    //==============================================================================
    // Sources, slices and tempo (FullMainComponentSources.cpp)
    void chooseSourceFile (int source);
    bool loadSourceFile (const juce::File& file, int source);
    void refreshSource (int source, double sampleRate);
    void updateSourceLabels (const juce::File& file, int source);
    void updateSourceControls();
    void refreshTransportControls();
    void normalizeSource (int source);
    void showBpmDialog();
    void updateTempoTooltip();
    bool handleSourceKey (const juce::KeyPress& key);
    void auditionSourceSelection (int source);
    // The Sensitivity knob (fraction 0..1): every loaded source detected again, its markers shown.
    void redetectSourcesAtSensitivity (float sensitivity);
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void sliceMoved (std::int64_t oldStartSample, std::int64_t newStartSample, int sourceIndex) override;
    void sliceRemoved (int sliceIndex, int sourceIndex) override;
    void sliceAdded (std::int64_t samplePosition, int sourceIndex) override;

    //==============================================================================
    // Export and drag (FullMainComponentExport.cpp)
    void exportRenderedWav();
    void exportGrooveMidi();
    juce::File prepareDragFile (bool midi);
    void updateDragState();

    //==============================================================================
    // Take recall, batch fill and style defaults (FullMainComponentRecall.cpp)
    void restoreTake (std::shared_ptr<quimber::RenderedTake> take);
    void fillEmptyTakes();
    void useSelectedStyle();
    StyleDefaults getStyleDefaults() const;
    void applyStyleDefaults();

private:
    friend struct FullMainComponentTestAccess;
    friend struct MainWindowTransportTestAccess;
    friend struct StandaloneOutputTestAccess;
    friend struct MainWindowLayoutTestAccess; // layout and painting tests
    friend struct MainWindowControlsTestAccess;
    friend struct MainWindowCreationTestAccess;
    friend struct CreateTakeBenchAccess;

    // Setup steps of the constructor (FullMainComponentSetup.cpp).
    void setupEngineAndSettings();
    void setupWaveforms();
    void setupSourcePanel();
    void setupCurvesAndKnobs();
    void setupToolbar();
    void applyThemeColours();
    void assignComponentIds();
    bool viewsExist() const;

    // Controls and menus: a knob's range, look, texts and caption (Setup); the SET menu's state,
    // "Reset all settings to default" and the interface size (Menus).
    void configureKnob (int index, juce::Slider& slider, juce::Label& caption);
    // The shown alert or overlay that owns the keys and the focus (the frontmost), or null.
    juce::Component* frontLayer() const;
    quimber::mainmenu::MainMenuState mainMenuState() const;
    void resetAllSettings();
    void setInterfaceSize (int percent);

    // Routed handlers whose whole effect is one small step (the files of their concerns).
    void rememberKnobValue (juce::Slider& slider);  // Controls
    void swingChanged();                            // Controls
    void openExportChooser();                       // Export
    void showMidiMap();                             // MidiMap
    void armMidiTriggerFromToggle();                // MidiMap
    void dawModeClicked();                          // Transport
    void hostSyncClicked();                         // Transport
    void applySourceRange (int source, double start, double end); // Sources
    void commitTempoText();                         // Sources
    void showSourceWhole (int source);              // Sources
    void handleDragStarting (const juce::File& file); // Export
    void handleDragStartFailed (const juce::File& file); // Export
    void exportFinished (FileExport::Outcome outcome, const juce::File& file, WriteFailure failure); // Export
    CurrentTake currentTakeForExport() const;       // Export
    TemporaryFiles temporaryFilesForDrags();        // Export
    void reloadLiveCurves (const juce::ValueTree& curves); // LiveCurves

    // Live curves (FullMainComponentLiveCurves.cpp): the steps of a gesture, a taken result and
    // an asset slot, and the CURVES and Advanced buttons.
    friend struct MainWindowLiveCurvesTestAccess;
    friend struct LiveCurvesBenchAccess;
    void beginCurveEdit();
    void applyLiveResult (LiveRenderOutput& output, QuimberAudioProcessor& q);
    std::shared_ptr<const quimber::MidiPerformance::Asset> buildSlotAsset (int slot, const std::shared_ptr<quimber::RenderedTake>& take,
                                                                           double deviceRate, bool liveLayerBusy) const;
    void toggleCurvesPanel();
    void advancedChanged();
    void showCurvesOrAdvanced();

    // Timer and transport steps (FullMainComponentTransport.cpp).
    double nowMs() const;
    void refreshButtons();
    void followHostAndParameters (QuimberAudioProcessor& q);
    void storeStateIfChanged (QuimberAudioProcessor& q, const juce::String& controlsXml);
    void refreshStatusLine(); // the timer's own refresh: a fresh message stays readable
    void showPlaybackState (const QuimberAudioProcessor& q);

    // Sources, slices and tempo (FullMainComponentSources.cpp).
    friend struct SourcesTestAccess;
    bool isSourceLoaded (int source) const;
    void rememberSampleFolder (const juce::File& loadedFile);
    void scheduleRegenerationAfterChange();
    void afterSliceEdit (int source);
    void applyTempo (double newBpm);
    void finishBpmDialog (int result, const juce::String& text);

    // UI state document and take recall (FullMainComponentState.cpp, FullMainComponentRecall.cpp).
    friend struct MainWindowStateTestAccess;
    friend struct UiStateBenchAccess;
    juce::Slider& knobFor (const char* name); // by its property in the "Controls" tree
    void setKnobFromControls (const juce::ValueTree& controls, const char* name);
    // take holds the engine's state for as long as the tree's deferred slice lists are written.
    juce::ValueTree createLiveEngineTree (quimber::RenderedTake& take, quimber::DeferredSliceLists& deferred) const;
    void resetForRestore();
    int applyTempoAndStyle (const juce::ValueTree& controls, bool writeHost); // returns the style index
    void pushKnobsIntoEngine();
    void restoreRenderedAudio (const juce::ValueTree& root);
    juce::String missingSourcesText() const; // the sources kept without their files, named
    juce::String cutShortNotes() const;      // the loaded sources whose files were cut short, named
    void releaseNotRecalled();                // the workflow changed: what a restore could not recall goes
    void releaseKeptWorkflow();               // the sources changed: the kept workflow and what goes with it go
    std::optional<juce::String> contentHashText (int source) const; // of the loaded file's bytes as loaded
    juce::String sourceKeyEntryAsLoaded (int source) const;          // the loaded file as the load found it
    // The "Controls" the document gets: the window's, with what a restore could not recall as it came.
    juce::ValueTree createDocumentControlsTree() const;

    // Take creation steps (FullMainComponentCreation.cpp).
    bool currentTakeIsEditable() const;
    void showSourcesAtEngineRates(); // the source views follow rates the engine's conversions changed

    // Processor steps shared by several handlers (FullMainComponentProcessor.cpp).
    QuimberAudioProcessor* quimberProcessor() const;
    // Nothing can sound: the stand-alone app's output device does not run.
    bool audioOutputMissing() const;
    void stopSourceAudition();
    void writeDawMode (bool on);

    // The knob with component ID "knob-" + index (0..9), or null.
    juce::Slider* knob (int index);
    const juce::Slider* knob (int index) const;

    juce::AudioProcessor* processor = nullptr; // set once by attachProcessor
    const AudioOutputStatus* audioOutput = nullptr;

    //==============================================================================
    // Members in construction order; destruction runs bottom to top.
    juce::String stateSignature;
    int lastPatternParameter = -1;
    float lastBpmParameter = 120.0f;
    juce::MemoryBlock renderedWav;
    juce::TextButton newTakeSelectedButton;
    quimber::FileDragHandle audioDragHandle, midiDragHandle;
    quimber::ExportChoiceOverlay exportChoiceOverlay;
    int midiKey = 60;
    quimber::MidiMapOverlay midiMapOverlay;
    juce::TextButton midiMapButton;
    quimber::MidiPerformance::AssetSet performanceAssets;
    std::array<std::shared_ptr<quimber::RenderedTake>, 5> assetSlotTakes;
    juce::String assetSignature;
    std::int64_t renderRevision = 0;
    std::int64_t assetRevision = -1;
    quimber::EventCurves eventCurves;
    juce::TextButton autoSwingButton;
    int rememberedStyleId = -1;
    quimber::CurveEditor curveEditor;
    quimber::LiveCurves liveCurves;
    bool curvesPanelShown = false;
    juce::ValueTree curveEditSnapshot;
    bool loadingFullState = false;
    std::unique_ptr<FileExport> exportChooser; // the open export dialog and its write, or none
    TransportSnapshot dragHandOffTransport;     // as the last drag's hand-off found it
    bool dragHandOffMidiTrigger = false;
    quimber::WorkflowPanel workflowPanel;
    bool autoRegenerating = false, restoringState = false;
    juce::String lastRenderedControlsXml;
    double autoRegenerateAtMs = 0.0;
    LiveRenderWorker liveRenderWorker;

    // Live-render state.
    std::shared_ptr<quimber::RenderedTake> liveTake;
    std::shared_ptr<const quimber::Arrangement> liveArrangement;
    std::shared_ptr<const quimber::MidiPerformance::Asset> liveAsset;
    std::array<juce::String, 5> assetSlotCurvesXml;
    bool liveRenderDirty = false, liveRenderPending = false, liveRenderFailed = false, applyingLiveResult = false;
    bool liveTakeRenderable = false; // liveTake's arrangement is valid (a take never changes it; checked once)
    double liveTimingMin = 0.0, liveTimingMax = 0.0;
    double liveDeviceRate = 0.0;

    std::unique_ptr<RemixAudioProcessor> engine;
    std::unique_ptr<GroovePatternManager> patternManager;
    juce::AudioFormatManager formatManager;
    std::unique_ptr<ModernLookAndFeel> lookAndFeel;

    std::array<juce::TextButton, 2> loadButtons, normalizeButtons;
    juce::TextButton tempoButton;
    juce::TextEditor tempoEditor;
    juce::TextButton createButton, playButton, exportButton, helpButton;
    juce::ComboBox styleBox;
    juce::Label styleLabel;

    // Generation knobs and their captions: Slice Shape, Spread, Fills, Timing min, Timing max,
    // Silence, Sensitivity ("knob-0" to "knob-6").
    juce::Slider sliceShapeSlider, spreadSlider, fillsSlider, timingMinSlider, timingMaxSlider, silenceSlider, sensitivitySlider;
    juce::Label sliceShapeLabel, spreadLabel, fillsLabel, timingMinLabel, timingMaxLabel, silenceLabel, sensitivityLabel;

    juce::ToggleButton autoRemixToggle, hostSyncToggle, midiTriggerToggle;
    std::array<juce::Label, 2> sourceInfoLabels;
    juce::Label takeInfoLabel;
    std::vector<std::unique_ptr<WaveformDisplay>> waveformViews; // 0 Source A, 1 Source B, 2 the take
    bool ready = false;
    juce::Slider swingSlider;
    juce::Label swingLabel;
    juce::TextButton useSelectedStyleButton;
    bool fillingEmptyTakes = false;
    bool laidOutCustomPattern = false;
    float uiScale = 1.0f;
    juce::TextButton menuButton;
    juce::LookAndFeel_V4 menuLookAndFeel;
    juce::ToggleButton dawModeToggle;
    std::unique_ptr<juce::Drawable> wordmark;
    quimber::HelpOverlay helpOverlay;
    juce::TooltipWindow tooltipWindow { this, 650 };
    std::array<juce::Rectangle<int>, 6> panelAreas; // Source A, Source B, take, controls, knob row, lower panel
    juce::Label statusLabel;
    juce::Component::SafePointer<juce::AlertWindow> bpmDialog;
    float bpm = 120.0f;
    bool transportPlaying = false, hasRenderedTake = false, autoRegenerateOnChange = false, hostSyncEnabled = true,
         midiTriggerEnabled = false, lastHostIsPlaying = false, hostPlayingShown = false;
    std::array<bool, 2> normalized { false, false };

    // Knob values as last pushed: Fills and Sensitivity as fractions.
    float sliceShapeValue = 35.0f, spreadValue = 12.0f, fillsValue = 0.4f, timingMinValue = -0.8f, timingMaxValue = 0.8f,
          silenceValue = 0.0f, sensitivityValue = 0.5f;

    std::array<juce::File, 2> sourceFiles;

    // A source whose file could not be loaded at a restore keeps its place in the document (its
    // path, its part of the source key, its content hash, its slices and rate) until another file
    // is loaded into its slot, so that the session comes back whole with the file. So does a loaded
    // source of a restore that could not recall (a file with other bytes in a source's place), and
    // with it the document's workflow (keptWorkflow), until a file is loaded or a take is made
    // (releaseNotRecalled): the same files at a later opening recall them all.
    struct KeptSource
    {
        juce::String path;
        std::optional<juce::String> keyEntry; // none: the document had no source key
        std::optional<juce::String> hash;     // the document's content hash of the file, if any
        bool fileExists = false;              // there, but it did not load
        SourceSlots::LoadResult refusal = SourceSlots::LoadResult::ok; // why, when it is there
        bool notRecalled = false;             // loaded, but the restore could not recall
        std::optional<std::vector<Slice>> slices; // none: the document had no readable slice list for it
        double rate = 44100.0;
    };
    std::array<std::optional<KeptSource>, 2> keptSources;
    juce::ValueTree keptWorkflow; // the "CreativeWorkflow" a restore could not recall, as it came
    // The document's "Controls" of a restore that could not recall, as they came, while the window
    // shows the defaults: a kept source's range, gain and removed slice positions are written back
    // from it for as long as the source is kept, the phrase presets and sensitivity, with the take
    // view's selection (keptSelection), for as long as the workflow is.
    juce::ValueTree keptControls;
    std::optional<juce::String> keptSelection;
    std::array<std::unique_ptr<FileChoosers::Dialog>, 2> sourceChoosers;
    std::array<SourceSelection, 2> sourceSelections;
    juce::File lastRenderFile;
    juce::PropertiesFile::Options settingsOptions;
    std::array<juce::TextButton, 2> fullViewButtons, sourcePlayButtons;
    int focusedSource = 0;
    juce::Slider varietyASlider, varietyBSlider;
    juce::Label varietyALabel, varietyBLabel;
    juce::TextButton autoSpreadButton, autoGrooveButton, autoFillsButton;

    // What the engine setters received as the style's defaults.
    float styleDefaultShape = 35.0f, styleDefaultSpread = 12.0f, styleDefaultFills = 0.4f, styleDefaultSilence = 0.0f;
    int styleDefaultVarietyA = 3, styleDefaultVarietyB = 3;
    float styleDefaultSensitivity = 0.5f;

    std::array<double, 2> sourceSampleRates { 44100.0, 44100.0 };

    // Timer and transport: the millisecond clock (tests replace it), the hold of a status message
    // and the pace of UI state stores.
    std::function<double()> clock { [] { return juce::Time::getMillisecondCounterHiRes(); } };
    StatusMessageHold statusHold;
    CaptureThrottle captureThrottle;
    // Text of the slices the last state document held (the takes keep the same lists), and its size.
    quimber::SliceTextCache savedSliceTexts;
    std::size_t lastStateBytes = 0;

    LayerFocusKeeper layerFocus { *this, [this] { return frontLayer(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FullMainComponent)
};
