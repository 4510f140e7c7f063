#pragma once

#include "views/ModernLookAndFeel.h"

#include <juce_graphics/juce_graphics.h>

namespace quimber::curvePalette
{
// The plug-in's accent and text colours as the curve views use them.
constexpr juce::uint32 accent = 0xfff8701c;
constexpr juce::uint32 text = 0xfff4f5f6;
constexpr juce::uint32 dimText = 0xffa0a0a6;

constexpr juce::uint32 plotBackground = 0xff09090a;
constexpr juce::uint32 subBeatLine = 0xff19191b;
constexpr juce::uint32 beatLine = 0xff29292c;
constexpr juce::uint32 barLine = 0xff414145;

inline juce::Font font (float height, bool bold = false)
{
    return ModernLookAndFeel::themeFont (height, bold ? juce::Font::bold : juce::Font::plain);
}
} // namespace quimber::curvePalette
