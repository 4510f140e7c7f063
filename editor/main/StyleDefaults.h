#pragma once

#include <juce_core/juce_core.h>

class GroovePatternManager;
struct StyleProfile;

// The control values a style suggests: what the "Auto" buttons set and their tooltips show.
struct StyleDefaults
{
    double shape = 35.0;  // Slice Shape, percent
    double spread = 12.0; // Spread, milliseconds
    double fills = 40.0;  // Fills, percent
    double swing = 0.0;   // Swing, percent
};

// The Swing a style profile suggests, chosen by its id; 0 for most.
int profileSwingDefault (const StyleProfile& profile);

namespace quimber::styledefaults
{
// Fills percent of built-in pattern index (clamped to the built-in patterns).
double builtInFills (int index) noexcept;

// The defaults of the style at list index (0..28 built-in, 29..88 profiles; any other index is a
// built-in one, clamped).
StyleDefaults forStyle (int index, const GroovePatternManager& patterns);

// The tooltips of the four "Auto" buttons (Slice Shape, Spread, Fills, Swing) for the style's name.
struct AutoTooltips
{
    juce::String shape, spread, fills, swing;
};
AutoTooltips autoTooltips (const StyleDefaults& defaults, const juce::String& styleName);

constexpr const char* useSelectedStyleTooltip = "Return to the selected style. Imported rhythms keep their exact rests.";
} // namespace quimber::styledefaults
