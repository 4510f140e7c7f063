/*
 * Checks a look-and-feel by painting components into images and testing single pixels or counting
 * pixels near a colour. Whole components go through ThemeTest::paintWithTheme, which lends them
 * the theme for one painting. The film-strip drawing of faders and knobs is tested from two sides:
 * with numbered strips, whose pixels tell which frame was chosen, and on the real artwork, whose
 * thumbs and pointers must sit where the frame formulas say. Colour comparisons take a tolerance,
 * since antialiasing and alpha blending shift the values.
 */
#include "BinaryData.h"
#include "tests/unit/views/ThemeTestSupport.h"
#include "views/FilmStrips.h"
#include "views/ModernLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quimber::test;
using Palette = ModernLookAndFeel::Palette;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

class ThemeTest : public ::testing::Test
{
protected:
    ModernLookAndFeel lookAndFeel;

    // The theme is taken back before returning because a look-and-feel must not be destroyed while
    // a component still uses it, and the component belongs to the caller.
    template <typename ComponentType>
    juce::Image paintWithTheme (ComponentType& component, int width, int height)
    {
        component.setLookAndFeel (&lookAndFeel);
        component.setSize (width, height);
        auto image = paintComponent (component);
        component.setLookAndFeel (nullptr);
        return image;
    }
};

// Compares alpha as well as the three colours, so a translucent fill is told apart from an opaque
// one of the same hue. what names the case in a failure.
void expectNear (juce::Colour actual, juce::Colour expected, int tolerance, const std::string& what)
{
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << what;
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << what;
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << what;
    EXPECT_NEAR (actual.getAlpha(), expected.getAlpha(), tolerance) << what;
}

// A picture whose every frame (or fader row) is one opaque colour with red = its index, so the
// painted pixels tell which frame was drawn.
juce::Image numberedStrip (int width, int frameHeight, int frames)
{
    // The index is stored in eight bits, so a strip can have at most 256 frames before numbers
    // repeat; the fader's 150 and the knob's 128 fit.
    juce::Image image (juce::Image::ARGB, width, frameHeight * frames, true);
    for (int n = 0; n < frames; ++n)
        image.clear ({ 0, n * frameHeight, width, frameHeight }, juce::Colour ((juce::uint8) n, 0, 0));
    return image;
}
} // namespace

TEST_F (ThemeTest, ColourIdsTakeThePalette)
{
    const std::pair<int, juce::uint32> table[] = {
        { juce::TextButton::buttonColourId, 0xff18181a },
        { juce::TextButton::textColourOffId, 0xfff4f5f6 },
        { juce::TextButton::textColourOnId, 0xfff8701c },
        { juce::ToggleButton::textColourId, 0xfff4f5f6 },
        { juce::ToggleButton::tickColourId, 0xfff8701c },
        { juce::ToggleButton::tickDisabledColourId, 0xffa0a0a6 },
        { juce::PopupMenu::backgroundColourId, 0xff141416 },
        { juce::PopupMenu::textColourId, 0xfff4f5f6 },
        { juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xfff8701cu).withAlpha (0.2f).getARGB() },
        { juce::PopupMenu::highlightedTextColourId, 0xfff4f5f6 },
        { juce::ComboBox::backgroundColourId, 0xff101011 },
    };
    for (const auto& [id, argb] : table)
        EXPECT_EQ (lookAndFeel.findColour (id).getARGB(), argb) << std::hex << id;

    // Everything else stays LookAndFeel_V4's dark scheme.
    juce::LookAndFeel_V4 plain;
    for (int id : { (int) juce::Slider::thumbColourId, (int) juce::Label::textColourId, (int) juce::TextEditor::backgroundColourId,
                    (int) juce::ResizableWindow::backgroundColourId })
        EXPECT_EQ (lookAndFeel.findColour (id), plain.findColour (id)) << std::hex << id;
}

