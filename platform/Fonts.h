#pragma once

#include <juce_graphics/juce_graphics.h>

// The face to draw a requested face name with. The window asks for "Segoe UI", which only
// Windows has; a family that is not installed draws nothing and measures 0 wide, so elsewhere
// an installed sans-serif face stands in (the setup script installs DejaVu Sans).
juce::String resolveFontFace (const juce::String& requestedName);
