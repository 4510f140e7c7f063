#include "editor/QuimberAudioProcessorEditor.h"

#include "processor/QuimberAudioProcessor.h"

QuimberAudioProcessorEditor::QuimberAudioProcessorEditor (QuimberAudioProcessor& p)
    : juce::AudioProcessorEditor (p)
{
    setResizable (true, true);
    setSize (1080, 870);
}

void QuimberAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff15181d));
    g.setColour (juce::Colours::white);
    g.setFont (24.0f);
    g.drawText ("Ostrel", getLocalBounds(), juce::Justification::centred);
}
