#pragma once

#include "engine/generation/SourceSelection.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <array>

// The decisions of take creation that need no window.
namespace creation
{
// Two rates count as different from 0.01 Hz on.
bool ratesDiffer (double a, double b);

// The ranges NEW TAKE SELECTED regenerates within: "rangeStart" + i (default 0) and "rangeEnd" + i
// (default 1) of a take's "Controls" tree, each held to a finite value in 0..1, the end never
// before the start; gain 1.
std::array<SourceSelection, 2> storedRanges (const juce::ValueTree& controls);

// A delivered take starts to play by itself only when nothing else drives playback.
bool startsPlaying (bool wasPlaying, bool dawMode, bool midiTriggerEnabled, bool hostIsPlaying);

// NEW TAKE SELECTED and CREATE for the number of selected events of the rendered view.
struct SelectionLook
{
    juce::String selectedText;
    bool selectedEnabled = false;
    bool createPrimary = true;
    juce::Colour createTextColour;
};

// takeEditable: a current take exists, its arrangement is valid and it was made from the loaded sources.
SelectionLook selectionLook (int selected, bool takeEditable);
} // namespace creation
