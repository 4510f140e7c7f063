#pragma once

#include <juce_graphics/juce_graphics.h>

// Stand-in for the theme's face resolver (platform/Fonts.h) until it lands: "Segoe UI" exists
// only on Windows and a face that is not installed draws nothing, so elsewhere an installed
// sans-serif face stands in.
inline juce::String resolveFontFace (const juce::String& requestedName)
{
   #if JUCE_WINDOWS
    return requestedName;
   #else
    juce::ignoreUnused (requestedName);
    return "DejaVu Sans";
   #endif
}
