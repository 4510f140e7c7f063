#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// Where the workflow panel puts its cards and buttons inside its local bounds.
namespace quimber
{
struct WorkflowLayout
{
    std::array<juce::Rectangle<int>, 4> cards;
    juce::Rectangle<int> fillEmpty, keepChoices, undo, redo, curves, advanced, details;
};

WorkflowLayout layoutWorkflowPanel (juce::Rectangle<int> bounds);
} // namespace quimber
