/*
 * Tests the help overlay from its pieces up: first the styled text of each tab, then the layout
 * computed from a window size, then a live overlay driven by calls, button clicks, keys and mouse
 * presses. The functions appendTab, runsFor and layoutFor run without a component, while most
 * overlay tests share a fixture that holds an overlay of 1080 x 870. Tabs are numbered 0 to 3, and
 * the last one holds the legal text and the about panel. Button clicks arrive as posted messages,
 * so the tests deliver those before they look at the result.
 */
#include "editor/panels/HelpOverlay.h"
#include "editor/panels/HelpOverlayLayout.h"
#include "editor/panels/HelpTexts.h"
#include "release/MakerSite.h"
#include "tests/unit/common/DesktopTestSupport.h"
#include "tests/unit/common/RecordingSystemServices.h"

#include <gtest/gtest.h>

using quimber::HelpOverlay;
namespace help = quimber::help;

namespace
{
// Reads the whole string the body holds, not just the part scrolled into view, so a test can tell
// which tab's text was filled in.
juce::String bodyText (HelpOverlay& o) { return o.helpText.content.text.getText(); }

// GoogleTest builds a new fixture for each test, so a tab, scroll position or visibility set in
// one test does not reach the next.
struct HelpFixture : ::testing::Test
{
    HelpOverlay overlay;

    // The same size as in the layout test, which puts the card at (208, 169) with 664 x 532. The
    // mouse test picks its points from those edges.
    void SetUp() override { overlay.setBounds (0, 0, 1080, 870); }

    // Builds a single left press without a drag: the press position equals the current one and
    // both times are the same. The overlay is the event's component and its originator, so p is in
    // the overlay's own coordinates.
    juce::MouseEvent pressAt (juce::Point<float> p)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &overlay, &overlay, now,
                                 p, now, 1, false);
    }
};
} // namespace

TEST (HelpTexts, TabsStartWithTheirTitlesAndKeepTheirKeyLines)
{
    const auto host = tremwick::release::getMakerSiteHostName();
    // Starts from a fresh string on each call, because appendTab adds to the string it is given.
    auto textOf = [&] (int tab) {
        juce::AttributedString s;
        help::appendTab (s, tab, host);
        return s.getText();
    };

    // The line breaks are part of the check: one break ends a title, and a blank line follows a
    // lead.
    EXPECT_TRUE (textOf (0).startsWith ("Your sources. Your groove.\nLoad. Generate. Compare. Take it into your track.\n\n1   LOAD\n"));
    EXPECT_TRUE (textOf (1).startsWith ("SOURCE RANGE\n"));
    EXPECT_TRUE (textOf (2).startsWith ("Start points\nPick a direction, then compare your takes.\n\nSTEADY FOUNDATION\n"));
    EXPECT_TRUE (textOf (3).startsWith ("Impressum / Legal"));
    EXPECT_TRUE (textOf (3).endsWith ("Full legal notice & privacy policy: " + host + "\n"));
    // Numbers outside 0 to 3 are clamped: -4 gives the first tab and 9 the last.
    EXPECT_EQ (textOf (-4), textOf (0));
    EXPECT_EQ (textOf (9), textOf (3));

    const std::pair<int, const char*> lines[] = {
        { 0, "Auto DAW Mode stops Ostrel and blocks automatic Host/MIDI starts." },
        { 0, "NEW TAKE SELECTED replaces those sounds in the original take." },
        { 0, "This generic groove file is separate from the performance key map." },
        { 1, "Base 60: current loop; 36-39: V1-V4; 48-51: random All/A/B/Selected; 59: Stop; 61-92: slices." },
        { 1, "Only New Take All adds fills to open gaps." },
        { 1, "Auto handoff - enabled by default; configurable in SET > Playback.\n" },
        { 2, "FINISH IN YOUR ARRANGEMENT\nDrag your favourite take into the DAW." },
        { 3, "Built with JUCE." },
    };
    for (const auto& [tab, line] : lines)
        EXPECT_TRUE (textOf (tab).contains (line)) << tab << ": " << line;
}

