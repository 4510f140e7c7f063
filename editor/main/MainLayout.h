#pragma once

#include "editor/EditorScale.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

// Where every part of the main window sits in its logical 1080 x 870 space. A pure function of
// the three things that change the arrangement; FullMainComponent::resized applies the result.
namespace quimber::mainlayout
{
struct Flags
{
    bool advanced = false;      // the workflow panel's Advanced toggle
    bool curvesPanel = false;   // the curve editor occupies the lower panel
    bool customPattern = false; // the workflow panel's custom step pattern drives generation
};

enum PanelArea
{
    sourceAPanel,
    sourceBPanel,
    takePanel,
    controlsPanel,
    knobRowPanel,
    lowerPanel,
    panelAreaCount
};

struct SourcePanel
{
    juce::Rectangle<int> load, normalize, play, full, info, view;
};

// One cell of the knob row: Slice Shape, Spread, Fills, Swing.
struct KnobCell
{
    juce::Rectangle<int> knob, caption, autoButton;
};

// One advanced control: its caption and its horizontal knob.
struct AdvancedCell
{
    juce::Rectangle<int> label, knob;
};

enum AdvancedControl
{
    timingMin,
    timingMax,
    silence,
    sensitivity,
    varietyA,
    varietyB,
    advancedControlCount
};

constexpr int stepCount = 16;

struct Layout
{
    std::array<juce::Rectangle<int>, panelAreaCount> panels; // lower panel empty when unused

    juce::Rectangle<int> help, menu;
    std::array<SourcePanel, 2> sources;

    juce::Rectangle<int> takeInfo, audioHandle, midiHandle, takeView;

    juce::Rectangle<int> tempoButton, tempoField, styleLabel, styleBox, newTakeSelected, create, workflowPanel;

    // Inside the workflow panel, in its own coordinates: the step buttons right-aligned in the
    // details row and the details line shortened to end before them.
    std::array<juce::Rectangle<int>, stepCount> stepButtons;
    juce::Rectangle<int> workflowDetails;

    std::array<KnobCell, 4> knobRow;
    juce::Rectangle<int> useSelectedStyle;
    bool fillsKnobShown = true;       // false while a custom pattern replaces it
    juce::String fillsCaption;        // "FILLS" or "EXACT RHYTHM"

    juce::Rectangle<int> curveEditor; // the lower panel
    bool curveEditorShown = false;

    std::array<AdvancedCell, advancedControlCount> advanced;
    bool advancedShown = false;

    juce::Rectangle<int> hostSync, midiTrigger, midiMap, autoRemix, dawMode, play, exportButton, status;

    juce::Rectangle<int> overlays; // export chooser, MIDI map and help: the whole window
};

Layout layOut (Flags flags);

// The x positions of the three vertical separators between the knob row's cells.
std::array<int, 3> knobRowSeparators (juce::Rectangle<int> knobRow);
} // namespace quimber::mainlayout
