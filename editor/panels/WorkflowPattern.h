#pragma once

#include <juce_graphics/juce_graphics.h>

// The 16-step rhythm of the workflow panel: one character per sixteenth note,
// '0' rest, '1' Source A, '2' Source B.
namespace quimber
{
constexpr int stepPatternLength = 16;
constexpr const char* defaultStepPattern = "1020102010201020";

// Exactly 16 characters, each '0', '1' or '2'.
bool isStepPattern (const juce::String& text);

// The pattern with step index moved on from rest to A to B and back to rest;
// unchanged when index lies outside the pattern.
juce::String withStepCycled (const juce::String& pattern, int index);

// What a step button shows for its character ch (index 0..15).
struct StepLook
{
    juce::String text;
    juce::String title;
    juce::String tooltip;
    juce::Colour colour;
};

StepLook stepLook (juce::juce_wchar ch, int index);
} // namespace quimber