TEST_F (ThemeTest, ButtonFillAndOutlineByKindAndState)
{
    struct Case
    {
        const char* name;
        bool primary, step, toggled, enabled, over;
        juce::Colour centre, edge;
        int centreTolerance;
    };
    const auto toggledFill = Palette::accent.withAlpha (0.17f);
    // Given to each button below, yet expected only from the step button that is not toggled: the
    // other kinds ignore their own button colour, and a toggle replaces it.
    const juce::Colour stepColour (0xff2060c0u);
    // centre is the pixel at (40, 15), edge the one at (40, 0). Being toggled wins over step but
    // not over primary. In the disabled primary case half a row of fill at 0.36 covers 0.18 and
    // leaves 0.82; the outline at 0.36 leaves 0.64 of that, so 1 - 0.5248 = 0.475 is covered.
    const Case cases[] = {
        { "ordinary", false, false, false, true, false, Palette::buttonFace, Palette::outline, 8 },
        { "ordinary under the mouse", false, false, false, true, true, Palette::buttonFace.brighter (0.13f), Palette::outlineHover, 8 },
        { "primary", true, false, false, true, false, Palette::accent, Palette::accent, 12 },
        // The top row holds the outline over half a row of fill, both at 0.36: 1 - 0.82 x 0.64.
        { "primary disabled", true, false, false, false, false, Palette::accent.withMultipliedAlpha (0.36f),
          Palette::accent.withAlpha (0.475f), 20 },
        { "toggled", false, false, true, true, false, toggledFill, Palette::accent, 20 },
        { "step", false, true, false, true, false, stepColour, Palette::outline, 16 },
        { "toggled step", false, true, true, true, false, toggledFill, Palette::accent, 20 },
        { "primary toggled", true, false, true, true, false, Palette::accent, Palette::accent, 12 },
    };

    for (const auto& c : cases)
    {
        juce::TextButton button;
        button.getProperties().set (ModernLookAndFeel::primaryProperty, c.primary);
        button.getProperties().set (ModernLookAndFeel::stepProperty, c.step);
        button.setColour (juce::TextButton::buttonColourId, stepColour);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setEnabled (c.enabled);

        button.setLookAndFeel (&lookAndFeel);
        button.setSize (80, 30);
        juce::Image image (juce::Image::ARGB, 80, 30, true);
        {
            juce::Graphics g (image);
            // Called directly so that the mouse-over state can be passed in without a mouse.
            // Magenta is the background argument and is in no expected colour, so a fill that used
            // it would fail.
            lookAndFeel.drawButtonBackground (g, button, juce::Colours::magenta, c.over, false);
        }
        button.setLookAndFeel (nullptr);
        keepArtefact (image, juce::String ("button ") + c.name);

        expectNear (image.getPixelAt (40, 15), c.centre, c.centreTolerance, c.name);
        expectNear (image.getPixelAt (40, 0), c.edge, 12, std::string (c.name) + " outline");
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), image.getPixelAt (79, 29).getAlpha()) << c.name;
        EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 128) << c.name << ": corners are rounded";
    }
}

TEST_F (ThemeTest, LabelsDrawAtLeastSixteenPixelsHighBoldOrPlainAndDimWhenDisabled)
{
    // The text and size stay the same throughout, so two images differ only through the font or
    // the enabled state, and sameImage can compare them whole.
    auto paintLabel = [this] (juce::Font font, bool enabled)
    {
        juce::Label label ({}, "Sensitivity");
        label.setFont (font);
        label.setColour (juce::Label::textColourId, juce::Colours::white);
        label.setColour (juce::Label::backgroundColourId, juce::Colour (0xff202020u));
        label.setEnabled (enabled);
        return paintWithTheme (label, 160, 30);
    };

    const auto plain16 = paintLabel (juce::Font (16.0f), true);
    const auto bold16 = paintLabel (juce::Font (16.0f, juce::Font::bold), true);
    keepArtefact (plain16, "label plain");
    keepArtefact (bold16, "label bold");

    EXPECT_TRUE (sameImage (paintLabel (juce::Font (12.0f), true), plain16)) << "12 pixels is drawn at 16";
    EXPECT_TRUE (sameImage (paintLabel (juce::Font (12.0f, juce::Font::bold), true), bold16));
    EXPECT_FALSE (sameImage (bold16, plain16));
    EXPECT_TRUE (sameImage (paintLabel (juce::Font (16.0f, juce::Font::italic), true), plain16)) << "italic is dropped";
    EXPECT_FALSE (sameImage (paintLabel (juce::Font (24.0f), true), plain16)) << "larger fonts keep their height";

    // The background fills the label; the text is white, at 0.4 of its alpha when disabled.
    expectNear (plain16.getPixelAt (159, 0), juce::Colour (0xff202020u), 0, "background");
    EXPECT_GT (countPixelsNear (plain16, juce::Colours::white, 30), 20);
    const auto disabled = paintLabel (juce::Font (16.0f), false);
    keepArtefact (disabled, "label disabled");
    EXPECT_EQ (countPixelsNear (disabled, juce::Colours::white, 30), 0);
    // White at 0.4 over 0x20 gives about 32 + 0.4 x (255 - 32) = 121 in all three channels.
    EXPECT_GT (countPixelsNear (disabled, juce::Colour (0xff202020u).interpolatedWith (juce::Colours::white, 0.4f), 4), 10);
}

