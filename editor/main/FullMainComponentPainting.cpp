// The window's background, header and panel cards.
#include "editor/main/FullMainComponent.h"

#include "editor/main/MainLayout.h"
#include "editor/panels/CardBackground.h"

namespace
{
// Opaque base colour of the whole window. paint fills with it first, so each later layer is drawn
// over a defined background.
const juce::Colour background { 0xff050506 };
const juce::Colour headerBand { 0xff101011 };
const juce::Colour headerDivider { 0xff404044 };
const juce::Colour separator { 0xff2a2a2e };

// Draws with whatever font is set on g, so a caller sets the font first. Text wider than its area
// is shortened with an ellipsis.
void drawTitle (juce::Graphics& g, const juce::String& text, juce::Colour colour, juce::Rectangle<int> area)
{
    g.setColour (colour);
    g.drawText (text, area, juce::Justification::centredLeft, true);
}
} // namespace

// Paints in layers, back to front. Until the constructor has set ready and the three waveform
// views exist, only the background, the header band and its accent line appear.
void FullMainComponent::paint (juce::Graphics& g)
{
    using Palette = ModernLookAndFeel::Palette;
    namespace ml = quimber::mainlayout;

    g.fillAll (background);

    g.setColour (headerBand);
    // The band covers rows 0 to 57, so the accent line at y = 57 lies on its last row.
    g.fillRect (0, 0, logicalWidth, 58);
    g.setColour (Palette::accent.withAlpha (0.55f));
    g.drawHorizontalLine (57, 16.0f, (float) (logicalWidth - 16));

    if (! ready || ! viewsExist())
        return;

    if (wordmark != nullptr)
        wordmark->drawWithin (g, juce::Rectangle<float> (20.0f, 15.0f, 230.0f, 25.0f), juce::RectanglePlacement::centred, 1.0f);
    g.setColour (headerDivider);
    g.drawVerticalLine (266, 12.0f, 46.0f);

    g.setFont (ModernLookAndFeel::themeFont (26.0f, juce::Font::bold));
    drawTitle (g, "OSTREL", Palette::text, { 284, 7, 140, 28 });
    g.setFont (ModernLookAndFeel::themeFont (11.0f));
    drawTitle (g, "AI GROOVE REMIXER / SELECTIVE SLICE ENGINE", Palette::dimText, { 284, 35, 420, 17 });

    // Panels without width or height get no card. The last argument is true for indices up to and
    // including takePanel, false for those after it.
    for (size_t i = 0; i < panelAreas.size(); ++i)
    {
        const auto& area = panelAreas[i];
        if (area.getWidth() > 0 && area.getHeight() > 0)
            drawCardBackground (g, area.toFloat(), i <= ml::takePanel);
    }

    const auto& a = panelAreas[ml::sourceAPanel];
    const auto& b = panelAreas[ml::sourceBPanel];
    const auto& take = panelAreas[ml::takePanel];
    g.setFont (ModernLookAndFeel::themeFont (14.0f, juce::Font::bold));
    // Titles are offset from their card's corner, so they move with the layout: a card at x = 20
    // has its title at x = 32.
    drawTitle (g, "01 / SOURCE A", Palette::accent, { a.getX() + 12, a.getY() + 8, 120, 22 });
    drawTitle (g, "02 / SOURCE B", Palette::text, { b.getX() + 12, b.getY() + 8, 120, 22 });
    drawTitle (g, "RENDERED REMIX", Palette::accent, { take.getX() + 12, take.getY() + 5, 150, 22 });

    const auto& row = panelAreas[ml::knobRowPanel];
    g.setColour (separator);
    // Separators stop 12 px short of the row at both ends: a row from y = 400 to 500 gets lines
    // from 412 to 488.
    for (const int x : ml::knobRowSeparators (row))
        g.drawVerticalLine (x, (float) (row.getY() + 12), (float) (row.getBottom() - 12));
}
