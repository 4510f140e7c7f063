/*
 * Tests the About panel from its plain text builders up to its painted pixels. The static builders
 * are compared with literal texts first, and the tests that click buttons then use those results
 * as the expected clipboard, mail and label contents. Clicks never reach the real system: a
 * RecordingSystemServices object declared at the start of a test logs each request and decides
 * whether a launch succeeds. The helpers find buttons by their caption and labels by their
 * position among the panel's children, so renaming a button or reordering the labels breaks these
 * tests.
 */
#include "release/AboutActions.h"
#include "release/ProductInfo.h"

#include "../common/RecordingSystemServices.h"
#include "../common/StubProcessor.h"
#include "../common/TestArtefacts.h"

#include <gtest/gtest.h>

using tremwick::release::AboutActions;

namespace
{
// A plain const char* is taken as ASCII by juce::String, so texts with bytes above 0x7f have to be
// marked as UTF-8 to arrive as the intended characters.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

// Looks through direct children only and returns the first button with exactly this caption. A
// miss is recorded as a non-fatal failure, and the static button is there because a reference must
// still be returned.
juce::TextButton& button (AboutActions& panel, const juce::String& text)
{
    for (auto* c : panel.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (c); b != nullptr && b->getButtonText() == text)
            return *b;
    ADD_FAILURE() << "no button " << text;
    static juce::TextButton none;
    return none;
}

// The index counts labels only: seen++ sits behind the null check, so buttons between the labels
// do not advance it. Index 0 is the About text and index 1 the status line.
juce::Label& label (AboutActions& panel, int index)
{
    int seen = 0;
    for (auto* c : panel.getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (c); l != nullptr && seen++ == index)
            return *l;
    ADD_FAILURE() << "no label " << index;
    static juce::Label none;
    return none;
}

juce::String aboutText (AboutActions& panel) { return label (panel, 0).getText(); }
juce::String statusText (AboutActions& panel) { return label (panel, 1).getText(); }

// Written out in full instead of calling buildBugReport, so a changed word or line ending is
// noticed. Lines end in CRLF, and the format is the one part that varies.
const juce::String expectedReport (const char* format)
{
    return juce::String ("Plugin: Ostrel\r\nVersion/build: 1.0.0\r\nOperating system: Test OS 1.0\r\n"
                         "Architecture: x86_64\r\nPlugin format: ") + format + "\r\n"
         + "Host and version: [fill in]\r\nType: [Feedback / Bug report]\r\n\r\nMessage:\r\n\r\n"
           "Steps to reproduce (optional):\r\nExpected behaviour:\r\nActual behaviour:\r\n";
}
}

TEST (AboutActions, ProductIdentityMatchesTheBuild)
{
    // The release constants and the plug-in's build settings are separate definitions of the same
    // identity. This fails when one of them, such as the version, is raised without the other.
    EXPECT_STREQ (tremwick::release::productName, JucePlugin_Name);
    EXPECT_STREQ (tremwick::release::productVersion, JucePlugin_VersionString);
    EXPECT_STREQ (tremwick::release::makerName, JucePlugin_Manufacturer);
    const auto& info = tremwick::release::findProductInfo();
    EXPECT_STREQ (info.name, "Ostrel");
    EXPECT_STREQ (info.slug, "ostrel");
}

