/*
 * Renders the main window into software images and checks them in two ways: against stored
 * reference pictures, and by probing single pixels and small text areas for expected colours. The
 * picture test tolerates small rendering differences, and a second test proves that this tolerance
 * still catches shifted panels. The probing tests paint a live window through one helper and share
 * a palette of named colours. Coordinates are fixed for a 1080 by 870 window, so a layout change
 * means updating them along with the pictures.
 */
#include "editor/main/FullMainComponent.h"
#include "tests/unit/common/ImageComparison.h"
#include "tests/unit/common/TestArtefacts.h"
#include "tests/unit/editor/MainWindowLayoutTestAccess.h"
#include "tools/screenshot/ScreenshotStates.h"

#include <gtest/gtest.h>

namespace
{
// Font rendering may place a glyph a pixel elsewhere or shade its edges a little differently; a
// panel that moves by two pixels, or a text that changes, leaves thousands of pixels without a
// match (a card's outline differs from its fill and from the background by more than 16).
constexpr int channelTolerance = 16;
constexpr int neighbourhood = 1;
// About 0.04 % of the 1080 x 870 picture.
constexpr int allowedDifferingPixels = 400; // of 939,600

// Each name is used as the key of a screenshot state, the base name of its reference PNG and part
// of the artefact names, so a new entry needs both a state and a committed picture.
const char* const arrangementStates[] = { "main", "advanced", "curves", "custom-pattern" };

// With childrenToo false only the window's own paint() runs, so no child component can cover what
// it drew. The image size is fixed, and callers give the window the same size to make window and
// image coordinates agree.
juce::Image paintWindow (FullMainComponent& window, bool childrenToo)
{
    juce::Image image (juce::Image::ARGB, 1080, 870, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    if (childrenToo)
        window.paintEntireComponent (g, true);
    else
        window.paint (g);
    return image;
}

// Compares channel by channel and ignores alpha. The limit is inclusive, so tolerance 0 demands
// identical red, green and blue.
bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
           && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
           && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
}

// Pixels of the area within 24 of the colour on every channel: how much of a text is drawn in it.
int pixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += near (image.getPixelAt (x, y), colour, 24) ? 1 : 0;
    return count;
}

// The area is drawn a second time over a copy, not cut out: moving y 248 down by 2 leaves rows 248
// and 249 as they were. The deep copy matters because juce::Image objects share their pixels, and
// drawing into a plain copy would change the source too.
juce::Image withAreaMoved (const juce::Image& source, juce::Rectangle<int> area, int dx, int dy)
{
    auto copy = source.createCopy();
    juce::Graphics g (copy);
    g.drawImageAt (source.getClippedImage (area), area.getX() + dx, area.getY() + dy);
    return copy;
}

const juce::Colour background { 0xff050506 }, headerBand { 0xff101011 }, accent { 0xfff8701c }, text { 0xfff4f5f6 };
} // namespace

// The pictures in docs/screenshots/ are what scripts/screenshots.sh renders; when the window's
// look changes on purpose, run it again and commit the pictures.
TEST (MainWindowPainting, EachArrangementLooksLikeItsReferencePicture)
{
    const juce::File folder (OSTREL_SCREENSHOT_DIR);
    for (auto* name : arrangementStates)
    {
        SCOPED_TRACE (name);
        const auto* state = screenshots::findState (name);
        // An ASSERT ends the whole test, not just this pass, so the remaining arrangements go
        // unchecked; the pointer is dereferenced next.
        ASSERT_NE (state, nullptr);

        const auto actual = screenshots::render (*state);
        const auto referenceFile = folder.getChildFile (juce::String (name) + ".png");
        // A file that is absent or cannot be decoded gives an invalid image.
        const auto reference = juce::ImageFileFormat::loadFrom (referenceFile);
        ASSERT_TRUE (reference.isValid()) << referenceFile.getFullPathName()
                                          << " is missing: run ./scripts/screenshots.sh " << name;
        EXPECT_EQ (reference.getBounds(), juce::Rectangle<int> (0, 0, 1080, 870));

        const auto difference = compareImages (actual, reference, channelTolerance, neighbourhood);
        ASSERT_TRUE (difference.sameSize);
        // Artefacts are written only for a failing arrangement, and before the expectation that
        // points to them. That expectation does not abort, so one run reports every arrangement
        // that differs.
        if (difference.differingPixels > allowedDifferingPixels)
        {
            saveTestArtefact (actual, juce::String ("main-window-") + name + "-actual");
            saveTestArtefact (difference.map, juce::String ("main-window-") + name + "-difference");
        }
        EXPECT_LE (difference.differingPixels, allowedDifferingPixels)
            << "differences within " << difference.box.toString()
            << "; pictures in build/test-artefacts/main-window-" << name
            << "-*.png. If the change is intended: ./scripts/screenshots.sh and commit docs/screenshots/";
    }
}

TEST (MainWindowPainting, ComparisonForgivesAPixelOfTextButNotAMovedPanel)
{
    const auto image = screenshots::render (*screenshots::findState ("main"));

    struct Case { const char* what; juce::Image changed; bool passes; };
    // Shifts of one pixel stay within the neighbourhood, shifts of two go beyond it, both
    // vertically and horizontally.
    const Case cases[] = {
        { "identical", image, true },
        { "title one pixel right", withAreaMoved (image, { 284, 7, 140, 28 }, 1, 0), true },
        { "status text one pixel down", withAreaMoved (image, { 16, 845, 500, 24 }, 0, 1), true },
        { "rendered-take panel two pixels down", withAreaMoved (image, { 16, 248, 1048, 274 }, 0, 2), false },
        { "knob row two pixels left", withAreaMoved (image, { 16, 720, 1048, 76 }, -2, 0), false },
    };
    for (const auto& c : cases)
    {
        const auto difference = compareImages (c.changed, image, channelTolerance, neighbourhood);
        // Comparing the two booleans fails for a comparison that is too strict as well as for one
        // that is too lax.
        EXPECT_EQ (difference.differingPixels <= allowedDifferingPixels, c.passes)
            << c.what << ": " << difference.differingPixels << " pixels differ " << difference.box.toString() << " " << c.changed.getPixelAt (5, 300).toDisplayString (true) << " " << c.changed.getFormat();
    }
}

