#pragma once

#include "engine/generation/SourceSlots.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>

// The rules of the two source panels that need no window: where a drop goes, the Normalize gain,
// the file information text (or the missing file's), the load failure text and the colours of the
// Load and Normalize buttons.
namespace sourcepanel
{
// Peaks below this are too quiet to normalise.
constexpr float silentPeak = 0.0001f;
constexpr float normalisedPeak = 0.92f;

// The gain that brings the peak to 0.92, at most 20; none for a silent source.
std::optional<float> normaliseGain (float peak) noexcept;

// The file name without extension and its size ("loop (1.2 MB)").
juce::String infoText (const juce::String& nameWithoutExtension, juce::int64 sizeInBytes);

// The line of a source whose file could not be loaded at a restore, naming the file:
// "Source A missing: /path/beat.wav", or, for a file that is there, with the loader's refusal
// as the load alert gives it: "Source A could not be loaded: /path/beat.wav. The file cannot be read.".
juce::String missingText (int source, const juce::String& path, bool fileExists, SourceSlots::LoadResult refusal);

// The short form of that line for the panel's header: "File missing" or "File could not be loaded".
juce::String missingLabel (bool fileExists);

// The message of the "Import failed" alert: the file name with its extension and the loader's reason
// ("Could not load loop.mp3. The stream changes its sample rate or channel count partway.").
juce::String loadFailureText (const juce::String& fileName, SourceSlots::LoadResult reason);

struct ButtonColours
{
    juce::Colour button, on;
};
ButtonColours normaliseColours (bool loaded, bool normalised);
ButtonColours loadColours (int source, bool loaded);

// The source a drop at point goes to: inside the Source B panel B, else inside the Source A panel A;
// none (-1) inside the take panel; elsewhere the first empty source, none when both are loaded.
int dropTarget (juce::Point<int> point, juce::Rectangle<int> panelA, juce::Rectangle<int> panelB,
                juce::Rectangle<int> takePanel, bool loadedA, bool loadedB) noexcept;
} // namespace sourcepanel
