/*
 * Checks an alert drawn as an overlay over its parent: the size of its box, the wrapping of its
 * message, its painted look and how it goes away. A click, Return, Escape or the timeout hides the
 * overlay at once and posts its deletion; the callback runs when that deletion is delivered, so
 * the tests call deliverPostedMessages before counting. Deleting the parent, before or after a
 * dismissal, frees the overlay and the callback without running it. A weak pointer to state held
 * by the callback shows when the callback itself is destroyed.
 */
#include "tests/unit/common/DesktopTestSupport.h"
#include "tests/unit/views/ThemeTestSupport.h"
#include "views/ModernAlert.h"
#include "views/ModernLookAndFeel.h"

#include <gtest/gtest.h>

using namespace quimber::test;

namespace
{
// Six characters a word, cut to the exact length: 150 gives 25 whole words, 190 gives 31 and a
// bare "word". The exact length matters because the box size depends on it.
juce::String repeatedText (int characters)
{
    juce::String text;
    while (text.length() < characters)
        text << "word" << juce::String (text.length() % 7) << " ";
    return text.substring (0, characters);
}

// Null once the overlay is deleted, so the tests look it up again after delivering messages
// instead of touching the old pointer.
ModernAlertWindow* overlayOf (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* overlay = dynamic_cast<ModernAlertWindow*> (child))
            return overlay;
    return nullptr;
}

// The point (10, 10) lies on the backdrop, not on the box, which starts at (200, 200) in the
// fixture's 800 x 600 parent.
juce::MouseEvent clickOn (juce::Component& component)
{
    const juce::Point<float> position (10.0f, 10.0f);
    return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys::leftButtonModifier,
             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
             juce::Time::getCurrentTime(), position, juce::Time::getCurrentTime(), 1, false };
}

// A parent with an alert over it; counts the callback and watches the callback's captured state.
struct AlertFixture : ::testing::Test
{
    std::unique_ptr<juce::Component> parent = std::make_unique<juce::Component>();
    int dismissals = 0;
    std::weak_ptr<int> capturedState;

    void SetUp() override
    {
        // Delivers what an earlier test may have left posted, so it cannot run in the middle of
        // this one.
        deliverPostedMessages();
        parent->setSize (800, 600);
        // The local pointer ends with SetUp, which leaves the callback's copy as the owner;
        // capturedState expires when the callback is destroyed.
        auto state = std::make_shared<int> (0);
        capturedState = state;
        showModernAlert (parent.get(), "Import failed", "The file could not be read.", 2,
                         [this, state] { ++dismissals; });
    }
};
} // namespace

