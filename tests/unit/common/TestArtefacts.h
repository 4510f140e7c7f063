#pragma once

#include <juce_graphics/juce_graphics.h>

// Saves a picture a test painted as a PNG in "test-artefacts" beside the test executable (the
// build folder), for people to look at. Returns the file, or an empty file when it failed.
juce::File saveTestArtefact (const juce::Image& image, const juce::String& name);
