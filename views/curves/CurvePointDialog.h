#pragma once

#include "views/curves/CurveEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quimber
{
// The "Curve point" window with its two fields ("x": position in percent, "y": value as shown)
// and the buttons Apply (1, Return) and Cancel (0, Escape).
std::unique_ptr<juce::AlertWindow> createCurvePointDialog (double x, double value, bool timing, TimingRange range,
                                                           juce::Component* associatedComponent);

// Opens the exact-value dialog for an existing point of the graph's active curve. The editor owns
// the window: closing the editor while it is open cancels it and applies nothing. Apply moves the
// point unless the editor has moved on (other tab, new take) or a field does not read as a number.
void showCurvePointDialog (CurveEditor::Graph& graph, int pointIndex);
} // namespace quimber
