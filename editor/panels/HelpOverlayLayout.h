#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace quimber::help
{
// Where the help overlay puts its card and children, in the overlay's own coordinates.
struct Layout
{
    juce::Rectangle<float> card;
    juce::Rectangle<int> content;            // the card less its margins
    std::array<juce::Rectangle<int>, 4> tabs;
    juce::Rectangle<int> close;
    juce::Rectangle<int> website;
    juce::Rectangle<int> logo;               // empty unless on ABOUT with a logo
    juce::Rectangle<int> about;              // empty unless on ABOUT
    juce::Rectangle<int> body;
};

Layout layoutFor (juce::Rectangle<int> overlay, bool aboutTab, bool hasLogo);
} // namespace quimber::help
