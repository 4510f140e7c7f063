#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quimber::test
{
// Paints a component (with its children) into a fresh transparent image of its size.
juce::Image paintComponent (juce::Component& component);

// Keeps an image of a test as a PNG under the build folder's test-artefacts/ for people to look at.
void keepArtefact (const juce::Image& image, const juce::String& name);

// Pixels whose colour is within tolerance (per channel, alpha included) of colour.
int countPixelsNear (const juce::Image& image, juce::Colour colour, int tolerance, juce::Rectangle<int> area = {});

// The largest alpha in an area of the image (the whole image when area is empty).
int maxAlpha (const juce::Image& image, juce::Rectangle<int> area = {});

bool sameImage (const juce::Image& a, const juce::Image& b);
} // namespace quimber::test
