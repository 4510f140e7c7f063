/*
 * Drives an ExportChoiceOverlay without a real mouse or keyboard and checks its layout, its
 * choices and its painting. The fixture sizes and shows the overlay and records each reported
 * choice, 1 for audio, 2 for MIDI and 0 for cancel. Presses and keys are passed straight to the
 * component's handlers, while button clicks are posted and take effect only once
 * deliverPostedMessages has run. Painting is checked by rendering into an image and sampling
 * pixels at places derived from cardBounds.
 */
#include "editor/panels/ExportChoiceOverlay.h"
#include "tests/unit/common/DesktopTestSupport.h"
#include "tests/unit/common/TestArtefacts.h"
#include "views/ModernLookAndFeel.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct ExportChoiceOverlayTest : ::testing::Test
{
    quimber::ExportChoiceOverlay overlay;
    std::vector<int> choices;
    // Holds the overlay's visibility at the moment of each callback, parallel to choices. Looking
    // after the click could not tell whether hiding came before or after the report.
    std::vector<bool> visibleAtChoice;

    void SetUp() override
    {
        overlay.setBounds (0, 0, 1080, 870);
        overlay.onChoice = [this] (int c) {
            choices.push_back (c);
            visibleAtChoice.push_back (overlay.isVisible());
        };
        // The overlay starts hidden, so it has to be shown before a test can see it hide.
        overlay.setVisible (true);
    }

    // The overlay is both the event's component and its originator, so p is in overlay
    // coordinates. Calling mouseDown with it bypasses hit testing.
    juce::MouseEvent clickAt (juce::Point<int> p)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(),
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &overlay, &overlay,
                                 now, p.toFloat(), now, 1, false);
    }

    juce::Image paint()
    {
        // The image starts out transparent, so the alpha read back is what the overlay itself
        // painted.
        juce::Image image (juce::Image::ARGB, overlay.getWidth(), overlay.getHeight(), true);
        juce::Graphics g (image);
        overlay.paintEntireComponent (g, true);
        return image;
    }
};
} // namespace

TEST_F (ExportChoiceOverlayTest, StartsHiddenWithItsIdsTextsAndAnEmptyCard)
{
    // A separate instance is needed because SetUp has already sized and shown the fixture's
    // overlay.
    quimber::ExportChoiceOverlay fresh;
    EXPECT_FALSE (fresh.isVisible());
    EXPECT_TRUE (fresh.cardBounds.isEmpty());
    EXPECT_EQ (fresh.getComponentID(), "export-choice");
    EXPECT_TRUE (fresh.getWantsKeyboardFocus());

    struct Case { juce::TextButton* button; const char* id; const char* text; };
    const Case cases[] = { { &fresh.audioButton, "export-audio", "AUDIO (.wav)" },
                           { &fresh.midiButton, "export-midi", "MIDI (.mid)" },
                           { &fresh.cancelButton, "export-cancel", "CANCEL" } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.button->getComponentID(), c.id);
        EXPECT_EQ (c.button->getButtonText(), c.text);
        EXPECT_EQ (c.button->getParentComponent(), &fresh);
        EXPECT_TRUE (c.button->isVisible());
    }
    EXPECT_TRUE ((bool) fresh.audioButton.getProperties()["primary"]);
    EXPECT_FALSE (fresh.midiButton.getProperties().contains ("primary"));
    EXPECT_EQ (fresh.midiButton.getTooltip(),
               "Rhythm and velocity for an instrument. Generate a new take to enable MIDI for old audio-only takes.");
}

