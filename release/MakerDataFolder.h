#pragma once

#include <juce_core/juce_core.h>

// The maker's folder "TREMWICK" under the user's application-data folder, then subFolder, then
// fileName when it is not empty. Empty when the application-data folder is not an existing
// folder. Creates nothing.
juce::File getMakerDataFolder (const juce::String& subFolder, const juce::String& fileName);
