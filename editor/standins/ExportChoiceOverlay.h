#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quimber
{
// Stand-in for the export chooser card until it lands: the three choices, Escape to cancel, a
// dimmed backdrop; the card's look and layout come with the real class.
class ExportChoiceOverlay : public juce::Component
{
public:
    std::function<void (int)> onChoice;
    juce::TextButton audioButton { "AUDIO (.wav)" };
    juce::TextButton midiButton { "MIDI (.mid)" };
    juce::TextButton cancelButton { "CANCEL" };
    juce::Rectangle<int> cardBounds;

    ExportChoiceOverlay()
    {
        setComponentID ("export-choice");
        setWantsKeyboardFocus (true);
        audioButton.setComponentID ("export-audio");
        audioButton.getProperties().set ("primary", true);
        midiButton.setComponentID ("export-midi");
        cancelButton.setComponentID ("export-cancel");
        audioButton.onClick = [this] { choose (1); };
        midiButton.onClick = [this] { choose (2); };
        cancelButton.onClick = [this] { choose (0); };
        addAndMakeVisible (audioButton);
        addAndMakeVisible (midiButton);
        addAndMakeVisible (cancelButton);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black.withAlpha (0.6f)); }

    void resized() override
    {
        cardBounds = getLocalBounds().withSizeKeepingCentre (360, 150);
        auto row = cardBounds.reduced (16).removeFromBottom (32);
        const int w = row.getWidth() / 3;
        audioButton.setBounds (row.removeFromLeft (w).reduced (3, 0));
        midiButton.setBounds (row.removeFromLeft (w).reduced (3, 0));
        cancelButton.setBounds (row.reduced (3, 0));
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        if (key == juce::KeyPress::escapeKey)
            choose (0);
        return true; // the window behind gets no keys while the card is shown
    }

private:
    void choose (int choice)
    {
        setVisible (false);
        if (onChoice)
            onChoice (choice);
    }
};
} // namespace quimber
