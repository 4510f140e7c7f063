#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class QuimberAudioProcessor;

// Plain window until the main component exists: the plug-in's name on a dark background.
class QuimberAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit QuimberAudioProcessorEditor (QuimberAudioProcessor&);
    void paint (juce::Graphics&) override;
};
