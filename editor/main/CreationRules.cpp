/*
 * Small rules of take creation that work on their arguments alone: they compare rates, read stored
 * ranges, decide on autoplay and set the look of two buttons.
 */
#include "editor/main/CreationRules.h"

#include "editor/main/CreationTexts.h"
#include "engine/records/StrictProperties.h"

#include <algorithm>
#include <cmath>

namespace creation
{
namespace
{
// A finite value outside the range is clamped, so 1.7 becomes 1, while NaN or infinity gives the
// fallback.
double storedFraction (const juce::ValueTree& controls, const juce::String& name, double fallback)
{
    const double value = quimber::strictDoubleOr (controls, juce::Identifier (name), fallback);
    return std::isfinite (value) ? std::clamp (value, 0.0, 1.0) : fallback;
}
} // namespace

bool ratesDiffer (double a, double b)
{
    // Written as a negated "less than" so that a NaN rate counts as different.
    return ! (std::abs (a - b) < 0.01);
}

std::array<SourceSelection, 2> storedRanges (const juce::ValueTree& controls)
{
    std::array<SourceSelection, 2> ranges;
    for (int i = 0; i < 2; ++i)
    {
        auto& range = ranges[(size_t) i];
        range.rangeStart = storedFraction (controls, "rangeStart" + juce::String (i), 0.0);
        // The start must be read first: a stored 0.6 to 0.4 becomes the empty range 0.6 to 0.6.
        range.rangeEnd = std::max (storedFraction (controls, "rangeEnd" + juce::String (i), 1.0), range.rangeStart);
        range.gain = 1.0f;
    }
    return ranges;
}

bool startsPlaying (bool wasPlaying, bool dawMode, bool midiTriggerEnabled, bool hostIsPlaying)
{
    return wasPlaying || (! dawMode && ! midiTriggerEnabled && ! hostIsPlaying);
}

SelectionLook selectionLook (int selected, bool takeEditable)
{
    SelectionLook look;
    look.selectedText = selectedTakeButtonText (selected);
    look.selectedEnabled = selected > 0 && takeEditable;
    look.createPrimary = selected == 0;
    look.createTextColour = juce::Colour (selected > 0 ? 0xfff4f5f6 : 0xff211006);
    return look;
}
} // namespace creation
