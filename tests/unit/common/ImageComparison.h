#pragma once

#include <juce_graphics/juce_graphics.h>

// Compares a painted picture with a reference while forgiving what differs between two font
// renderers: a pixel matches when a pixel of the other picture within `radius` of the same place
// is within `channelTolerance` on every channel. Checked both ways, so a feature that vanished
// counts as well as one that appeared.
struct ImageDifference
{
    bool sameSize = false;
    int differingPixels = 0;  // pixels of either picture without a match in the other
    juce::Rectangle<int> box; // where they lie
    juce::Image map;          // the differing pixels in red over a dimmed copy of the actual picture
};

ImageDifference compareImages (const juce::Image& actual, const juce::Image& reference, int channelTolerance, int radius);
