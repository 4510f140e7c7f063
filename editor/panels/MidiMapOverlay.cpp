/*
 * Shows the MIDI performance card and turns clicks on it into pad events and control changes for
 * the engine. Traffic runs two ways: the controls write to the attached block or call onArm, and
 * refresh() reads the block and the asset set back into labels, states and texts, then repaints.
 * Pads send the notes that refresh() last put in padNotes. A pad's held flag pairs its note-on
 * with one note-off, and hiding, PANIC, and base or channel changes also release held pads.
 */
#include "editor/panels/MidiMapOverlay.h"

#include "editor/panels/CardBackground.h"
#include "views/ModernLookAndFeel.h"
#include "editor/panels/MidiMapModel.h"

#include <algorithm>

namespace quimber
{
namespace
{
const juce::Colour accentColour (0xfff8701cu);
const juce::Colour textColour (0xfff4f5f6u);
const juce::Colour dimColour (0xffa0a0a6u);

juce::Font overlayFont (float height, bool bold)
{
    return ModernLookAndFeel::themeFont (height, bold ? juce::Font::bold : juce::Font::plain);
}

// x and y are offsets from the card's corner; text too long for its box ends in an ellipsis.
void drawLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> card, int x, int y, int w, int h)
{
    g.drawText (text, juce::Rectangle<int> (x, y, w, h) + card.getPosition(), juce::Justification::centredLeft, true);
}
} // namespace

//==============================================================================
MidiMapOverlay::Pad::~Pad()
{
    // A pad destroyed while held still owes its note-off. The flag is cleared before the callback
    // so that the same press cannot be released twice.
    if (held)
    {
        held = false;
        if (onPad)
            onPad (false);
    }
}

void MidiMapOverlay::Pad::mouseDown (const juce::MouseEvent& e)
{
    juce::TextButton::mouseDown (e);
    if (isEnabled() && e.mods.isLeftButtonDown())
    {
        held = true;
        if (onPad)
            onPad (true);
    }
}

void MidiMapOverlay::Pad::mouseUp (const juce::MouseEvent& e)
{
    // The flag decides here, not the enabled state, so a pad that refresh() disabled during the
    // press still sends its note-off.
    if (held)
    {
        held = false;
        if (onPad)
            onPad (false);
    }
    juce::TextButton::mouseUp (e);
}