TEST (MainWindowPainting, HeaderCardsTitlesAndSeparatorsInTheirColours)
{
    FullMainComponent window;
    window.setSize (1080, 870);
    const auto image = paintWindow (window, true);

    struct Pixel { const char* what; int x, y; juce::Colour expected; int tolerance; };
    // Flat fills must match exactly, while blended colours get a tolerance of 1 or 2. The accent
    // line, for example, has red 16 + 0.55 * (248 - 16) = 143.6, which has to be rounded.
    const Pixel pixels[] = {
        { "background left of the panels", 5, 300, background, 0 },
        { "background between header and panels", 500, 62, background, 0 },
        { "header band", 5, 30, headerBand, 0 },
        { "header band left of the accent line", 8, 57, headerBand, 0 },
        { "accent line at 55 %", 500, 57, headerBand.interpolatedWith (accent, 0.55f), 2 },
        { "divider after the wordmark", 266, 30, juce::Colour (0xff404044), 0 },
        { "Source A card outline", 300, 68, juce::Colour (0xff303034), 1 },
        { "Source B card outline", 800, 68, juce::Colour (0xff303034), 1 },
        { "Source A card near its top (highlighted)", 20, 72, juce::Colour (0xff101011), 1 },
        { "controls card near its top", 20, 533, juce::Colour (0xff18181a), 1 },
        { "knob row card near its top", 278, 723, juce::Colour (0xff18181a), 1 },
        { "knob row separator 1", 278, 758, juce::Colour (0xff2a2a2e), 0 },
        { "knob row separator 2", 540, 740, juce::Colour (0xff2a2a2e), 0 },
        { "knob row separator 3", 802, 780, juce::Colour (0xff2a2a2e), 0 },
    };
    for (const auto& p : pixels)
        EXPECT_TRUE (near (image.getPixelAt (p.x, p.y), p.expected, p.tolerance))
            << p.what << ": " << image.getPixelAt (p.x, p.y).toDisplayString (true) << " at " << p.x << ", " << p.y;

    // Separators stop 12 px inside the row.
    EXPECT_FALSE (near (image.getPixelAt (278, 727), juce::Colour (0xff2a2a2e), 0));
    // The knob row covers y 720 to 796, so the inset leaves 732 to 784: 727 and 789 lie outside
    // it, the probes at 740, 758 and 780 inside.
    EXPECT_FALSE (near (image.getPixelAt (278, 789), juce::Colour (0xff2a2a2e), 0));

    // An atMost of 100000 is no limit, as the largest area holds 420 * 17 = 7140 pixels; 0 and 0
    // together forbid the colour.
    struct Text { const char* what; juce::Rectangle<int> area; juce::Colour colour; int atLeast, atMost; };
    const Text texts[] = {
        { "title OSTREL", { 284, 7, 140, 28 }, text, 60, 100000 },
        { "subtitle in dim text", { 284, 35, 420, 17 }, juce::Colour (0xffa0a0a6), 20, 100000 },
        { "01 / SOURCE A in the accent", { 28, 76, 90, 22 }, accent, 30, 100000 },
        { "02 / SOURCE B in text", { 557, 76, 90, 22 }, text, 30, 100000 },
        { "02 / SOURCE B not in the accent", { 557, 76, 90, 22 }, accent, 0, 0 },
        { "RENDERED REMIX in the accent", { 28, 253, 150, 22 }, accent, 30, 100000 },
        { "the wordmark", { 20, 15, 230, 25 }, text, 60, 100000 },
    };
    for (const auto& t : texts)
    {
        const auto count = pixelsNear (image, t.area, t.colour);
        EXPECT_GE (count, t.atLeast) << t.what;
        EXPECT_LE (count, t.atMost) << t.what;
    }
}

TEST (MainWindowPainting, BeforeConstructionEndsOnlyTheBackgroundAndHeaderBand)
{
    FullMainComponent window;
    window.setSize (1080, 870);
    MainWindowLayoutTestAccess access { window };

    // Both pictures come from the same window at the same size, so the flag is what differs
    // between them.
    access.setReady (false);
    const auto early = paintWindow (window, false);
    access.setReady (true);
    const auto ready = paintWindow (window, false);

    EXPECT_EQ (early.getPixelAt (5, 30), headerBand);
    EXPECT_TRUE (near (early.getPixelAt (500, 57), headerBand.interpolatedWith (accent, 0.55f), 2));
    // Of these points only the first, at y 30, lies in the header band; the others must show plain
    // background until the window is ready. Requiring a different colour afterwards proves that
    // something is really drawn there.
    for (const auto& [x, y] : { std::pair { 266, 30 }, { 300, 68 }, { 200, 150 }, { 278, 758 } })
    {
        EXPECT_EQ (early.getPixelAt (x, y), y < 58 ? headerBand : background) << x << ", " << y;
        EXPECT_NE (ready.getPixelAt (x, y), early.getPixelAt (x, y)) << x << ", " << y;
    }
}
