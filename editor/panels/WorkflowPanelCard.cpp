/*
 * Handles the mouse on a variation card and draws it. The press decides the route: a right press
 * asks for the menu and marks its release to be swallowed, while other presses go to TextButton
 * and become clicks. Painting relies on the fields that WorkflowPanel::refresh() sets, and fills
 * the middle with overview bars for a saved take or with a hint for an empty slot.
 */
#include "editor/panels/WorkflowPanel.h"

#include "editor/panels/CardBackground.h"
#include "views/ModernLookAndFeel.h"

#include <algorithm>

namespace quimber
{
namespace
{
const juce::Colour accent (0xfff8701cu);
const juce::Colour cardText (0xfff4f5f6u);
const juce::Colour dimText (0xffa0a0a6u);

juce::Font cardFont (float height, bool bold)
{
    return ModernLookAndFeel::themeFont (height, bold ? juce::Font::bold : juce::Font::plain);
}
} // namespace

void WorkflowPanel::VariationButton::mouseDown (const juce::MouseEvent& e)
{
    // Written on each press, so a mark left by a press whose release never arrived cannot swallow
    // a later click.
    swallowMouseUp = e.mods.isRightButtonDown();

    if (! swallowMouseUp)
    {
        juce::TextButton::mouseDown (e);
        return;
    }

    if (onRightClick)
        onRightClick();
}

void WorkflowPanel::VariationButton::mouseUp (const juce::MouseEvent& e)
{
    // The base class never saw the right press, so it must not see the release either.
    if (swallowMouseUp)
    {
        swallowMouseUp = false;
        return;
    }

    juce::TextButton::mouseUp (e);
}

void WorkflowPanel::VariationButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    // Half a pixel in on each side, so that thin outlines fall on pixel centres: a width of 100
    // gives 0.5 to 99.5.
    const auto r = getLocalBounds().toFloat().translated (0.5f, 0.5f).withTrimmedRight (1.0f).withTrimmedBottom (1.0f);
    drawCardBackground (g, r, ! highlighted);

    if (selected || highlighted)
    {
        // Selection outranks hovering: a selected card keeps the full colour and the thicker line
        // under the mouse.
        g.setColour (accent.withAlpha (selected ? 1.0f : 0.55f));
        g.drawRoundedRectangle (r, 7.0f, selected ? 1.5f : 1.0f);
    }

    const int width = getWidth();
    const int height = getHeight();

    g.setColour (cardText);
    g.setFont (cardFont (16.0f, true));
    g.drawText (getName(), juce::Rectangle<int> (10, 4, 40, 22), juce::Justification::centredLeft, false);

    g.setColour (saved ? accent : dimText);
    g.setFont (cardFont (11.0f, false));
    g.drawText (selected ? "SELECTED" : saved ? "SAVED" : "EMPTY", juce::Rectangle<int> (55, 5, width - 65, 20),
                juce::Justification::centredRight, false);

    if (saved)
    {
        g.setColour (selected ? accent : cardText.withAlpha (0.7f));

        for (int i = 0; i < RenderedTake::overviewSize; ++i)
        {
            // Spreads the bars over the width less a 10-pixel margin on each side: on a 220-pixel
            // card they start at x = 10 and share 200 pixels.
            const int x = juce::roundToInt (10.0f + (float) i * (float) (width - 20) / (float) RenderedTake::overviewSize);
            // A value of 0.5 reaches 6 pixels above and below the centre line at y = 39. The floor
            // of 0.5 keeps silence visible as a thin line.
            const float v = std::max (0.5f, 12.0f * overview[(std::size_t) i]);
            g.drawVerticalLine (x, 39.0f - v, 39.0f + v);
        }
    }
    else
    {
        g.setColour (dimText);
        g.setFont (cardFont (12.0f, false));
        // refresh() disables an empty card only when there is no current take, so the enabled
        // state is enough to choose the hint.
        g.drawText (isEnabled() ? "Click to save current take" : "Generate a take first",
                    juce::Rectangle<int> (8, 27, width - 16, 22), juce::Justification::centred, false);
    }

    g.setColour (dimText);
    g.setFont (cardFont (13.0f, false));
    g.drawText (infoText, juce::Rectangle<int> (10, height - 21, width - 20, 17), juce::Justification::centredLeft, true);
}
} // namespace quimber
