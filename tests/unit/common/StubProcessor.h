#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The smallest processor an editor can belong to, created as if a given plug-in wrapper had
// loaded it (the framework fixes the wrapper type at construction).
class StubProcessor final : public juce::AudioProcessor
{
public:
    explicit StubProcessor (WrapperType wrapper = wrapperType_VST3);
    ~StubProcessor() override;

    const juce::String getName() const override { return "Stub"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    static BusesProperties busesFor (WrapperType);
};

// A plain editor of a given size for a StubProcessor.
class StubEditor : public juce::AudioProcessorEditor
{
public:
    StubEditor (juce::AudioProcessor& owner, int width, int height);
    ~StubEditor() override;
};
