/*
 * Sets the wrapper type while the base constructor's argument is evaluated, because the base class
 * reads it during construction. The constructor body then resets it, so processors created later
 * do not inherit it.
 */
#include "StubProcessor.h"

juce::AudioProcessor::BusesProperties StubProcessor::busesFor (WrapperType wrapper)
{
    setTypeOfNextNewPlugin (wrapper);
    return BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

StubProcessor::StubProcessor (WrapperType wrapper) : juce::AudioProcessor (busesFor (wrapper))
{
    setTypeOfNextNewPlugin (wrapperType_Undefined);
}

StubProcessor::~StubProcessor() = default;

StubEditor::StubEditor (juce::AudioProcessor& owner, int width, int height) : juce::AudioProcessorEditor (owner)
{
    setSize (width, height);
}

StubEditor::~StubEditor() = default;
