/*
 * Offers the export formats on a card over a dimmed background and reports the choice. The three
 * buttons and a click outside the card end in choose, which hides the overlay and then calls
 * onChoice; Escape and Return get there through the cancel button. The owner sets onChoice and
 * makes the overlay visible. Painting and the outside-click test both rely on the cardBounds that
 * resized sets.
 */
#include "editor/panels/ExportChoiceOverlay.h"

#include "editor/panels/CardBackground.h"
#include "platform/Fonts.h"

namespace quimber
{
namespace
{
const juce::Colour accent (0xfff8701c);
const juce::Colour subtitleColour (0xfff4f5f6);
} // namespace

ExportChoiceOverlay::ExportChoiceOverlay()
{
    setComponentID ("export-choice");
    setWantsKeyboardFocus (true);

    audioButton.setComponentID ("export-audio");
    audioButton.getProperties().set ("primary", true);
    midiButton.setComponentID ("export-midi");
    midiButton.setTooltip ("Rhythm and velocity for an instrument. Generate a new take to enable MIDI for old audio-only takes.");
    cancelButton.setComponentID ("export-cancel");

    audioButton.onClick = [this] { choose (audio); };
    midiButton.onClick = [this] { choose (midi); };
    cancelButton.onClick = [this] { choose (cancel); };

    addAndMakeVisible (audioButton);
    addAndMakeVisible (midiButton);
    addAndMakeVisible (cancelButton);
    setVisible (false);
}

// Hides before calling back, so onChoice may show the overlay again without this call undoing it.
void ExportChoiceOverlay::choose (int choice)
{
    setVisible (false);
    if (onChoice)
        onChoice (choice);
}

void ExportChoiceOverlay::resized()
{
    const auto area = getLocalBounds();
    // Centres the card with whole-pixel arithmetic: in a 1080 x 870 window x = 540 - 180 = 360 and
    // y = 435 - 87 = 348. The buttons are placed relative to that corner.
    const int x = area.getX() + area.getWidth() / 2 - cardWidth / 2;
    const int y = area.getY() + area.getHeight() / 2 - cardHeight / 2;
    cardBounds = { x, y, cardWidth, cardHeight };

    audioButton.setBounds (x + 18, y + 82, 156, 32);
    midiButton.setBounds (x + 184, y + 82, 158, 32);
    cancelButton.setBounds (x + 254, y + 136, 88, 26);
}

void ExportChoiceOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.65f));

    const auto card = cardBounds.toFloat();
    drawCardBackground (g, card, false);
    g.setColour (accent);
    g.drawRoundedRectangle (card.reduced (0.5f), 8.0f, 1.0f);

    const auto face = resolveFontFace ("Segoe UI");
    const int textWidth = cardBounds.getWidth() - 36;
    g.setFont (juce::Font (face, 17.0f, juce::Font::bold));
    g.drawText ("EXPORT", cardBounds.getX() + 18, cardBounds.getY() + 18, textWidth, 25,
                juce::Justification::centredLeft, true);

    g.setColour (subtitleColour);
    g.setFont (juce::Font (face, 13.0f, juce::Font::plain));
    g.drawText ("Choose a format, then a file name and location.", cardBounds.getX() + 18, cardBounds.getY() + 47,
                textWidth, 24, juce::Justification::centredLeft, true);
}

void ExportChoiceOverlay::mouseDown (const juce::MouseEvent& e)
{
    // The event is converted to this component's coordinates, the ones cardBounds is in. A press
    // on the card itself does nothing.
    if (! cardBounds.contains (e.getEventRelativeTo (this).getPosition()))
        choose (cancel);
}

bool ExportChoiceOverlay::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey && key != juce::KeyPress::returnKey)
        return false;
    // triggerClick works asynchronously, so choose runs after this method has returned.
    cancelButton.triggerClick();
    return true;
}
} // namespace quimber
