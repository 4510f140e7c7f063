/*
 * Paints the workflow panel's cards into images in memory and checks single pixels and small areas
 * of them, without a window or a mouse. paintCard puts one card into a given state and returns its
 * picture, which the tests probe for the accent colour, brightness and the width of text. The last
 * test fills a whole panel and looks at its cards in place. The probed coordinates follow the
 * card's size and layout, so a change to either means working them out again.
 */
#include "editor/panels/WorkflowPanel.h"

#include "tests/unit/common/TestArtefacts.h"
#include "tests/unit/common/WorkflowTestTakes.h"

#include <gtest/gtest.h>

#include <algorithm>

using quimber::WorkflowPanel;

namespace
{
constexpr int cardWidth = 251, cardHeight = 74;

struct CardState
{
    const char* name;
    // The first three are set on the card before painting; highlighted is handed to paintButton,
    // in place of a real mouse hover.
    bool saved, selected, enabled, highlighted;
};

juce::Image paintCard (const CardState& state)
{
    WorkflowPanel::VariationButton card;
    card.setName ("V2");
    card.setBounds (0, 0, cardWidth, cardHeight);
    card.saved = state.saved;
    card.selected = state.selected;
    card.setEnabled (state.enabled);

    if (state.saved)
    {
        for (int i = 0; i < quimber::RenderedTake::overviewSize; ++i)
            card.overview[(std::size_t) i] = (float) (i % 12) / 11.0f;

        card.infoText = "Deep House / 123.4 BPM";
    }

    // The image starts out transparent, so a pixel the card leaves unpainted reads as dark.
    juce::Image image (juce::Image::ARGB, cardWidth, cardHeight, true);
    juce::Graphics g (image);
    card.paintButton (g, state.highlighted, false);
    return image;
}

bool isAccentLike (juce::Colour c)
{
    // An orange range: strong red, medium green, little blue. Greys and white cannot pass, because
    // their channels are equal and red above 150 rules out blue below 60.
    return c.getRed() > 150 && c.getGreen() > 50 && c.getGreen() < 140 && c.getBlue() < 60;
}

int accentPixelsIn (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += isAccentLike (image.getPixelAt (x, y)) ? 1 : 0;

    return count;
}
} // namespace

TEST (WorkflowCardPaintingTest, EachStatePaintsItsOutlineWaveformAndWords)
{
    const CardState states[] = {
        { "empty-disabled", false, false, false, false },
        { "empty-enabled", false, false, true, false },
        { "empty-highlighted", false, false, true, true },
        { "saved", true, false, true, false },
        { "saved-highlighted", true, false, true, true },
        { "selected", true, true, true, false },
    };

    for (const auto& s : states)
    {
        SCOPED_TRACE (s.name);
        const auto image = paintCard (s);
        EXPECT_TRUE (saveTestArtefact (image, juce::String ("workflow-card-") + s.name).existsAsFile());

        // The outline: accent when selected or under the mouse, the card's grey otherwise.
        const auto edge = image.getPixelAt (cardWidth / 2, 0);
        // The probe is the middle of the top row, x 125, well away from the corners.
        EXPECT_EQ (isAccentLike (edge), s.selected || s.highlighted) << edge.toDisplayString (true);

        // The first mini-waveform line sits at x 10 (level 0: a half-pixel stub at y 39); line 11 is at
        // full level and reaches 12 px either side of y 39.
        const auto line = image.getPixelAt (10, 39);
        const auto tallLine = image.getPixelAt (juce::roundToInt (10.0f + 11.0f * (cardWidth - 20) / 96.0f), 29);

        if (! s.saved)
        {
            // An empty card must show no waveform at either place, even when it is highlighted.
            EXPECT_LT (line.getBrightness(), 0.2f);
            EXPECT_LT (tallLine.getBrightness(), 0.2f);
        }
        else if (s.selected)
        {
            EXPECT_TRUE (isAccentLike (tallLine));
        }
        else
        {
            // A saved card that is not selected has light grey lines: bright, but almost without
            // colour.
            EXPECT_GT (tallLine.getBrightness(), 0.6f);
            EXPECT_LT (tallLine.getSaturation(), 0.1f);
        }

        // The state word at the top right is drawn in the accent only for a saved card.
        EXPECT_EQ (accentPixelsIn (image, { 150, 8, 90, 14 }) > 5, s.saved);

        // The name is drawn in near-white at the top left.
        int bright = 0;

        for (int y = 8; y < 24; ++y)
            for (int x = 10; x < 40; ++x)
                bright += image.getPixelAt (x, y).getBrightness() > 0.8f ? 1 : 0;

        EXPECT_GT (bright, 10);
    }
}

TEST (WorkflowCardPaintingTest, EmptyCardTextFollowsEnablement)
{
    // The two hints differ in length, so their ink covers different widths of the middle row.
    auto inkWidth = [] (const juce::Image& image)
    {
        // With no ink at all the result is -1 - 251 = -252, so the checks for more than 0 also
        // catch a card without text.
        int left = cardWidth, right = -1;

        // The 8 px left out on either side keep the outline from counting as ink.
        for (int y = 27; y < 49; ++y)
            for (int x = 8; x < cardWidth - 8; ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.35f)
                {
                    left = std::min (left, x);
                    right = std::max (right, x);
                }

        return right - left;
    };

    const auto enabled = inkWidth (paintCard ({ "", false, false, true, false }));
    const auto disabled = inkWidth (paintCard ({ "", false, false, false, false }));
    EXPECT_GT (enabled, 0);
    EXPECT_GT (disabled, 0);
    EXPECT_GT (enabled, disabled) << "\"Click to save current take\" is longer than \"Generate a take first\"";
}

TEST (WorkflowCardPaintingTest, WholePanelSnapshot)
{
    WorkflowPanel panel;
    panel.setBounds (0, 0, 1028, 131);
    // Slots 0 and 2 are filled and the third take is left unsaved, so the snapshot shows saved and
    // empty cards side by side.
    panel.addTake (quimber::test::makeWorkflowTake ("Deep House", 0.8f), false);
    panel.fillSlot (0);
    panel.addTake (quimber::test::makeWorkflowTake ("Techno Drive", 0.5f, 128.0), false);
    panel.fillSlot (2);
    panel.addTake (quimber::test::makeWorkflowTake ("Breaks", 0.3f), false);

    // On the controls panel's colour, as in the window.
    juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    {
        // The inner scope ends the Graphics before the image is saved and read, so that the
        // drawing is finished by then.
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff18181au));
        panel.paintEntireComponent (g, true);
    }
    EXPECT_TRUE (saveTestArtefact (image, "workflow-panel").existsAsFile());

    // The first card holds a saved take, the fourth is empty.
    const auto card = panel.variationButtons[0].getBounds();
    const auto& overview = panel.slots[0]->overview;
    const auto loudest = (int) (std::max_element (overview.begin(), overview.end()) - overview.begin());
    // The loudest line has to be at full level, or it might not reach row 30, where it is probed.
    ASSERT_EQ (overview[(std::size_t) loudest], 1.0f);
    const auto x = card.getX() + juce::roundToInt (10.0f + (float) loudest * (float) (card.getWidth() - 20) / 96.0f);
    EXPECT_GT (image.getPixelAt (x, 30).getBrightness(), 0.5f);
    EXPECT_LT (image.getPixelAt (panel.variationButtons[3].getX() + 10, 39).getBrightness(), 0.2f);
}
