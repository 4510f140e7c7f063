#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The plug-in's artwork, drawn with the framework's Graphics (pictures) or written as plain
// SVG paths (logos). The film strips follow the geometry in views/FilmStrips.h.
namespace Artwork
{
struct Item
{
    juce::String fileName;
    juce::Image picture;      // valid for a PNG
    juce::String svgText;     // set for an SVG
};

juce::Image drawKnobStrip();
juce::Image drawFaderStrip();
juce::Image drawScaleRing();
juce::String wordmarkSvg();
juce::String iconSvg();

// The five files under their resource file names, in a fixed order.
std::vector<Item> allItems();
} // namespace Artwork