TEST_F (ThemeTest, ComboBoxFieldOutlineAndChevron)
{
    for (bool enabled : { true, false })
    {
        juce::ComboBox box;
        box.setEnabled (enabled);
        const auto image = paintWithTheme (box, 160, 28);
        keepArtefact (image, enabled ? "combo box" : "combo box disabled");

        expectNear (image.getPixelAt (60, 14), Palette::fieldBackground, 2, "fill");
        expectNear (image.getPixelAt (80, 0), Palette::outline, 12, "outline");
        // Covers x 138 to 151 and y 10 to 18, at the right end of the field. Both colours are
        // counted in it, so a chevron in the colour of the other state fails.
        const juce::Rectangle<int> chevron (160 - 22, 10, 14, 9);
        EXPECT_GT (countPixelsNear (image, enabled ? Palette::accent : Palette::dimText, 40, chevron), 4) << enabled;
        EXPECT_EQ (countPixelsNear (image, enabled ? Palette::dimText : Palette::accent, 40, chevron), 0) << enabled;
    }
}

TEST_F (ThemeTest, TextEditorOutlineAtRest)
{
    juce::TextEditor editor;
    const auto image = paintWithTheme (editor, 120, 24);
    keepArtefact (image, "text editor");
    expectNear (image.getPixelAt (60, 0), Palette::outline, 12, "outline");
    expectNear (image.getPixelAt (60, 23), Palette::outline, 12, "outline");
}

TEST_F (ThemeTest, MenuBarItemsDimOnTheFieldColour)
{
    // The least a menu bar needs: two names and empty menus. It is declared before the bar, which
    // keeps a pointer to it and so has to be destroyed first.
    struct Model final : juce::MenuBarModel
    {
        juce::StringArray getMenuBarNames() override { return { "FILE", "SET" }; }
        juce::PopupMenu getMenuForIndex (int, const juce::String&) override { return {}; }
        void menuItemSelected (int, int) override {}
    } model;
    juce::MenuBarComponent bar (&model);
    const auto image = paintWithTheme (bar, 200, 24);
    keepArtefact (image, "menu bar");

    // The bottom right corner lies beyond both items, so it shows the bare background.
    expectNear (image.getPixelAt (199, 23), Palette::fieldBackground, 0, "background");
    EXPECT_GT (countPixelsNear (image, Palette::dimText, 24), 10);
    EXPECT_EQ (countPixelsNear (image, Palette::accent, 40), 0);
}

