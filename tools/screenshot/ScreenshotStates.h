#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

// The window states the screenshot program renders into docs/screenshots/ and the reference
// image test paints again to compare. A new state is one line in the table (ScreenshotStates.cpp).
namespace screenshots
{
struct State
{
    const char* name;
    std::function<void (juce::AudioProcessorEditor&)> prepare; // drives the window into the state
};

const std::vector<State>& allStates();
const State* findState (const juce::String& name);

// A fresh processor and editor at 1080 x 870, driven into the state and handed to use.
void withEditor (const State& state, const std::function<void (juce::AudioProcessorEditor&)>& use);

// The same editor painted at scale 1.
juce::Image render (const State& state);
} // namespace screenshots
