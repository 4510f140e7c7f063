#include "editor/panels/HelpOverlay.h"
#include "editor/panels/MidiMapOverlay.h"
#include "tests/unit/common/TestArtefacts.h"
#include "tests/unit/editor/MidiMapTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// A stand-in window behind the overlay, so that the dimming shows: mid grey with light stripes.
struct Backdrop : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff808080u));
        g.setColour (juce::Colours::white);
        for (int x = 0; x < getWidth(); x += 40)
            g.fillRect (x, 0, 8, getHeight());
    }
};

juce::Image paintOver (juce::Component& overlay)
{
    Backdrop window;
    window.setBounds (0, 0, 1080, 870);
    window.addAndMakeVisible (overlay);
    overlay.setBounds (window.getLocalBounds());
    auto image = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
    window.removeChildComponent (&overlay);
    return image;
}

bool near (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    return std::abs (actual.getRed() - expected.getRed()) <= tolerance
           && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
           && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance;
}

// How many pixels of a row inside box look like colour.
int countLike (const juce::Image& image, juce::Rectangle<int> box, juce::Colour colour)
{
    int n = 0;
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            n += near (image.getPixelAt (x, y), colour, 40) ? 1 : 0;
    return n;
}
} // namespace

TEST (OverlayArtefacts, MidiMapPaintsItsCardOverTheDimmedWindow)
{
    quimber::test::ObservedEngine engine;
    engine.prepare (quimber::test::mapRate);
    const auto set = quimber::test::mapAssetSet (40, 2, { quimber::test::mapFirstId + 2 });
    engine.install (set);
    engine.lastNote = 61;
    engine.lastChannel = 1;
    engine.lastVelocity = 100;
    engine.noteOnCount = 1;
    engine.statusCode = 1;
    engine.activeVoices = 1;

    quimber::MidiMapOverlay overlay;
    overlay.performanceBlock = &engine;
    overlay.refresh (set, true, false);
    const auto image = paintOver (overlay);
    ASSERT_TRUE (saveTestArtefact (image, "midi_map_overlay").existsAsFile());

    // The backdrop: grey dimmed to 28 %.
    EXPECT_TRUE (near (image.getPixelAt (10, 100), juce::Colour (0xff808080u).darker (0.0f).withMultipliedBrightness (0.28f), 4))
        << image.getPixelAt (10, 100).toDisplayString (true);
    // The accent outline on the card's left edge, the card's dark top inside it.
    EXPECT_TRUE (near (image.getPixelAt (50, 400), juce::Colour (0xfff8701cu), 40)) << image.getPixelAt (50, 400).toDisplayString (true);
    EXPECT_TRUE (near (image.getPixelAt (40 + 50, 131 + 4), juce::Colour (0xff18181au), 4));
    // Title and status line are drawn: accent text in the title box, light text in the status box.
    EXPECT_GT (countLike (image, { 70, 143, 200, 30 }, juce::Colour (0xfff8701cu)), 30);
    EXPECT_GT (countLike (image, { 70, 633, 300, 24 }, juce::Colour (0xfff4f5f6u)), 30);
    EXPECT_EQ (overlay.statusText, "IN 61 / ch 1 / vel 100 / Playing / voices 1");
}

TEST (OverlayArtefacts, HelpOverlayPaintsItsCardOnEveryTab)
{
    quimber::HelpOverlay overlay;
    overlay.setVisible (true);
    const char* names[] = { "guide", "controls", "recipes", "about" };
    for (int tab = 0; tab < 4; ++tab)
    {
        overlay.selectTab (tab);
        const auto image = paintOver (overlay);
        ASSERT_TRUE (saveTestArtefact (image, juce::String ("help_overlay_") + names[tab]).existsAsFile());

        // Backdrop dimmed to 26 %, the card's fill, and text in the body.
        EXPECT_TRUE (near (image.getPixelAt (10, 100), juce::Colour (0xff808080u).withMultipliedBrightness (0.26f), 4))
            << image.getPixelAt (10, 100).toDisplayString (true);
        EXPECT_TRUE (near (image.getPixelAt (215, 450), juce::Colour (0xff0b0b0cu), 4));
        const auto body = overlay.helpText.getBounds();
        EXPECT_GT (countLike (image, body.withHeight (60), juce::Colour (0xfff8701cu)), 20) << names[tab] << ": headings in accent";
    }
}