TEST_F (ThemeTest, FadersFillTheirDotsFromZeroAndDimWhenDisabled)
{
    auto paintFader = [this] (double minimum, double maximum, double value, bool enabled)
    {
        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        slider.setRange (minimum, maximum);
        slider.setValue (value, juce::dontSendNotification);
        slider.setEnabled (enabled);
        return paintWithTheme (slider, 240, 32);
    };

    // The thumb sits at 3/4; the dots run from the range's zero, not its left end.
    const auto spanning = paintFader (-1.0, 1.0, 0.5, true);
    // 0.5 in -1..1 lies at (0.5 + 1) / 2 = 0.75, the same thumb position as 0.75 in 0..1, so the
    // two pictures can differ only in where the dots begin.
    const auto fromLeft = paintFader (0.0, 1.0, 0.75, true);
    keepArtefact (spanning, "fader -1..1 at 0.5");
    keepArtefact (fromLeft, "fader 0..1 at 0.75");

    // Zero of -1..1 is the middle, x 120 of 240. The areas leave out x 105 to 124 around it, so a
    // dot on the border counts for neither.
    const juce::Rectangle<int> leftHalf (10, 12, 95, 8), rightOfZero (125, 12, 40, 8);
    EXPECT_EQ (countPixelsNear (spanning, Palette::accent, 40, leftHalf), 0);
    EXPECT_GT (countPixelsNear (spanning, Palette::accent, 40, rightOfZero), 10);
    EXPECT_GT (countPixelsNear (fromLeft, Palette::accent, 40, leftHalf), 10);

    // Disabled, every layer is drawn at 0.35: the top of the thumb lies over nothing else.
    const auto disabled = paintFader (0.0, 1.0, 0.75, false);
    keepArtefact (disabled, "fader disabled");
    const auto thumbTop = fromLeft.getPixelAt (174, 8), thumbTopDisabled = disabled.getPixelAt (174, 8);
    ASSERT_GT (thumbTop.getAlpha(), 200);
    EXPECT_NEAR (thumbTopDisabled.getAlpha(), 0.35 * thumbTop.getAlpha(), 2);
}

TEST_F (ThemeTest, FaderDrawsTheFrameOfItsThumbPositionAndNothingWithoutAPicture)
{
    using namespace FilmStrips;
    const auto strip = numberedStrip (faderWidth, faderRowHeight, faderFrameCount);
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);

    // x 20, width 149: the thumb position maps one pixel to one frame.
    struct Case { float sliderPos; int frame; };
    // The frame is the offset from x 20: 95 - 20 = 75, and 94.5 gives 74. Positions before or past
    // the track are held at 0 and 149.
    for (const auto& c : { Case { 20.0f, 0 }, Case { 169.0f, 149 }, Case { 94.5f, 74 }, Case { 95.0f, 75 },
                           Case { 5.0f, 0 }, Case { 200.0f, 149 } })
    {
        juce::Image image (juce::Image::ARGB, 240, 32, true);
        {
            juce::Graphics g (image);
            drawFader (g, strip, 20, 0, 149, 32, c.sliderPos, slider, juce::Colours::white);
        }
        EXPECT_EQ (image.getPixelAt (juce::roundToInt (c.sliderPos), 16).getRed(), c.frame) << c.sliderPos;
    }

    juce::Image blank (juce::Image::ARGB, 240, 32, true);
    {
        juce::Graphics g (blank);
        drawFader (g, juce::Image(), 20, 0, 149, 32, 100.0f, slider, Palette::accent);
    }
    EXPECT_EQ (maxAlpha (blank), 0);
}

TEST_F (ThemeTest, FrameSelectionRoundsHalvesToEvenAndClamps)
{
    using namespace FilmStrips;
    // faderFrame takes the thumb position, the track's x and its width, and scales (position - x)
    // / width to 0..149; with width 149 the difference is the frame itself. 74.5 and 75.5 are both
    // halves and go to the even frame, 74 and 76; rounding halves up would give 75 for the first.
    EXPECT_EQ (faderFrame (10.0f, 10, 149), 0);
    EXPECT_EQ (faderFrame (159.0f, 10, 149), 149);
    EXPECT_EQ (faderFrame (84.5f, 10, 149), 74);   // 74.5
    EXPECT_EQ (faderFrame (85.5f, 10, 149), 76);   // 75.5
    EXPECT_EQ (faderFrame (-50.0f, 10, 149), 0);
    EXPECT_EQ (faderFrame (500.0f, 10, 149), 149);
    EXPECT_EQ (faderFrame (42.0f, 10, 0), 0) << "width 0 shows frame 0";

    // Scaled by 127, the last frame: 0.5 gives 63.5, whose even neighbour is 64.
    EXPECT_EQ (knobFrame (0.0f), 0);
    EXPECT_EQ (knobFrame (1.0f), 127);
    EXPECT_EQ (knobFrame (0.5f), 64);              // 63.5
    EXPECT_EQ (knobFrame (-0.1f), 0);
    EXPECT_EQ (knobFrame (1.1f), 127);

    // Each frame is a row of 102 pixels, so frame 74 starts at 74 x 102 = 7548. Across, the 70
    // pixel window is centred on 57 + 400 n / 149: for 74 that is 255.66, less 35 is 220.66,
    // rounded to 221. Knob frames are plain 250 pixel squares: 127 x 250 = 31750.
    EXPECT_EQ (faderThumbSource (0), juce::Rectangle<int> (22, 0, 70, 102));
    EXPECT_EQ (faderThumbSource (74), juce::Rectangle<int> (221, 7548, 70, 102));
    EXPECT_EQ (faderThumbSource (149), juce::Rectangle<int> (422, 15198, 70, 102));
    EXPECT_EQ (knobSource (127), juce::Rectangle<int> (0, 31750, 250, 250));
}