TEST (HelpTexts, EachKindOfLineHasItsStyle)
{
    // Each kind brings its own line ending. The two legal kinds add none, so a legal text has to
    // carry its own line breaks.
    struct Case
    {
        help::Kind kind;
        juce::Colour colour;
        float height;
        bool bold;
        const char* suffix;
    } cases[] = {
        { help::Kind::title, help::accentColour, 17.0f, true, "\n" },
        { help::Kind::lead, help::dimColour, 13.0f, false, "\n\n" },
        { help::Kind::stepHeading, help::accentColour, 13.5f, true, "\n" },
        { help::Kind::stepText, help::textColour, 13.0f, false, "\n\n" },
        { help::Kind::sectionHeading, help::accentColour, 12.0f, true, "\n" },
        { help::Kind::legalHeading, help::accentColour, 11.0f, true, "" },
        { help::Kind::legalText, help::dimColour, 11.0f, false, "" },
    };
    for (const auto& c : cases)
    {
        const auto runs = help::runsFor ({ c.kind, "x", {} });
        // Ends the test on a wrong count, since the next lines index the run.
        ASSERT_EQ (runs.size(), 1u);
        EXPECT_EQ (runs[0].text, juce::String ("x") + c.suffix);
        EXPECT_EQ (runs[0].colour, c.colour);
        EXPECT_EQ (runs[0].height, c.height);
        EXPECT_EQ (runs[0].bold, c.bold);
    }

    // A bullet becomes three runs: the mark, the bold term and the dim explanation. The dash and
    // the line break are added by runsFor, not by the caller.
    const auto bullet = help::runsFor ({ help::Kind::bullet, "Swing", "0% is straight." });
    ASSERT_EQ (bullet.size(), 3u);
    EXPECT_EQ (bullet[0].text, juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa2  ")));
    EXPECT_EQ (bullet[1].text, "Swing");
    EXPECT_TRUE (bullet[1].bold);
    EXPECT_EQ (bullet[1].colour, help::textColour);
    EXPECT_EQ (bullet[2].text, " - 0% is straight.\n");
    EXPECT_EQ (bullet[2].colour, help::dimColour);

    // A spacer is a line break in a small font, so the height of 7 sets the size of the gap.
    const auto spacer = help::runsFor ({ help::Kind::spacer, {}, {} });
    EXPECT_EQ (spacer[0].text, "\n");
    EXPECT_EQ (spacer[0].height, 7.0f);

    // The built string carries the fonts at those point heights.
    juce::AttributedString s;
    help::appendTab (s, 0, "host");
    ASSERT_GT (s.getNumAttributes(), 2);
    // Attribute 0 is the title and attribute 1 the lead, as tab 0 opens with those two lines. The
    // height gets a tolerance because it is converted to and from points in floating point.
    EXPECT_NEAR (s.getAttribute (0).font.getHeightInPoints(), 17.0f, 0.01f);
    EXPECT_TRUE (s.getAttribute (0).font.isBold());
    EXPECT_EQ (s.getAttribute (1).colour, help::dimColour);
}

TEST (HelpLayout, CardAndAreasByWindowSize)
{
    // The card is at most 664 x 532 and keeps margins of 32 at the sides and 28 above and below;
    // the content is inset by a further 26 and 22. A width of 728 therefore gives 728 - 64 - 52 =
    // 612, and a width of 300 gives 184.
    struct Case
    {
        int w, h;
        juce::Rectangle<int> content;
    } cases[] = {
        { 1080, 870, { 234, 191, 612, 488 } },
        { 728, 588, { 58, 50, 612, 488 } },   // the card starts shrinking below this
        { 727, 587, { 58, 50, 611, 487 } },
        { 300, 200, { 58, 50, 184, 100 } },
    };
    for (const auto& c : cases)
    {
        // The two flags say whether the about tab is laid out and whether there is a logo to
        // place.
        const auto l = help::layoutFor ({ 0, 0, c.w, c.h }, false, true);
        EXPECT_EQ (l.content, c.content) << c.w << " x " << c.h;
    }

    const auto l = help::layoutFor ({ 0, 0, 1080, 870 }, false, true);
    EXPECT_EQ (l.card, juce::Rectangle<float> (208.0f, 169.0f, 664.0f, 532.0f));
    // Four tabs share the content width, 612 / 4 = 153, and the last ends at 693 + 153 = 846, the
    // content's right edge.
    EXPECT_EQ (l.tabs[0], juce::Rectangle<int> (234, 191, 153, 30));
    EXPECT_EQ (l.tabs[2], juce::Rectangle<int> (540, 191, 153, 30));
    EXPECT_EQ (l.tabs[3], juce::Rectangle<int> (693, 191, 153, 30));
    // The buttons sit in the bottom right corner: close ends at x 846 and y 679, where the content
    // ends, and the website button stops 8 short of it.
    EXPECT_EQ (l.close, juce::Rectangle<int> (750, 645, 96, 34));
    EXPECT_EQ (l.website, juce::Rectangle<int> (622, 645, 120, 34));
    // The body takes the height left between tabs and buttons: it starts 14 below the tabs and
    // stops 10 above the buttons, so 635 - 235 = 400.
    EXPECT_EQ (l.body, juce::Rectangle<int> (234, 235, 612, 400));
    EXPECT_TRUE (l.about.isEmpty());

    // The about tab stacks the logo, a gap of 10 and the about panel above the body. The body
    // gives up that height but keeps its bottom edge: 411 + 224 = 635.
    const auto about = help::layoutFor ({ 0, 0, 1080, 870 }, true, true);
    EXPECT_EQ (about.logo, juce::Rectangle<int> (234, 235, 216, 34));
    EXPECT_EQ (about.about, juce::Rectangle<int> (234, 279, 612, 132));
    EXPECT_EQ (about.body, juce::Rectangle<int> (234, 411, 612, 224));

    // Without a logo its gap goes too, and the panel moves up to where the logo would have
    // started.
    const auto noLogo = help::layoutFor ({ 0, 0, 1080, 870 }, true, false);
    EXPECT_TRUE (noLogo.logo.isEmpty());
    EXPECT_EQ (noLogo.about.getY(), 235);
}

TEST_F (HelpFixture, ShowTabClampsAndShowsOnlyTheTabsParts)
{
    EXPECT_EQ (overlay.getComponentID(), "help-overlay");
    EXPECT_EQ (overlay.helpText.getComponentID(), "help-body");
    EXPECT_FALSE (overlay.isVisible()) << "shown only by showTab";

    // The order turns the about parts on, off, on and off again, so a part left over from the tab
    // before is noticed.
    struct Case
    {
        int asked, shown;
    } cases[] = { { 7, 3 }, { -1, 0 }, { 1, 1 }, { 3, 3 }, { 2, 2 } };
    for (const auto& c : cases)
    {
        overlay.showTab (c.asked);
        SCOPED_TRACE (c.asked);
        EXPECT_TRUE (overlay.isVisible());
        EXPECT_EQ (overlay.selectedTab, c.shown);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (overlay.tabButtons[(size_t) i].getToggleState(), i == c.shown) << i;

        const bool about = c.shown == 3;
        EXPECT_EQ (overlay.aboutActions.isVisible(), about);
        EXPECT_EQ (overlay.websiteButton.isVisible(), ! about);
        // The logo is null in a build without the artwork, and the rest of the tab has to work
        // either way.
        if (overlay.brandLogo != nullptr)
        {
            EXPECT_EQ (overlay.brandLogo->isVisible(), about);
        }
        EXPECT_EQ (bodyText (overlay).contains ("Impressum / Legal"), about);
        if (about)
        {
            EXPECT_EQ (overlay.aboutActions.getBounds(), help::layoutFor (overlay.getLocalBounds(), true, overlay.brandLogo != nullptr).about);
        }
    }
}

TEST_F (HelpFixture, TabButtonsCloseAndSiteButtonDoWhatTheySay)
{
    RecordingSystemServices services;
    for (int i : { 2, 1, 3, 0 })
    {
        // triggerClick just posts the click; the tab changes once the messages are delivered.
        overlay.tabButtons[(size_t) i].triggerClick();
        deliverPostedMessages();
        EXPECT_EQ (overlay.selectedTab, i);
    }
    EXPECT_EQ (overlay.tabButtons[0].getRadioGroupId(), 1612);

    EXPECT_EQ (overlay.websiteButton.getButtonText(), tremwick::release::getMakerSiteHostName());
    overlay.websiteButton.triggerClick();
    deliverPostedMessages();
    EXPECT_EQ (services.webPages, juce::StringArray (tremwick::release::getMakerSiteAddress()));
    // One entry in all: the tab clicks before it asked nothing of the system.
    EXPECT_EQ (services.log.size(), 1);

    // Makes the overlay visible first, as otherwise finding it hidden would prove nothing about
    // the close button.
    overlay.setVisible (true);
    overlay.closeButton.triggerClick();
    deliverPostedMessages();
    EXPECT_FALSE (overlay.isVisible());
}

TEST_F (HelpFixture, KeysMoveBetweenTabsAndEscapeOrReturnCloses)
{
    // The arrow keys wrap: left from tab 0 goes to 3, and right from 3 goes to 0. Escape and
    // Return count as used and hide the overlay without changing the tab. The letter and Space
    // return false, which lets the key travel on.
    struct Case
    {
        int from;
        juce::KeyPress key;
        bool used;
        int tab;
        bool visible;
    } cases[] = {
        { 0, juce::KeyPress (juce::KeyPress::leftKey), true, 3, true },
        { 3, juce::KeyPress (juce::KeyPress::rightKey), true, 0, true },
        { 1, juce::KeyPress (juce::KeyPress::rightKey), true, 2, true },
        { 2, juce::KeyPress (juce::KeyPress::leftKey), true, 1, true },
        { 2, juce::KeyPress (juce::KeyPress::escapeKey), true, 2, false },
        { 1, juce::KeyPress (juce::KeyPress::returnKey), true, 1, false },
        { 1, juce::KeyPress ('a'), false, 1, true },
        { 1, juce::KeyPress (juce::KeyPress::spaceKey), false, 1, true },
    };
    for (const auto& c : cases)
    {
        // Shows the overlay again for each case, since Escape and Return in earlier rows hide it.
        overlay.showTab (c.from);
        EXPECT_EQ (overlay.keyPressed (c.key), c.used) << c.key.getTextDescription();
        EXPECT_EQ (overlay.selectedTab, c.tab) << c.key.getTextDescription();
        EXPECT_EQ (overlay.isVisible(), c.visible) << c.key.getTextDescription();
    }
}

TEST_F (HelpFixture, APressOutsideTheCardCloses)
{
    overlay.showTab (0);
    overlay.mouseDown (pressAt ({ 400.0f, 400.0f }));
    EXPECT_TRUE (overlay.isVisible());
    // This point is inside the card, which reaches from 208 to 872 and from 169 to 701, but
    // outside the content, which starts at x 234 and ends at y 679. The card's edge decides, not
    // the content's.
    overlay.mouseDown (pressAt ({ 220.0f, 690.0f }));
    EXPECT_TRUE (overlay.isVisible()) << "still on the card";
    overlay.mouseDown (pressAt ({ 100.0f, 400.0f }));
    EXPECT_FALSE (overlay.isVisible());
}

TEST_F (HelpFixture, LongTextScrollsVerticallyAndEveryTabStartsAtTheTop)
{
    overlay.selectTab (1);
    auto& body = overlay.helpText;
    EXPECT_GT (body.content.getHeight(), body.getHeight()) << "CONTROLS is longer than the body";
    EXPECT_TRUE (body.getVerticalScrollBar().isVisible());
    EXPECT_FALSE (body.getHorizontalScrollBar().isVisible());
    // The text is wrapped to the width left beside the vertical bar, so nothing is wider than the
    // view and no horizontal bar is needed.
    EXPECT_EQ (body.content.getWidth(), body.getWidth() - body.getScrollBarThickness());
    EXPECT_FALSE (body.getWantsKeyboardFocus());

    // Scrolls down first, so that the 0 after the change of tab is a real reset.
    body.setViewPosition (0, 200);
    EXPECT_EQ (body.getViewPositionY(), 200);
    overlay.selectTab (2);
    EXPECT_EQ (body.getViewPositionY(), 0);

    // A shorter text still fills the body's height.
    EXPECT_GE (body.content.getHeight(), body.getHeight());
    EXPECT_LE (body.content.layout.getWidth(), (float) body.content.getWidth() - 8.0f);
}

TEST_F (HelpFixture, DrawsWithItsOwnPlainLookWhateverTheWindowUses)
{
    // A JUCE component without a look of its own asks its parents in turn, so the overlay's look
    // has to be found before this different one on the window.
    juce::LookAndFeel_V2 windowLook;
    juce::Component window;
    window.setLookAndFeel (&windowLook);
    window.addAndMakeVisible (overlay);
    EXPECT_EQ (&overlay.closeButton.getLookAndFeel(), &overlay.helpLookAndFeel);
    EXPECT_EQ (&overlay.tabButtons[2].getLookAndFeel(), &overlay.helpLookAndFeel);
    auto* feedback = overlay.aboutActions.findChildWithID ("release.feedback");
    ASSERT_NE (feedback, nullptr);
    EXPECT_EQ (&feedback->getLookAndFeel(), &overlay.helpLookAndFeel) << "the about panel draws with the help's look";
    // The overlay belongs to the fixture and outlives the local window, so it is taken out again,
    // and the window lets go of the look before both are destroyed.
    window.removeChildComponent (&overlay);
    window.setLookAndFeel (nullptr);
}

TEST (HelpOverlayArtwork, LogosArePresentWhenTheArtworkIsBuiltIn)
{
    HelpOverlay overlay;
#if __has_include("BinaryData.h")
    EXPECT_NE (overlay.brandLogo, nullptr);
    EXPECT_NE (overlay.brandIcon, nullptr);
    // Both flags start as true, so they end up false only if the call wrote them. With both off,
    // clicks on the logo go through to what lies beneath it.
    bool self = true, children = true;
    overlay.brandLogo->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);
#else
    EXPECT_EQ (overlay.brandLogo, nullptr) << "no artwork in this build";
    EXPECT_EQ (overlay.brandIcon, nullptr);
#endif
}
