#pragma once

#include <juce_core/juce_core.h>

namespace tremwick::release
{
// Stand-in for the maker's addresses until they land: the same names, a placeholder host.
inline juce::String getMakerSiteHostName() { return "www.example.com"; }
inline juce::String getMakerSiteAddress() { return "https://" + getMakerSiteHostName(); }
} // namespace tremwick::release