TEST_F (ThemeTest, KnobDrawsTheFrameOfItsValue)
{
    using namespace FilmStrips;
    const auto strip = numberedStrip (knobFrameSize, knobFrameSize, knobFrameCount);
    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    for (const auto& [position, frame] : { std::pair { 0.0f, 0 }, std::pair { 1.0f, 127 }, std::pair { 0.5f, 64 },
                                           std::pair { 0.25f, 32 } })
    {
        juce::Image image (juce::Image::ARGB, 100, 100, true);
        {
            juce::Graphics g (image);
            drawKnob (g, strip, juce::Image(), 0, 0, 100, 100, position, 1.25f * pi, 2.75f * pi, slider);
        }
        EXPECT_EQ (image.getPixelAt (50, 50).getRed(), frame) << position;
    }
}

TEST_F (ThemeTest, KnobValueArcStartsAtZeroAndVanishesThere)
{
    auto paintKnob = [this] (double minimum, double maximum, double value, bool enabled)
    {
        juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        // The angles run clockwise from twelve o'clock: 1.25 pi is lower left, 2.75 pi lower
        // right, and the middle, 2 pi, is the top. On -1..1 the value 0 lands there, and 0.5 lands
        // at 1.25 + 0.75 x 1.5 = 2.375 pi, right of it.
        knob.setRotaryParameters (1.25f * pi, 2.75f * pi, true);
        knob.setRange (minimum, maximum);
        knob.setValue (value, juce::dontSendNotification);
        knob.setEnabled (enabled);
        return paintWithTheme (knob, 100, 100);
    };

    const auto atZero = paintKnob (-1.0, 1.0, 0.0, true);
    const auto spanning = paintKnob (-1.0, 1.0, 0.5, true);
    // 0.75 on 0..1 puts the pointer at the same angle as 0.5 on -1..1, so accent on the left side
    // can only come from the arc.
    const auto fromStart = paintKnob (0.0, 1.0, 0.75, true);
    keepArtefact (atZero, "knob -1..1 at 0");
    keepArtefact (spanning, "knob -1..1 at 0.5");
    keepArtefact (fromStart, "knob 0..1 at 0.75");

    // At zero only the pointer dot is in the accent.
    const int dot = countPixelsNear (atZero, Palette::accent, 60);
    EXPECT_GT (dot, 0);
    EXPECT_LT (dot, 25);

    // From zero (twelve o'clock) the arc runs right; from the start angle it covers the left side.
    const juce::Rectangle<int> leftSide (0, 0, 45, 100);
    EXPECT_EQ (countPixelsNear (spanning, Palette::accent, 60, leftSide), 0);
    EXPECT_GT (countPixelsNear (spanning, Palette::accent, 60), 40);
    EXPECT_GT (countPixelsNear (fromStart, Palette::accent, 60, leftSide), 40);

    // Disabled: no accent, and the knob's body (one layer at its centre) at 0.35.
    const auto disabled = paintKnob (0.0, 1.0, 0.75, false);
    keepArtefact (disabled, "knob disabled");
    EXPECT_EQ (countPixelsNear (disabled, Palette::accent, 60), 0);
    ASSERT_GT (fromStart.getPixelAt (50, 50).getAlpha(), 250);
    EXPECT_NEAR (disabled.getPixelAt (50, 50).getAlpha(), 0.35 * 255, 2);
}