TEST (ModernAlertLayout, BoxSizeByMessageLengthLimitedAndCentredOnTheOverlay)
{
    struct Case { int length; juce::Rectangle<int> overlay, box; };
    // Lengths up to 200, 500 and 800 pick 400 x 200, 600 x 400 and 700 x 500; longer ones pick 800
    // x 600. The size is then limited to the overlay less 20 on each side, so 500 x 300 leaves 460
    // x 260 and 30 x 30 leaves nothing. Centring 400 in a width of 1001 from x 10 gives 10 + 601 /
    // 2 = 310.
    const Case cases[] = {
        { 0, { 0, 0, 1000, 800 }, { 300, 300, 400, 200 } },
        { 200, { 0, 0, 1000, 800 }, { 300, 300, 400, 200 } },
        { 201, { 0, 0, 1000, 800 }, { 200, 200, 600, 400 } },
        { 500, { 0, 0, 1000, 800 }, { 200, 200, 600, 400 } },
        { 501, { 0, 0, 1000, 800 }, { 150, 150, 700, 500 } },
        { 800, { 0, 0, 1000, 800 }, { 150, 150, 700, 500 } },
        { 801, { 0, 0, 1000, 800 }, { 100, 100, 800, 600 } },
        { 300, { 0, 0, 500, 300 }, { 20, 20, 460, 260 } },
        { 10, { 10, 20, 1001, 801 }, { 310, 320, 400, 200 } },   // halves rounded toward zero
        { 10, { 0, 0, 401, 201 }, { 20, 20, 361, 161 } },
        { 10, { 0, 0, 30, 30 }, { 15, 15, 0, 0 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ModernAlertWindow::boxBounds (c.length, c.overlay), c.box) << c.length << " " << c.overlay.toString();
}

TEST (ModernAlertLayout, ALongMessageWrapsOntoTheLinesTheBoxHoldsAndEndsInAnEllipsis)
{
    const auto font = ModernAlertWindow::messageFont();
    const auto box = ModernAlertWindow::boxBounds (150, { 0, 0, 1000, 800 });
    const auto area = ModernAlertWindow::messageArea (box);
    // The text keeps 20 pixels from either side, 400 - 40 = 360, starts 65 below the top and stops
    // 40 above the bottom: 200 - 65 - 95.
    ASSERT_EQ (area, juce::Rectangle<int> (box.getX() + 20, box.getY() + 65, 360, 95));
    const int maxLines = (int) (95.0f / font.getHeight());

    const auto longText = repeatedText (150) + " " + repeatedText (150);
    const auto lines = ModernAlertWindow::layoutMessage (font, longText, 360.0f, maxLines);
    ASSERT_EQ (lines.size(), maxLines);
    for (const auto& line : lines)
        EXPECT_LE (font.getStringWidthFloat (line), 360.0f) << line;
    EXPECT_TRUE (lines[maxLines - 1].endsWith ("...")) << lines[maxLines - 1];
    EXPECT_FALSE (lines[0].endsWith ("..."));

    // What fits stays whole, own line breaks start lines, long words break between characters.
    EXPECT_EQ (ModernAlertWindow::layoutMessage (font, "Tempo must lie between 20 and 300.", 360.0f, 5),
               juce::StringArray ("Tempo must lie between 20 and 300."));
    EXPECT_EQ (ModernAlertWindow::layoutMessage (font, "First line\nSecond line", 360.0f, 5),
               juce::StringArray ("First line", "Second line"));
    const auto path = "/" + juce::String::repeatedString ("folder", 30) + "/take.wav";
    const auto broken = ModernAlertWindow::layoutMessage (font, "Could not read " + path, 360.0f, 5);
    ASSERT_GE (broken.size(), 3);
    EXPECT_EQ (broken[0], "Could not read");
    for (const auto& line : broken)
        EXPECT_LE (font.getStringWidthFloat (line), 360.0f);
    // Joined again without its prefix, the broken path is complete: breaking inside a word neither
    // drops a character nor adds a hyphen.
    EXPECT_EQ (broken.joinIntoString ("").substring (juce::String ("Could not read").length()), path);

    EXPECT_TRUE (ModernAlertWindow::layoutMessage (font, longText, 360.0f, 0).isEmpty());
    EXPECT_EQ (ModernAlertWindow::layoutMessage (font, longText, 360.0f, 1).size(), 1);
}

TEST (ModernAlertPaint, MessageFillsSeveralLinesAndTheBorderFollowsTheKind)
{
    ModernLookAndFeel lookAndFeel;   // resolves the face names, as the window does
    for (int kind : { 0, 2, 3 })
    {
        juce::Component parent;
        parent.setSize (800, 600);
        showModernAlert (&parent, "Source too quiet", repeatedText (190), kind, {});
        auto* overlay = overlayOf (parent);
        ASSERT_NE (overlay, nullptr);

        const auto image = paintComponent (*overlay);
        keepArtefact (image, "alert kind " + juce::String (kind));

        // Backdrop black at 0.5; box 400 x 200 at (200, 200).
        EXPECT_NEAR (image.getPixelAt (5, 5).getAlpha(), 128, 1);
        // Kind 3 has the failure border; 0 and 2 share the accent. The sample below is the middle
        // of the box's top edge.
        const auto border = kind == 3 ? ModernAlertWindow::failureBorder : ModernLookAndFeel::Palette::accent;
        const auto edge = image.getPixelAt (400, 200);
        EXPECT_NEAR (edge.getRed(), border.getRed(), 12) << kind;
        EXPECT_NEAR (edge.getGreen(), border.getGreen(), 12) << kind;
        EXPECT_NEAR (edge.getBlue(), border.getBlue(), 12) << kind;

        // Ink on each of the first four message lines, not just the first.
        const auto font = ModernAlertWindow::messageFont();
        for (int line = 0; line < 4; ++line)
        {
            // The text starts at (200 + 20, 200 + 65). Three pixels are left off the top and
            // bottom of the line so that ink reaching over from its neighbours is not counted.
            const juce::Rectangle<int> band (220, 265 + (int) ((float) line * font.getHeight()) + 3, 360, (int) font.getHeight() - 6);
            EXPECT_GT (countPixelsNear (image, juce::Colours::white, 60, band), 10) << "line " << line;
        }
        delete overlay;
    }
}

TEST_F (AlertFixture, ShowsOverTheWholeParentWithItsTimerRunning)
{
    auto* overlay = overlayOf (*parent);
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getBounds(), parent->getLocalBounds());
    EXPECT_TRUE (overlay->isVisible());
    EXPECT_TRUE (overlay->isTimerRunning());
    EXPECT_EQ (overlay->getTimerInterval(), 15000);
}

TEST_F (AlertFixture, TwoClicksDismissOnceAndTheCallbackRunsOnceWhenDeleted)
{
    auto* overlay = overlayOf (*parent);
    ASSERT_NE (overlay, nullptr);
    overlay->mouseDown (clickOn (*overlay));
    // The pointer is still valid, as the first click only hid the overlay. This click must not
    // post another deletion, which the second delivery below would reveal.
    overlay->mouseDown (clickOn (*overlay));
    EXPECT_FALSE (overlay->isVisible());
    EXPECT_EQ (dismissals, 0) << "deletion is deferred";

    deliverPostedMessages();
    EXPECT_EQ (overlayOf (*parent), nullptr);
    EXPECT_EQ (dismissals, 1);
    EXPECT_TRUE (capturedState.expired());
    deliverPostedMessages();
    EXPECT_EQ (dismissals, 1);
}

TEST_F (AlertFixture, TimeoutAndAClickAtTheSameMomentDismissOnce)
{
    auto* overlay = overlayOf (*parent);
    ASSERT_NE (overlay, nullptr);
    overlay->timerCallback();
    EXPECT_FALSE (overlay->isTimerRunning());
    overlay->mouseDown (clickOn (*overlay));
    deliverPostedMessages();
    EXPECT_EQ (overlayOf (*parent), nullptr);
    EXPECT_EQ (dismissals, 1);
}

TEST_F (AlertFixture, ReturnAndEscapeDismissAsAClickDoesAndTabStaysOnTheAlert)
{
    struct Case { juce::KeyPress key; bool used, dismisses; };
    // used means that keyPressed claims the key. Tab is claimed without dismissing, so it cannot
    // move the focus away; space and Ctrl+Z are left unclaimed.
    const Case cases[] = {
        { juce::KeyPress (juce::KeyPress::tabKey), true, false },
        { juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0), true, false },
        { juce::KeyPress (juce::KeyPress::spaceKey, {}, ' '), false, false },
        { juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 'z'), false, false },
        { juce::KeyPress (juce::KeyPress::returnKey), true, true },
        { juce::KeyPress (juce::KeyPress::escapeKey), true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.getTextDescription());
        // The first four keys leave the fixture's alert up and share it. Return removes it, so
        // Escape needs a new one.
        if (overlayOf (*parent) == nullptr)
            showModernAlert (parent.get(), "Import failed", "Could not load x.wav.", 2, [this] { ++dismissals; });
        auto* overlay = overlayOf (*parent);
        ASSERT_NE (overlay, nullptr);
        const int before = dismissals;

        EXPECT_EQ (overlay->keyPressed (c.key), c.used);
        EXPECT_EQ (overlay->isVisible(), ! c.dismisses);
        deliverPostedMessages();
        EXPECT_EQ (overlayOf (*parent) == nullptr, c.dismisses);
        EXPECT_EQ (dismissals - before, c.dismisses ? 1 : 0);
    }
}

