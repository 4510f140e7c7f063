#pragma once

#include "processor/MidiPerformance.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace quimber
{
// The in-window card "MIDI PERFORMANCE": base note, channel filter, pad page, Slice Gate, ARM MIDI,
// PANIC and 42 pads that show what each MIDI note plays. Pads played with the mouse go through the
// engine's pad queue, so they sound exactly like the keys they stand for. Message thread only.
class MidiMapOverlay : public juce::Component
{
public:
    // The engine's control block the overlay reads and writes.
    using ControlBlock = PerformanceControls;

    // A pad: pressed sends its note-on, released (or destroyed while held) its note-off.
    class Pad : public juce::TextButton
    {
    public:
        Pad() = default;
        ~Pad() override;

        std::function<void (bool)> onPad;
        bool held = false;

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;

    private:
        JUCE_DECLARE_NON_COPYABLE (Pad)
    };

    static constexpr int padCount = 42;

    MidiMapOverlay();
    ~MidiMapOverlay() override;

    // Re-reads the control block and the asset set last installed into the engine into every
    // control, label and text. Does nothing while no control block is attached.
    void refresh (const MidiPerformance::AssetSet& assets, bool midiTriggerEnabled, bool dawMode);

    // Sends the note-off of every held pad, in pad order.
    void releaseHeldPads();

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override; // Escape and Return hide it
    void visibilityChanged() override;

    std::function<void (bool)> onArm;        // the wanted MIDI Trigger state, on ARM MIDI
    ControlBlock* performanceBlock = nullptr;
    bool armed = false;                      // MIDI Trigger on and DAW Mode off, as of the last refresh
    int maxPage = 0;
    std::array<Pad, padCount> pads;
    std::array<int, padCount> padNotes {};
    juce::TextButton armButton { "ARM MIDI" };
    juce::TextButton panicButton { "PANIC" };
    juce::TextButton closeButton { "CLOSE" };
    juce::TextButton prevPageButton { "<" };
    juce::TextButton nextPageButton { ">" };
    juce::ToggleButton sliceGateButton { "Slice Gate" };
    juce::Slider baseSlider;
    juce::ComboBox channelBox;
    juce::Rectangle<int> cardBounds;
    juce::String slicesHeader;
    juce::String statusText;

private:
    void padChanged (int padIndex, bool down);
    void hide();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMapOverlay)
};
} // namespace quimber