TEST (AboutActions, TextsNameTheFormatOnlyForVst3AndAudioUnit)
{
    RecordingSystemServices services;
    struct Case { int wrapper; const char* format; };
    // formatName takes a plain int, so values outside the enum can be tried as well. Real wrapper
    // types other than VST3 and AudioUnit must give the same fallback text as -1 and 99.
    const Case cases[] = {
        { juce::AudioProcessor::wrapperType_VST3, "VST3" },
        { juce::AudioProcessor::wrapperType_AudioUnit, "AUv2" },
        { juce::AudioProcessor::wrapperType_Undefined, "Format unavailable" },
        { juce::AudioProcessor::wrapperType_VST, "Format unavailable" },
        { juce::AudioProcessor::wrapperType_Standalone, "Format unavailable" },
        { juce::AudioProcessor::wrapperType_AudioUnitv3, "Format unavailable" },
        { -1, "Format unavailable" },
        { 99, "Format unavailable" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (AboutActions::formatName (c.wrapper), c.format);
        EXPECT_EQ (AboutActions::buildAboutText (c.wrapper),
                   juce::String ("Ostrel 1.0.0  |  ") + c.format + "  |  x86_64\n"
                       + "Build rhythmic phrases from up to two audio sources.\n"
                       + "TREMWICK  |  Free to create. Pay if you love it.");
        EXPECT_EQ (AboutActions::buildBugReport (c.wrapper), expectedReport (c.format));
    }
}

TEST (AboutActions, PercentEncodingKeepsOnlyUnreservedAsciiBytes)
{
    struct Case { juce::String text; const char* encoded; };
    // Encoding works on UTF-8 bytes, not on characters: the en dash is the three bytes E2 80 93
    // and becomes %E2%80%93, while the four-byte emoji gives four groups. A space becomes %20 and
    // never a plus sign, and hex digits are upper case. Control bytes such as 0x01 keep their
    // leading zero.
    const Case cases[] = {
        { "", "" },
        { "AZaz09-._~", "AZaz09-._~" },
        { " ", "%20" },
        { "\n", "%0A" },
        { "\r\n", "%0D%0A" },
        { "a/b:c", "a%2Fb%3Ac" },
        { "?&=#+%", "%3F%26%3D%23%2B%25" },
        { "\"'`$()<>\\", "%22%27%60%24%28%29%3C%3E%5C" },
        { utf8 ("\xe2\x80\x93"), "%E2%80%93" },
        { utf8 ("caf\xc3\xa9 \xe2\x82\xac"), "caf%C3%A9%20%E2%82%AC" },
        { utf8 ("\xf0\x9f\x98\x80"), "%F0%9F%98%80" },
        { "\x7f\x01", "%7F%01" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (AboutActions::percentEncode (c.text), c.encoded) << c.text;
}

TEST (AboutActions, EveryActionGoesThroughTheSystemServicesAndAnswersOnTheStatusLine)
{
    RecordingSystemServices services;
    AboutActions panel;
    const juce::String initial = "Full functionality, offline. Take your sound higher.";
    const juce::String licences = "Built with " + juce::SystemStats::getJUCEVersion()
                                + ". See the About text and the Third-Party Notices in the download.";
    // The body is built with percentEncode itself, so this test proves how the link is put
    // together and leaves the correctness of the encoding to the test above.
    const juce::String mailLink =
        "mailto:support@example.com?subject=%5BTREMWICK%5D%20Ostrel%201.0.0%20%E2%80%93%20Feedback%20%2F%20Bug%20report"
        "&body=" + AboutActions::percentEncode (expectedReport ("Format unavailable"));

    struct Case { const char* button; bool launches; juce::String request; juce::String status; };
    // The rows run in order on one panel, so a row's status can depend on the row before. The
    // fourth row's failed manual launch sets the Guide hint, and the fifth row's successful
    // Website launch still expects that hint. Moving or inserting rows means checking the expected
    // texts that follow.
    const Case cases[] = {
        // The status line keeps the last action's text until another action replaces it.
        { "Website", true, "page: https://www.example.com", initial },
        { "Support TREMWICK", true, "page: https://www.example.com/support", initial },
        { "User manual", true, "page: https://www.example.com/manuals/ostrel/#version-1.0.0", initial },
        { "User manual", false, "page: https://www.example.com/manuals/ostrel/#version-1.0.0",
          "See the Guide here or the PDF in your download." },
        { "Website", true, "page: https://www.example.com", "See the Guide here or the PDF in your download." },
        { "Third-party licenses", false, "page: https://www.example.com/legal/third-party/", licences },
        { "Copy bug report", true, "clipboard: " + expectedReport ("Format unavailable"), "Report copied. Review it before sending." },
        { "support@example.com", true, "clipboard: support@example.com", "Support email address copied." },
        { "Feedback & Report a Bug", true, "mail: " + mailLink, "If your mail app does not open, choose Copy bug report." },
        { "Copy bug report", true, "clipboard: " + expectedReport ("Format unavailable"), "Report copied. Review it before sending." },
        { "Feedback & Report a Bug", false, "mail: " + mailLink, "If your mail app does not open, choose Copy bug report." },
    };
    for (const auto& c : cases)
    {
        // The launch result has to be set before the click, because the handler runs at once
        // inside onClick(). With the log cleared too, the comparison below demands exactly one
        // request per click.
        services.launchesSucceed = c.launches;
        services.log.clear();
        button (panel, c.button).onClick();
        EXPECT_EQ (services.log, juce::StringArray (c.request)) << c.button;
        EXPECT_EQ (statusText (panel), c.status) << c.button;
    }
    EXPECT_EQ (button (panel, "Feedback & Report a Bug").getComponentID(), "release.feedback");
    EXPECT_EQ (button (panel, "Copy bug report").getComponentID(), "release.copy-report");
    EXPECT_EQ (button (panel, "support@example.com").getTooltip(), "Copy support email address");
}

TEST (AboutActions, NamesTheFormatOfTheEditorItSitsIn)
{
    RecordingSystemServices services;
    AboutActions panel;
    // Without an editor above it the panel reports 0, which is wrapperType_Undefined, and the text
    // falls back accordingly.
    EXPECT_EQ (panel.getWrapperType(), 0);
    EXPECT_TRUE (aboutText (panel).contains ("|  Format unavailable  |"));

    StubProcessor vst3 (juce::AudioProcessor::wrapperType_VST3);
    StubProcessor standalone (juce::AudioProcessor::wrapperType_Standalone);
    {
        StubEditor editor (vst3, 1080, 870);
        juce::Component overlay; // the panel sits deeper than a direct child
        editor.addAndMakeVisible (overlay);
        overlay.addAndMakeVisible (panel);
        // The panel was built before it had a parent, so both the type and the visible text must
        // have been updated when it was added below the editor.
        EXPECT_EQ (panel.getWrapperType(), juce::AudioProcessor::wrapperType_VST3);
        EXPECT_EQ (aboutText (panel), AboutActions::buildAboutText (juce::AudioProcessor::wrapperType_VST3));

        button (panel, "Copy bug report").onClick();
        EXPECT_TRUE (services.clipboardTexts[0].contains ("\r\nPlugin format: VST3\r\n"));
        button (panel, "Feedback & Report a Bug").onClick();
        EXPECT_TRUE (services.mailLinks[0].contains ("%0D%0APlugin%20format%3A%20VST3%0D%0A"));
        // The panel outlives this block, so it is detached before the overlay and the editor are
        // destroyed, and can then be placed in the next editor.
        overlay.removeChildComponent (&panel);
    }
    {
        StubEditor editor (standalone, 1080, 870);
        editor.addAndMakeVisible (panel);
        EXPECT_EQ (aboutText (panel), AboutActions::buildAboutText (juce::AudioProcessor::wrapperType_Standalone));
        EXPECT_TRUE (aboutText (panel).contains ("|  Format unavailable  |"));
        editor.removeChildComponent (&panel);
    }
}

TEST (AboutActions, LayoutFillsTheHelpOverlaysStrip)
{
    RecordingSystemServices services;
    AboutActions panel;
    panel.setBounds (0, 0, 612, 132);

    struct Case { juce::Component* component; juce::Rectangle<int> bounds; };
    // Vertically the strip adds up to 51 + 28 + 28 + 25 = 132. Each button is inset in its cell by
    // 2 at the sides and 1 at top and bottom, so a 238 by 28 cell at y 51 holds a 234 by 26 button
    // at y 52. Percentages round down: 39 % of 612 is 238.68 and gives 238.
    const Case cases[] = {
        { &label (panel, 0), { 0, 0, 612, 51 } },
        { &button (panel, "Feedback & Report a Bug"), { 2, 52, 234, 26 } },     // 238 = 39 % of 612
        { &button (panel, "Copy bug report"), { 240, 52, 141, 26 } },           // 145 = 39 % of 374
        { &button (panel, "support@example.com"), { 385, 52, 225, 26 } },       // the remaining 229
        { &button (panel, "User manual"), { 2, 80, 149, 26 } },                 // quarters of 153
        { &button (panel, "Third-party licenses"), { 155, 80, 149, 26 } },
        { &button (panel, "Website"), { 308, 80, 149, 26 } },
        { &button (panel, "Support TREMWICK"), { 461, 80, 149, 26 } },
        { &label (panel, 1), { 0, 107, 612, 25 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.component->getBounds(), c.bounds) << c.component->getName() << " " << c.bounds.toString();

    // Squeezed below its rows: nothing gets a negative size.
    panel.setBounds (0, 0, 3, 40);
    for (auto* c : panel.getChildren())
        EXPECT_TRUE (c->getWidth() >= 0 && c->getHeight() >= 0);
    // The About label is served first and takes all 40 pixels in place of its usual 51, which
    // leaves nothing for the status line.
    EXPECT_EQ (label (panel, 0).getHeight(), 40);
    EXPECT_EQ (label (panel, 1).getHeight(), 0);
}

TEST (AboutActions, PaintsItsTextAndButtonsOnTheHelpCard)
{
    RecordingSystemServices services;
    juce::LookAndFeel_V4 helpLook;
    StubProcessor vst3 (juce::AudioProcessor::wrapperType_VST3);
    StubEditor editor (vst3, 660, 180);
    juce::Component card;
    card.setLookAndFeel (&helpLook);
    card.setBounds (editor.getLocalBounds());
    editor.addAndMakeVisible (card);
    AboutActions panel;
    card.addAndMakeVisible (panel);
    // Places the panel 24 pixels in from the card's corner, so the row ranges checked below are
    // the layout's y values plus 24: the first button row at 52 to 78 is searched at 76 to 102.
    panel.setBounds (24, 24, 612, 132);
    button (panel, "Copy bug report").onClick();

    juce::Image image (juce::Image::ARGB, 660, 180, true);
    {
        juce::Graphics g (image);
        // The backdrop's brightness is about 0.05, far below the 0.5 that counts as ink, so an
        // empty row cannot pass.
        g.fillAll (juce::Colour (0xff0b0b0c));
        card.paintEntireComponent (g, true);
    }
    saveTestArtefact (image, "about-panel");

    // Each row has marks on it: the three text lines, both button rows and the status line.
    const auto rowHasInk = [&] (int y0, int y1)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = 24; x < 636; ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.5f)
                    return true;
        return false;
    };
    // The 51 pixel label is checked in three bands of 17, one per text line, so a line that was
    // dropped or squeezed out is noticed.
    EXPECT_TRUE (rowHasInk (24, 41));
    EXPECT_TRUE (rowHasInk (41, 58));
    EXPECT_TRUE (rowHasInk (58, 75));
    EXPECT_TRUE (rowHasInk (76, 102));
    EXPECT_TRUE (rowHasInk (104, 130));
    EXPECT_TRUE (rowHasInk (131, 156));
    card.removeChildComponent (&panel);
    card.setLookAndFeel (nullptr);
}