TEST_F (AlertFixture, DeletingTheParentTakesTheOverlayAndNeverCallsBack)
{
    // A JUCE component detaches its children when it dies but does not delete them, so the overlay
    // has to free itself here.
    parent.reset();
    EXPECT_TRUE (capturedState.expired()) << "the overlay and its callback are gone";
    deliverPostedMessages();
    EXPECT_EQ (dismissals, 0);
}

TEST_F (AlertFixture, DeletingTheParentAfterDismissalLeavesThePostedDeletionNothingToDo)
{
    auto* overlay = overlayOf (*parent);
    ASSERT_NE (overlay, nullptr);
    // The click has posted a deletion that arrives after the overlay is gone; it must notice that,
    // or the overlay would be deleted twice.
    overlay->mouseDown (clickOn (*overlay));
    parent.reset();
    EXPECT_TRUE (capturedState.expired());
    deliverPostedMessages();
    EXPECT_EQ (dismissals, 0);
}

TEST (ModernAlert, ANullParentShowsNothingAndNeverCallsBack)
{
    int calls = 0;
    auto state = std::make_shared<int> (0);
    std::weak_ptr<int> watched = state;
    showModernAlert (nullptr, "Title", "Message", 0, [&calls, state] { ++calls; });
    // Now just the callback could keep the state alive, so expiry shows that it was dropped and
    // not stored.
    state.reset();
    EXPECT_TRUE (watched.expired());
    deliverPostedMessages();
    EXPECT_EQ (calls, 0);
}
