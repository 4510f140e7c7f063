/*
 * Pure functions behind the two source panels: each result depends on the arguments alone, so the
 * caller can ask again whenever a load state changes. The loader's result code becomes a sentence
 * in one helper, which the load failure and restore texts share so that both word a refusal alike.
 * In the colour functions the unloaded state comes first and overrides the other arguments.
 */
#include "editor/main/SourcePanel.h"

#include <algorithm>
#include <cmath>

namespace sourcepanel
{
namespace
{
const juce::Colour unloadedGrey = juce::Colour (40, 40, 40).brighter (0.1f);

ButtonColours withDarkerOn (juce::Colour button)
{
    return { button, button.darker (0.3f) };
}

// The loader's reason as a sentence: "The file cannot be read."
juce::String reasonSentence (SourceSlots::LoadResult reason)
{
    const juce::String why (SourceSlots::describe (reason));
    return why.substring (0, 1).toUpperCase() + why.substring (1) + ".";
}
} // namespace

std::optional<float> normaliseGain (float peak) noexcept
{
    // The finite test is needed because NaN compares false with silentPeak and would otherwise
    // pass. The lower bound also keeps the division below away from zero.
    if (! std::isfinite (peak) || peak < silentPeak)
        return std::nullopt;
    // A peak of 0.5 gives 0.92 / 0.5 = 1.84. Below a peak of 0.046 the limit takes over: 0.01
    // would ask for 92 and gets 20.
    return std::min (normalisedPeak / peak, 20.0f);
}

juce::String infoText (const juce::String& nameWithoutExtension, juce::int64 sizeInBytes)
{
    return nameWithoutExtension + " (" + juce::File::descriptionOfSizeInBytes (sizeInBytes) + ")";
}

juce::String missingText (int source, const juce::String& path, bool fileExists, SourceSlots::LoadResult refusal)
{
    const juce::String name (source == 0 ? "Source A" : "Source B");
    if (! fileExists)
        return name + " missing: " + path;
    return name + " could not be loaded: " + path + ". " + reasonSentence (refusal);
}

juce::String missingLabel (bool fileExists)
{
    return fileExists ? "File could not be loaded" : "File missing";
}

juce::String loadFailureText (const juce::String& fileName, SourceSlots::LoadResult reason)
{
    return "Could not load " + fileName + ". " + reasonSentence (reason);
}

ButtonColours normaliseColours (bool loaded, bool normalised)
{
    if (! loaded)
        return withDarkerOn (unloadedGrey);
    if (normalised)
        return { juce::Colour (0xff4a9eff), juce::Colour (0xff5aa6ff) };
    return { juce::Colour (0xff00d23c), juce::Colour (0xff00e642) };
}

ButtonColours loadColours (int source, bool loaded)
{
    if (! loaded)
        return withDarkerOn (unloadedGrey);
    return withDarkerOn (juce::Colour (source == 0 ? 0xff5a9a5a : 0xff6aaa6a));
}

int dropTarget (juce::Point<int> point, juce::Rectangle<int> panelA, juce::Rectangle<int> panelB,
                juce::Rectangle<int> takePanel, bool loadedA, bool loadedB) noexcept
{
    // The order settles overlaps: B wins over A, and both win over the take panel. Inside a source
    // panel the loaded flags play no part; they decide only for points outside all three
    // rectangles.
    if (panelB.contains (point))
        return 1;
    if (panelA.contains (point))
        return 0;
    if (takePanel.contains (point))
        return -1;
    if (! loadedA)
        return 0;
    if (! loadedB)
        return 1;
    return -1;
}
} // namespace sourcepanel
