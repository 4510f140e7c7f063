#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The dark rounded card shared by the export chooser, the variation buttons and the MIDI map.
void drawCardBackground (juce::Graphics& g, juce::Rectangle<float> card, bool highlighted);