//==============================================================================
MidiMapOverlay::MidiMapOverlay()
{
    setComponentID ("midi-map");
    setWantsKeyboardFocus (true);

    armButton.setComponentID ("midi-map-arm");
    panicButton.setComponentID ("midi-panic");
    closeButton.setComponentID ("midi-map-close");
    baseSlider.setComponentID ("midi-base");
    channelBox.setComponentID ("midi-channel");
    sliceGateButton.setComponentID ("midi-slice-gate");
    prevPageButton.setComponentID ("midi-page-prev");
    nextPageButton.setComponentID ("midi-page-next");

    baseSlider.setSliderStyle (juce::Slider::IncDecButtons);
    baseSlider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 42, 24);
    // The limits fit the pad layout: the lowest pad lies 24 notes under the base and the highest
    // 32 over it, so base 24 reaches down to note 0 and base 95 up to note 127.
    baseSlider.setRange (24.0, 95.0, 1.0);
    baseSlider.setValue (60.0, juce::dontSendNotification);
    baseSlider.setTooltip ("Base MIDI note number: current loop. All other keys move with it.");

    // Item ids are the stored channel plus one, because a ComboBox uses id 0 for no selection: id
    // 1 stands for all channels (stored as 0), id 11 for channel 10.
    channelBox.addItem ("All channels", 1);
    for (int channel = 1; channel <= 16; ++channel)
        channelBox.addItem ("Channel " + juce::String (channel), channel + 1);
    channelBox.setSelectedId (1, juce::dontSendNotification);

    // What the pads show before the first refresh: base 60, nothing to play, not armed.
    const MidiPerformance::AssetSet nothing;
    for (int i = 0; i < padCount; ++i)
    {
        auto& pad = pads[(size_t) i];
        const auto view = midimap::describePad (i, nothing, 60, 0, false);
        padNotes[(size_t) i] = view.note;
        pad.setButtonText (view.label);
        pad.setEnabled (view.enabled);
        pad.setComponentID ("midi-pad-" + juce::String (i));
        // The pad passes on its index, not a note, so the callback stays valid when refresh()
        // changes the notes.
        pad.onPad = [this, i] (bool down) { padChanged (i, down); };
    }
    prevPageButton.setEnabled (false);
    nextPageButton.setEnabled (false);

    armButton.onClick = [this]
    {
        // This only asks for the opposite state; armed and the button text change at the next
        // refresh().
        if (onArm)
            onArm (! armed);
    };
    panicButton.onClick = [this]
    {
        // Releasing first sends the note-offs ahead of the stop request and clears the flags, so
        // letting go of the mouse later sends nothing more.
        releaseHeldPads();
        if (performanceBlock != nullptr)
            performanceBlock->stopRequested.store (true);
    };
    closeButton.onClick = [this] { hide(); };
    baseSlider.onValueChange = [this]
    {
        // The note-offs must go out while padNotes still holds the notes that were pressed, before
        // a refresh() for the new base replaces them.
        releaseHeldPads();
        if (performanceBlock != nullptr)
            performanceBlock->performanceBase.store ((int) baseSlider.getValue());
    };
    channelBox.onChange = [this]
    {
        releaseHeldPads();
        // Having no selection gives -1, which is raised to 0 and so means all channels.
        if (performanceBlock != nullptr)
            performanceBlock->performanceChannel.store (std::max (0, channelBox.getSelectedId() - 1));
    };
    sliceGateButton.onClick = [this]
    {
        if (performanceBlock == nullptr)
            return;
        performanceBlock->sliceGate.store (sliceGateButton.getToggleState());
        // A change of gate also raises the stop request, as PANIC does, once the new setting is
        // stored.
        performanceBlock->stopRequested.store (true);
    };
    prevPageButton.onClick = [this]
    {
        if (performanceBlock != nullptr)
            performanceBlock->performancePage.store (std::max (performanceBlock->performancePage.load() - 1, 0));
    };
    nextPageButton.onClick = [this]
    {
        // maxPage dates from the last refresh(), and the next one clamps the stored page again
        // against the take it is given.
        if (performanceBlock != nullptr)
            performanceBlock->performancePage.store (std::min (performanceBlock->performancePage.load() + 1, maxPage));
    };

    // Adding a child passes no ownership: these are members, and the parent holds only pointers to
    // them.
    for (auto* c : std::initializer_list<juce::Component*> { &armButton, &panicButton, &closeButton, &prevPageButton,
                                                            &nextPageButton, &sliceGateButton, &baseSlider, &channelBox })
        addAndMakeVisible (c);
    for (auto& pad : pads)
        addAndMakeVisible (pad);
}

MidiMapOverlay::~MidiMapOverlay()
{
    // The pads' own destructors would send the note-off after padNotes and the block pointer are gone.
    releaseHeldPads();
}

//==============================================================================
void MidiMapOverlay::padChanged (int padIndex, bool down)
{
    if (performanceBlock == nullptr)
        return;
    // A full queue makes the engine drop it and stop every voice instead (see pushPadEvent).
    performanceBlock->pushPadEvent ({ padNotes[(size_t) padIndex], 127, down });
}

// Pads that are not held are skipped, so repeated calls, as from hide() and then
// visibilityChanged(), send each note-off once.
void MidiMapOverlay::releaseHeldPads()
{
    for (auto& pad : pads)
    {
        if (! pad.held)
            continue;
        pad.held = false;
        if (pad.onPad)
            pad.onPad (false);
    }
}

void MidiMapOverlay::hide()
{
    releaseHeldPads();
    setVisible (false);
}

