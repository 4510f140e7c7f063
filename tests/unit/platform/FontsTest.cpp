#include "platform/Fonts.h"

#include <gtest/gtest.h>

// A family that is not installed draws nothing and measures 0 wide, so every name the window
// asks for must come back as a face that measures and draws text.
TEST (Fonts, EveryRequestedFaceMeasuresAndDrawsText)
{
    for (const juce::String requested : { "Segoe UI", "No Such Face 31415" })
    {
        const auto face = resolveFontFace (requested);
        ASSERT_TRUE (face.isNotEmpty()) << requested;

        for (int style : { juce::Font::plain, juce::Font::bold })
        {
            const juce::Font font (face, 16.0f, style);
            EXPECT_GT (font.getStringWidthFloat ("Click anywhere"), 40.0f) << requested << " " << style;

            juce::Image image (juce::Image::ARGB, 120, 24, true);
            {
                juce::Graphics g (image);
                g.setColour (juce::Colours::white);
                g.setFont (font);
                g.drawText ("Ostrel", 0, 0, 120, 24, juce::Justification::centredLeft, false);
            }
            int inked = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    inked += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
            EXPECT_GT (inked, 20) << requested << " " << style;
        }
    }
}

TEST (Fonts, AnInstalledFaceIsKept)
{
    const auto installed = juce::Font::findAllTypefaceNames();
    ASSERT_FALSE (installed.isEmpty());
    EXPECT_EQ (resolveFontFace (installed[0]), installed[0]);
}
