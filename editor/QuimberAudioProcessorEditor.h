#pragma once

#include "editor/main/FullMainComponent.h"
#include "release/Reminder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class QuimberAudioProcessor;

// The window the host opens: one main component laid out at 1080 x 870 and scaled uniformly to
// the host's size, with the support reminder card on top.
class QuimberAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit QuimberAudioProcessorEditor (QuimberAudioProcessor&);
    ~QuimberAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    tremwick::release::Reminder supportReminder; // constructed before the main component, destroyed after it
    QuimberAudioProcessor& pluginProcessor;
    std::unique_ptr<FullMainComponent> mainComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuimberAudioProcessorEditor)
};
