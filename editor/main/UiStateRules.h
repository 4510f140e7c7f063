#pragma once

#include "editor/main/KnobTable.h"
#include "engine/curves/EventCurves.h"
#include "engine/generation/SourceSelection.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <optional>

// How the window reads its UI state document back: every value's default, clamp and fallback,
// apart from the window that applies them.
namespace quimber::uistate
{
constexpr const char* recallRefusedStatus = "Source files changed or missing - saved variations were not recalled";

// "uiScale": text that is no number reads as 0; non-finite gives 1; held to 0.8..1.5.
float readUiScale (const juce::ValueTree& root);

// The editor's size for a scale: the logical 1080 x 870 scaled, halves rounded to even.
struct EditorSize
{
    int width = 0, height = 0;
};
EditorSize editorSizeFor (float scale);

int readMidiKey (const juce::ValueTree& root);                 // 0..127, default 60
int readSnapMode (const juce::ValueTree& root, int source);    // as stored, default 2 (the view checks it)

// "bpm" of a Controls tree: 60..200, 120 when missing or not a finite number.
float readBpm (const juce::ValueTree& controls);

// "preset": a style index 0..styleCount - 1, default 0.
int readPreset (const juce::ValueTree& controls, int styleCount);

// A finite number stored under name; none when it is missing or unreadable.
std::optional<double> readFinite (const juce::ValueTree& tree, const juce::Identifier& name);

// "phraseBars", "curveMode0..3" and "curveAmount0..3" into the presets (the curves stay).
void readPhrasePresets (const juce::ValueTree& controls, EventCurves& presets);

// Source i's stored range and gain; the parts that are out of range keep the whole source at gain 1.
SourceSelection readSelection (const juce::ValueTree& controls, int source);

// Sensitivity of a Controls tree as a fraction 0..1 (stored in percent, default 50).
float readSensitivity (const juce::ValueTree& controls);

// The document's "Controls" child, or, for a document older than it, one built from the root's
// older keys.
juce::ValueTree controlsOf (const juce::ValueTree& root);

// The ten knobs of the "Controls" tree, in the tree's order: each one's property and its knob.
struct StoredKnob
{
    const char* name;
    KnobIndex knob;
};
const std::array<StoredKnob, numKnobs>& storedKnobs();

// The "Controls" values of a window at its defaults, with the given step pattern.
juce::ValueTree defaultControls (const juce::String& steps);

// A stored "Controls" tree in the form the window writes today, so that values decide whether the
// settings changed, not the text of a release that wrote fewer of them: today's properties in
// today's order, each the stored value read as today's type, else (missing or unreadable) the
// default's; each of today's children the stored one of its type, else the default's, else today's.
juce::ValueTree inTodaysForm (const juce::ValueTree& stored, const juce::ValueTree& today, const juce::ValueTree& defaults);
} // namespace quimber::uistate