TEST_F (ExportChoiceOverlayTest, CardIsCentredWithIntegerHalvesAndTheButtonsSitOnIt)
{
    struct Case { int width, height, x, y; };
    // The card is 360 x 174 and its position is half the remaining space in integer division. For
    // 1081 x 871 that is 721 / 2 = 360 and 697 / 2 = 348, the same as for 1080 x 870. A window
    // smaller than the card gives negative positions: (300 - 360) / 2 = -30 and (100 - 174) / 2 =
    // -37.
    const Case cases[] = { { 1080, 870, 360, 348 }, { 361, 175, 0, 0 }, { 1081, 871, 360, 348 }, { 300, 100, -30, -37 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        overlay.setSize (c.width, c.height);
        EXPECT_EQ (overlay.cardBounds, juce::Rectangle<int> (c.x, c.y, 360, 174));
        // AUDIO ends at 18 + 156 = 174, 10 pixels before MIDI. MIDI and CANCEL both end at 342,
        // which leaves the same 18 pixel margin on the right.
        EXPECT_EQ (overlay.audioButton.getBounds(), juce::Rectangle<int> (c.x + 18, c.y + 82, 156, 32));
        EXPECT_EQ (overlay.midiButton.getBounds(), juce::Rectangle<int> (c.x + 184, c.y + 82, 158, 32));
        EXPECT_EQ (overlay.cancelButton.getBounds(), juce::Rectangle<int> (c.x + 254, c.y + 136, 88, 26));
    }
}

TEST_F (ExportChoiceOverlayTest, EachButtonHidesTheOverlayBeforeReportingItsChoice)
{
    struct Case { juce::TextButton* button; int choice; };
    for (const auto& c : { Case { &overlay.audioButton, 1 }, Case { &overlay.midiButton, 2 }, Case { &overlay.cancelButton, 0 } })
    {
        // The previous round's choice hid the overlay, so each round shows it again and clears
        // both records.
        overlay.setVisible (true);
        choices.clear();
        visibleAtChoice.clear();
        // triggerClick posts the click instead of running it, so without the delivery below no
        // choice would have arrived yet.
        c.button->triggerClick();
        deliverPostedMessages();
        EXPECT_EQ (choices, std::vector<int> { c.choice });
        EXPECT_EQ (visibleAtChoice, std::vector<bool> { false });
        EXPECT_FALSE (overlay.isVisible());
    }
}

TEST_F (ExportChoiceOverlayTest, APressOutsideTheCardCancelsAndInsideDoesNothing)
{
    const auto card = overlay.cardBounds;
    // A rectangle's right and bottom edges lie outside it, so the last pixel inside is one less on
    // both axes: (719, 521) for the card at (360, 348).
    for (const auto p : { card.getCentre(), card.getTopLeft(), card.getBottomRight() - juce::Point<int> (1, 1) })
        overlay.mouseDown (clickAt (p));
    EXPECT_TRUE (choices.empty());
    EXPECT_TRUE (overlay.isVisible());

    // One pixel left of the card, x = 359, already counts as outside.
    overlay.mouseDown (clickAt (card.getTopLeft() - juce::Point<int> (1, 0)));
    EXPECT_EQ (choices, std::vector<int> { 0 });
    EXPECT_EQ (visibleAtChoice, std::vector<bool> { false });
}

TEST_F (ExportChoiceOverlayTest, EscapeOrReturnClicksCancelLaterAndOtherKeysPassOn)
{
    // Return reaches the card itself only when no choice has the focus to take it.
    for (const auto key : { juce::KeyPress::escapeKey, juce::KeyPress::returnKey })
    {
        choices.clear();
        overlay.setVisible (true);
        // Unhandled keys return false so that they can travel on to the parent, and they must not
        // post a click either.
        EXPECT_FALSE (overlay.keyPressed (juce::KeyPress ('a')));
        EXPECT_FALSE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey, {}, ' ')));
        deliverPostedMessages();
        EXPECT_TRUE (choices.empty());

        EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (key)));
        EXPECT_TRUE (choices.empty()); // the click is posted
        deliverPostedMessages();
        EXPECT_EQ (choices, std::vector<int> { 0 });
        EXPECT_FALSE (overlay.isVisible());
    }
}

TEST_F (ExportChoiceOverlayTest, PaintsADimmedWindowAndAnOutlinedCardWithItsTitle)
{
    // The window's theme draws the buttons (AUDIO as its primary button).
    ModernLookAndFeel theme;
    // The overlay does not own the theme. The theme is local and dies before the fixture's
    // overlay, so it has to be detached again after painting.
    overlay.setLookAndFeel (&theme);
    const auto image = paint();
    overlay.setLookAndFeel (nullptr);

    // For people: the card over a light stand-in for the window, which the cover dims.
    juce::Image shown (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
    {
        juce::Graphics g (shown);
        g.fillAll (juce::Colour (0xff2a2d33));
        g.setColour (juce::Colour (0xff6b7785));
        for (int i = 0; i < 6; ++i)
            g.fillRoundedRectangle (juce::Rectangle<float> (20.0f + 176.0f * (float) i, 20.0f, 160.0f, 120.0f), 8.0f);
        g.drawImageAt (image, 0, 0);
    }
    saveTestArtefact (shown, "export-choice-overlay");

    // The dim: black at 0.65 outside the card.
    const auto dim = image.getPixelAt (10, 10);
    // 0.65 x 255 is 165.75, hence 166.
    EXPECT_NEAR (dim.getAlpha(), 166, 2);
    EXPECT_LE (dim.getRed(), 1);

    // The accent outline on the card's left edge, halfway down.
    const auto card = overlay.cardBounds;
    const auto edge = image.getPixelAt (card.getX(), card.getCentreY());
    EXPECT_GT (edge.getRed(), 0xc0);
    EXPECT_NEAR (edge.getGreen(), 0x70, 0x30);
    EXPECT_LT (edge.getBlue(), 0x40);

    // "EXPORT" in the accent: orange pixels in the title row, none in the gap below the subtitle.
    const auto countOrange = [&image] (juce::Rectangle<int> area) {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (const auto c = image.getPixelAt (x, y); c.getRed() > 0xc0 && c.getBlue() < 0x60 && c.getGreen() > 0x40)
                    ++n;
        return n;
    };
    EXPECT_GT (countOrange ({ card.getX() + 18, card.getY() + 18, 100, 25 }), 40);
    // The strip covers rows 72 to 79, between the subtitle's rows, which end at 70, and the
    // buttons, which start at 82. Orange here would mean that the title or a button has left its
    // place.
    EXPECT_EQ (countOrange ({ card.getX() + 18, card.getY() + 72, 200, 8 }), 0);

    // The subtitle in near-white.
    int light = 0;
    for (int y = card.getY() + 47; y < card.getY() + 71; ++y)
        for (int x = card.getX() + 18; x < card.getRight() - 18; ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.8f)
                ++light;
    EXPECT_GT (light, 50);
}
