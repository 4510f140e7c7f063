#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quimber
{
// What a choice from the graph's point menu asks for.
struct CurvePointMenuChoice
{
    enum class Action { none, deletePoint, exactValue, setShape, resetCurve };

    Action action = Action::none;
    int shape = 0; // for setShape: 0 linear, 1 smooth, 2 step
};

// The right-click menu for the point at selectedPoint (-1: none) of a curve with pointCount
// points and the given shape.
juce::PopupMenu createCurvePointMenu (int selectedPoint, int pointCount, int shape);

// The menu's result id as an action; 0 and unknown ids are none.
CurvePointMenuChoice decodeCurvePointMenuResult (int result) noexcept;
} // namespace quimber
