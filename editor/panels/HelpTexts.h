#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The help overlay's texts: what each tab says, and how each kind of line is styled.
namespace quimber::help
{
const juce::Colour accentColour (0xfff8701cu);
const juce::Colour textColour (0xfff4f5f6u);
const juce::Colour dimColour (0xffa0a0a6u);

constexpr int tabCount = 4; // GUIDE, CONTROLS, RECIPES, ABOUT

enum class Kind
{
    title,
    lead,
    stepHeading,
    stepText,
    sectionHeading,
    bullet,        // text is the label, detail the description
    spacer,
    legalHeading,
    legalText,
    legalLink      // the site address closing the legal text
};

struct Item
{
    Kind kind;
    juce::String text;
    juce::String detail;
};

// The items of a tab (clamped to 0..3), in order. siteHost is the maker's site as shown to people.
std::vector<Item> tabItems (int tab, const juce::String& siteHost);

// One run: the text as appended, its colour, point height and whether it is bold.
struct Run
{
    juce::String text;
    juce::Colour colour;
    float height = 13.0f;
    bool bold = false;
};

// The runs an item becomes (a bullet gives three).
std::vector<Run> runsFor (const Item& item);

// Appends every run of a tab to text, in the default sans-serif face.
void appendTab (juce::AttributedString& text, int tab, const juce::String& siteHost);
} // namespace quimber::help
