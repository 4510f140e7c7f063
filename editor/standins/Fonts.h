#pragma once

// Stand-in for the theme's face resolver (platform/Fonts.h) until it is on main: the requested
// face when it is installed, else the default sans-serif face, so that text draws everywhere.

#include <juce_graphics/juce_graphics.h>

static inline juce::String resolveFontFace (const juce::String& requestedName)
{
    static const auto faces = juce::Font::findAllTypefaceNames();
    return faces.contains (requestedName) ? requestedName : juce::Font::getDefaultSansSerifFontName();
}