TEST_F (ThemeTest, OtherLinearStylesLookAsTheFrameworkDrawsThem)
{
    juce::LookAndFeel_V4 plain;
    // These styles must come out as LookAndFeel_V4 paints them. Equal range, value and size on
    // both sliders leave the look-and-feel as the one difference.
    for (auto style : { juce::Slider::LinearVertical, juce::Slider::LinearBar, juce::Slider::TwoValueHorizontal })
    {
        juce::Slider ours (style, juce::Slider::NoTextBox), theirs (style, juce::Slider::NoTextBox);
        for (auto* s : { &ours, &theirs })
        {
            s->setRange (0.0, 1.0);
            s->setValue (0.3, juce::dontSendNotification);
            s->setSize (40, 160);
        }
        theirs.setLookAndFeel (&plain);
        const auto expected = paintComponent (theirs);
        theirs.setLookAndFeel (nullptr);
        EXPECT_TRUE (sameImage (paintWithTheme (ours, 40, 160), expected)) << (int) style;
    }
}

TEST (FilmStripArtwork, PicturesAreDecodedOnceAndShared)
{
    using namespace FilmStrips;
    const auto knob = knobStrip(), fader = faderStrip(), ring = scaleRing();
    ASSERT_TRUE (knob.isValid() && fader.isValid() && ring.isValid());
    // 128 x 250 = 32000 and 150 x 102 = 15300: the frames are stacked downwards with no gap.
    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (0, 0, 250, 32000));
    EXPECT_EQ (fader.getBounds(), juce::Rectangle<int> (0, 0, 522, 15300));
    EXPECT_EQ (ring.getBounds(), juce::Rectangle<int> (0, 0, 302, 302));

    // juce::Image is a counted reference, so equal pixel data pointers prove one shared decoding;
    // equal contents would not.
    EXPECT_EQ (knobStrip().getPixelData(), knob.getPixelData());
    EXPECT_EQ (faderStrip().getPixelData(), fader.getPixelData());
    ModernLookAndFeel second;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    juce::Image image (juce::Image::ARGB, 100, 30, true);
    juce::Graphics g (image);
    second.drawLinearSlider (g, 0, 0, 100, 30, 50.0f, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider);
    EXPECT_EQ (faderStrip().getPixelData(), fader.getPixelData());
}

TEST (FilmStripArtwork, ThumbsSitWhereTheFramesSayAndTheTrackFitsItsBand)
{
    using namespace FilmStrips;
    const auto fader = faderStrip();
    ASSERT_TRUE (fader.isValid());

    // The thumb's accent grip line is centred on 57 + 400 n / 149.
    for (int n : { 0, 1, 74, 148, 149 })
    {
        // Alpha-weighted centroid of the accent pixels in one line of the frame; the accent
        // 0xfff8701c passes with red 248 and blue 28. The 0.5 added below turns pixel indexes into
        // pixel centres. Frame 74 is expected at 57 + 198.66 = 255.66.
        double sum = 0.0, weight = 0.0;
        const int y = n * faderRowHeight + faderCentreY;
        for (int x = 0; x < faderWidth; ++x)
        {
            const auto p = fader.getPixelAt (x, y);
            if (p.getRed() > 200 && p.getBlue() < 80)
            {
                sum += x * (double) p.getAlpha();
                weight += p.getAlpha();
            }
        }
        ASSERT_GT (weight, 0.0) << n;
        EXPECT_NEAR (sum / weight + 0.5, faderThumbFirstX + 400.0 * n / 149.0, 0.75) << n;
    }

    // In the middle row the middle piece is uniform across, drawn, and only inside the band.
    const int row = faderBandY / faderRowHeight * faderRowHeight;
    int drawnRows = 0;
    // The integer division above rounded the band's y down to the first line of its frame: with
    // rows of 102, anything from 7548 to 7649 gives 7548.
    for (int y = row; y < row + faderRowHeight; ++y)
    {
        const bool inBand = y >= faderBandY && y < faderBandY + faderBandHeight;
        const auto first = fader.getPixelAt (faderMiddleX, y);
        for (int x = faderMiddleX; x < faderMiddleX + faderMiddleWidth; ++x)
        {
            const auto p = fader.getPixelAt (x, y);
            // A piece that is uniform across can be stretched to any track width without showing
            // it.
            ASSERT_EQ (p, first) << x << " " << y;
            if (! inBand)
            {
                ASSERT_EQ (p.getAlpha(), 0) << x << " " << y;
            }
        }
        // Counted so that an entirely transparent piece, which is uniform too, does not pass.
        drawnRows += first.getAlpha() > 0 ? 1 : 0;
    }
    EXPECT_GT (drawnRows, 10);
}

