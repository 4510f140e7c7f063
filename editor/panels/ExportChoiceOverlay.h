#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quimber
{
// The export chooser: a dimmed cover over the whole window with a card offering AUDIO, MIDI or
// CANCEL. Created hidden; a choice, Escape, Return (when no choice has the focus to take it) or a
// click outside the card hides it.
class ExportChoiceOverlay : public juce::Component
{
public:
    enum Choice { cancel = 0, audio = 1, midi = 2 };

    ExportChoiceOverlay();

    // Called after the overlay hid itself, with 0 = cancel, 1 = audio WAV, 2 = MIDI.
    std::function<void (int)> onChoice;

    juce::TextButton audioButton { "AUDIO (.wav)" };
    juce::TextButton midiButton { "MIDI (.mid)" };
    juce::TextButton cancelButton { "CANCEL" };

    // The card, set by resized; empty until then.
    juce::Rectangle<int> cardBounds;

    static constexpr int cardWidth = 360, cardHeight = 174;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

private:
    void choose (int choice);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportChoiceOverlay)
};
} // namespace quimber
