#pragma once

#include <juce_core/juce_core.h>

namespace quimber
{
// The timing range in ms that the timing curve's -1 and +1 stand for.
struct TimingRange
{
    double minMs = -0.8;
    double maxMs = 0.8;
};

// A curve value as the user reads it: ms on the timing curve (each side scaled by its own end
// of the range), percent elsewhere.
double curveValueToDisplay (double value, bool timing, TimingRange range) noexcept;
juce::String formatCurveValue (double value, bool timing, TimingRange range);

// The inverse of curveValueToDisplay; 0 when the divisor for that side is not above 0.
double displayToCurveValue (double display, bool timing, TimingRange range) noexcept;

// Reads a number typed into the exact-value dialog: units "%" and "ms" are dropped, the rest
// must be one finite decimal number. False (and out untouched) otherwise.
bool parseCurveEntry (const juce::String& text, double& out);

// "Bar 2 / Beat 3.50", or "End" at x = 1.
juce::String curvePositionText (double x, double takeBeats);

// Beat-line label under line i of beats: "1.1", "2.3", or "End" for the last line.
juce::String curveBeatLabel (int beatIndex, int beats);

// The editor's info line when the mouse is not over the graph.
juce::String curveInfoText (bool hasEditableTake, bool updating, int activeTab, TimingRange range);
} // namespace quimber
