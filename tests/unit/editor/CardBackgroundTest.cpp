#include "editor/panels/CardBackground.h"

#include <gtest/gtest.h>

namespace
{
juce::Image paintCard (bool highlighted)
{
    juce::Image image (juce::Image::ARGB, 100, 60, true);
    juce::Graphics g (image);
    drawCardBackground (g, { 0.0f, 0.0f, 100.0f, 60.0f }, highlighted);
    return image;
}
}

TEST (CardBackground, GradientRunsFromTheTopColourToTheBottomAndOnlyTheTopDependsOnHighlight)
{
    const auto plain = paintCard (false);
    const auto lit = paintCard (true);

    // Inside the outline, one row below the top edge and one above the bottom edge.
    const auto nearTop = plain.getPixelAt (50, 2), nearTopLit = lit.getPixelAt (50, 2);
    EXPECT_NEAR (nearTop.getRed(), 0x18, 1);
    EXPECT_NEAR (nearTopLit.getRed(), 0x10, 1);
    EXPECT_NEAR (plain.getPixelAt (50, 57).getRed(), 0x0b, 1);
    EXPECT_NEAR (lit.getPixelAt (50, 57).getRed(), 0x0b, 1);

    // The outline sits on the card's edge, the corners stay clear.
    EXPECT_NEAR (plain.getPixelAt (50, 0).getRed(), 0x30, 6);
    EXPECT_EQ (plain.getPixelAt (0, 0).getAlpha(), 0);
}
