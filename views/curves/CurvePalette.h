#pragma once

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

// The window's face ("Segoe UI" where it exists). The default sans-serif face is the one the
// window's look-and-feel resolves, so text draws and measures on every system.
inline juce::Font font (float height, bool bold = false)
{
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
}
} // namespace quimber::curvePalette
