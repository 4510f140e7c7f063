#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace quimber
{
// Where the live-curve editor's pieces go for its bounds.
struct CurveEditorLayout
{
    juce::Rectangle<int> title;
    std::array<juce::Rectangle<int>, 3> tabs;
    juce::Rectangle<int> pointer, draw, snap, reset, live;
    juce::Rectangle<int> info, graph;
};

CurveEditorLayout layoutCurveEditor (juce::Rectangle<int> bounds);
} // namespace quimber
