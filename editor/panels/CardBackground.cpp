/*
 * Paints a rounded card: a vertical gradient fill, then a thin border over its edge.
 */
#include "editor/panels/CardBackground.h"

void drawCardBackground (juce::Graphics& g, juce::Rectangle<float> card, bool highlighted)
{
    constexpr float radius = 8.0f;
    const juce::Colour top (highlighted ? 0xff101011u : 0xff18181au);
    g.setGradientFill (juce::ColourGradient::vertical (top, card.getY(), juce::Colour (0xff0b0b0cu), card.getBottom()));
    g.fillRoundedRectangle (card, radius);

    g.setColour (juce::Colour (0xff303034u));
    // Half a pixel in on each side keeps the one-pixel stroke inside the card.
    g.drawRoundedRectangle (card.getX() + 0.5f, card.getY() + 0.5f, card.getWidth() - 1.0f, card.getHeight() - 1.0f,
                            radius, 1.0f);
}