void MidiMapOverlay::refresh (const MidiPerformance::AssetSet& assets, bool midiTriggerEnabled, bool dawMode)
{
    auto* block = performanceBlock;
    if (block == nullptr)
        return;

    // DAW Mode overrides the trigger: with both on, the map counts as unarmed and describePad()
    // disables the pads.
    armed = midiTriggerEnabled && ! dawMode;
    armButton.setButtonText (armed ? "ARMED" : "ARM MIDI");
    armButton.setToggleState (armed, juce::dontSendNotification);

    const int base = block->performanceBase.load();
    // No notification is sent, since onValueChange would release held pads and write the value
    // back to the block.
    baseSlider.setValue ((double) base, juce::dontSendNotification);
    channelBox.setSelectedId (block->performanceChannel.load() + 1, juce::dontSendNotification);
    sliceGateButton.setToggleState (block->sliceGate.load(), juce::dontSendNotification);

    const int count = midimap::padEventCount (assets);
    maxPage = midimap::maxPageFor (count);
    // The stored page can outlast its take: page index 2 of a 70-event take becomes 1 when a
    // 33-event take follows. The clamped value is written back so that the block and the display
    // agree.
    const int page = std::clamp (block->performancePage.load(), 0, maxPage);
    block->performancePage.store (page);
    prevPageButton.setEnabled (page > 0);
    nextPageButton.setEnabled (page < maxPage);

    slicesHeader = midimap::slicesHeader (page, maxPage, count);

    midimap::StatusSnapshot status;
    status.noteOnCount = block->noteOnCount.load();
    status.lastNote = block->lastNote.load();
    status.lastChannel = block->lastChannel.load();
    status.lastVelocity = block->lastVelocity.load();
    status.statusCode = block->statusCode.load();
    status.activeVoices = block->activeVoices.load();

    for (int i = 0; i < padCount; ++i)
    {
        auto& pad = pads[(size_t) i];
        const auto view = midimap::describePad (i, assets, base, page, armed);
        padNotes[(size_t) i] = view.note;
        pad.setButtonText (view.label);
        pad.setEnabled (view.enabled);
        // Lights the pad whose note was last reported, while any voice is active. Pad notes all
        // differ, so at most one pad is lit.
        pad.setToggleState (status.activeVoices > 0 && status.lastNote == view.note, juce::dontSendNotification);
    }

    statusText = midimap::statusLine (status, dawMode);
    repaint();
}

//==============================================================================
void MidiMapOverlay::resized()
{
    // Kept for paint(), which places its text from the same rectangle as the child controls.
    cardBounds = midimap::cardBounds (getLocalBounds());

    using midimap::Control;
    closeButton.setBounds (midimap::controlBounds (Control::close, cardBounds));
    armButton.setBounds (midimap::controlBounds (Control::arm, cardBounds));
    baseSlider.setBounds (midimap::controlBounds (Control::baseNote, cardBounds));
    channelBox.setBounds (midimap::controlBounds (Control::channel, cardBounds));
    sliceGateButton.setBounds (midimap::controlBounds (Control::sliceGate, cardBounds));
    panicButton.setBounds (midimap::controlBounds (Control::panic, cardBounds));
    prevPageButton.setBounds (midimap::controlBounds (Control::previousPage, cardBounds));
    nextPageButton.setBounds (midimap::controlBounds (Control::nextPage, cardBounds));
    for (int i = 0; i < padCount; ++i)
        pads[(size_t) i].setBounds (midimap::padBounds (i, cardBounds));
}

void MidiMapOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.72f));

    const auto card = cardBounds.toFloat();
    drawCardBackground (g, card, false);
    g.setColour (accentColour);
    // Half a pixel of inset puts the one-pixel stroke just inside the card's edge instead of
    // across it.
    g.drawRoundedRectangle (card.getX() + 0.5f, card.getY() + 0.5f, card.getWidth() - 1.0f, card.getHeight() - 1.0f,
                            8.0f, 1.0f);

    g.setFont (overlayFont (20.0f, true));
    drawLine (g, "MIDI PERFORMANCE", cardBounds, 20, 12, 500, 30);

    g.setFont (overlayFont (12.0f, false));
    g.setColour (textColour);
    drawLine (g, "MIDI note numbers / octave names vary by DAW. Click and hold pads to audition.", cardBounds, 20, 42, 850, 20);
    drawLine (g, "Base", cardBounds, 130, 71, 40, 22);

    g.setColour (dimColour);
    drawLine (g, "LOOPS / hold a key / one loop at a time", cardBounds, 20, 111, 900, 20);
    drawLine (g, slicesHeader, cardBounds, 20, 246, 800, 24);

    g.setColour (textColour);
    drawLine (g, statusText, cardBounds, 20, 502, 940, 24);

    g.setColour (dimColour);
    drawLine (g, "Slices: one-shot by default, 8 voices. Slice Gate follows note length. Velocity controls level.",
              cardBounds, 20, 536, 940, 22);
    drawLine (g, "RANDOM SELECTED uses marked Remix events. Empty pads stay silent. STOP / PANIC / CC120 or CC123 stops all voices.",
              cardBounds, 20, 560, 940, 22);
}

// Other keys return false so that they can travel on to the parent component.
bool MidiMapOverlay::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey && key != juce::KeyPress::returnKey)
        return false;
    hide();
    return true;
}

// Covers an owner that hides the overlay through setVisible() directly, where hide() has not run.
void MidiMapOverlay::visibilityChanged()
{
    if (! isVisible())
        releaseHeldPads();
}
} // namespace quimber