TEST (FilmStripArtwork, KnobPointerTurnsWithTheFrame)
{
    using namespace FilmStrips;
    const auto knob = knobStrip();
    ASSERT_TRUE (knob.isValid());
    for (int n : { 0, 32, 64, 127 })
    {
        // The light pointer between radii 50 and 75; its centroid gives the angle.
        double sx = 0.0, sy = 0.0, count = 0.0;
        // Offsets run from the centre of the 250 pixel frame, 125, to pixel centres. The ring
        // between the radii keeps bright pixels elsewhere on the knob out of the sums.
        for (int y = 0; y < knobFrameSize; ++y)
            for (int x = 0; x < knobFrameSize; ++x)
            {
                const double dx = x + 0.5 - 125.0, dy = y + 0.5 - 125.0, r = std::hypot (dx, dy);
                const auto p = knob.getPixelAt (x, n * knobFrameSize + y);
                if (r > 50.0 && r < 75.0 && p.getBrightness() > 0.8f)
                    sx += dx, sy += dy, count += 1.0;
            }
        ASSERT_GT (count, 0.0) << n;
        // y grows downwards, so atan2 (sx, -sy) gives the clockwise angle from twelve o'clock: sx
        // > 0 with sy = 0 is pi / 2. The sums need no division by count, as only their ratio
        // matters.
        const double angle = std::atan2 (sx, -sy);
        const double expected = 1.25 * juce::MathConstants<double>::pi + 1.5 * juce::MathConstants<double>::pi * n / 127.0;
        // atan2 stays within -pi..pi while expected runs to 2.75 pi, so whole turns are folded
        // away: frame 127 should measure 0.75 pi, which is 2 pi short and counts as a match.
        EXPECT_NEAR (std::remainder (angle - expected, juce::MathConstants<double>::twoPi), 0.0, 0.03) << n;
    }
}

TEST (FilmStripArtwork, LogosParseWithTheirViewBoxes)
{
    struct Case { const char* data; int size; const char* viewBox; const char* name; };
    const Case cases[] = {
        { BinaryData::brand_wordmark_svg, BinaryData::brand_wordmark_svgSize, "0 0 1397 127", "wordmark" },
        { BinaryData::brand_icon_svg, BinaryData::brand_icon_svgSize, "0 0 1024 1024", "icon" },
    };
    for (const auto& c : cases)
    {
        const auto xml = juce::parseXML (juce::String::fromUTF8 (c.data, c.size));
        ASSERT_NE (xml, nullptr) << c.name;
        EXPECT_EQ (xml->getStringAttribute ("viewBox"), c.viewBox);

        const auto drawable = juce::Drawable::createFromImageData (c.data, (size_t) c.size);
        ASSERT_NE (drawable, nullptr) << c.name;
        const auto bounds = drawable->getDrawableBounds();
        // Creating a drawable does not prove that its shapes parsed; bounds wider than half the
        // stated width rule out an empty one.
        EXPECT_GT (bounds.getWidth(), 0.5f * xml->getDoubleAttribute ("width")) << c.name;

        // The height keeps the proportions at a width of 700. Adding 1 makes up for the integer
        // division and keeps a very flat logo from getting height 0.
        juce::Image image (juce::Image::ARGB, 700, 700 * (int) bounds.getHeight() / (int) bounds.getWidth() + 1, true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colour (0xff0b0b0cu));
            drawable->drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
        }
        keepArtefact (image, c.name);
        EXPECT_GT (countPixelsNear (image, juce::Colour (0xff0b0b0cu), 2), 0) << c.name;
        EXPECT_LT (countPixelsNear (image, juce::Colour (0xff0b0b0cu), 2), image.getWidth() * image.getHeight()) << c.name;
    }
}
