// POSIX only: files, processes and the environment as Linux and macOS have them.
#ifndef _WIN32

#include "release/Reminder.h"
#include "release/SupportState.h"

#include "../common/RecordingSystemServices.h"
#include "../common/SandboxHome.h"
#include "../common/StubProcessor.h"
#include "../common/TestArtefacts.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using tremwick::release::Reminder;
using tremwick::release::SupportState;

namespace
{
// Seven days in milliseconds, 7 * 24 * 3600 * 1000, the unit of juce::Time::currentTimeMillis().
constexpr juce::int64 period = 604800000;

// Finds a button by its current caption, so a lookup also serves as a check that the caption is
// there.
juce::TextButton& cardButton (Reminder& card, const juce::String& text)
{
    for (auto* c : card.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (c); b != nullptr && b->getButtonText() == text)
            return *b;
    ADD_FAILURE() << "no button " << text;
    static juce::TextButton none;
    return none;
}

// An editor as the plug-in builds it: the card is constructed first and attached last.
struct EditorWithReminder : StubEditor
{
    explicit EditorWithReminder (juce::AudioProcessor& p, int width = 1080, int height = 870) : StubEditor (p, width, height)
    {
        reminder.attachToEditor (*this);
    }

    ~EditorWithReminder() override
    {
        // Runs before the reminder member and the StubEditor base are destroyed, so the window
        // goes away while the card is still whole.
        if (isOnDesktop())
            removeFromDesktop();
    }

    void show()
    {
        // The window is created before the editor becomes visible. On later calls it already
        // exists, and only the visibility changes.
        if (! isOnDesktop())
            addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        setVisible (true);
    }

    Reminder reminder;
};
}

TEST (Reminder, ButtonLayoutInsideTheCard)
{
    Reminder card;
    struct Case { int w, h; juce::Rectangle<int> close, support, notNow, dontShow; };
    // At 418 by 104 the close button ends 10 from the right edge: 418 - 10 - 28 = 380. The lower
    // row starts at 104 - 10 - 28 = 66, and its widths 167 + 86 + 133 plus two gaps of 4 fill the
    // 394 between the side margins of 12. At 100 by 30 only 30 - 20 = 10 pixels of height remain
    // for every button, and at 0 by 0 the sizes stop at zero.
    const Case cases[] = {
        { 418, 104, { 380, 10, 28, 24 }, { 12, 66, 167, 28 }, { 183, 66, 86, 28 }, { 273, 66, 133, 28 } },
        { 100, 30, { 62, 10, 28, 10 }, { 12, 10, 30, 10 }, { 46, 10, 14, 10 }, { 64, 10, 24, 10 } },
        { 0, 0, { 10, 10, 0, 0 }, { 12, 10, 0, 0 }, { 12, 10, 0, 0 }, { 12, 10, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        card.setSize (c.w, c.h);
        EXPECT_EQ (cardButton (card, "X").getBounds(), c.close) << c.w;
        EXPECT_EQ (cardButton (card, "Support TREMWICK").getBounds(), c.support) << c.w;
        EXPECT_EQ (cardButton (card, "Not now").getBounds(), c.notNow) << c.w;
        EXPECT_EQ (cardButton (card, "Don't show again").getBounds(), c.dontShow) << c.w;
    }
    EXPECT_EQ (card.getTitle(), "Support TREMWICK");
    EXPECT_EQ (cardButton (card, "X").getTitle(), "Dismiss support reminder");
    EXPECT_EQ (cardButton (card, "X").getTooltip(), "Not now");
    EXPECT_FALSE (card.getWantsKeyboardFocus());
    for (auto* c : card.getChildren())
        EXPECT_FALSE (c->getMouseClickGrabsKeyboardFocus() || c->getWantsKeyboardFocus());
}

TEST (Reminder, CardFollowsTheEditorsBottomRightCorner)
{
    SandboxHome sandbox;
    StubProcessor processor;
    EditorWithReminder editor (processor);
    auto& card = editor.reminder;
    EXPECT_EQ (card.getParentComponent(), &editor);
    EXPECT_EQ (editor.getChildren().getLast(), &card);

    struct Case { int w, h; juce::Rectangle<int> bounds; };
    // The card keeps 14 pixels from the right and bottom edges: 1080 - 418 - 14 = 648 and 870 -
    // 104 - 14 = 752. An editor of 446 by 132 is the smallest that holds it at full size with the
    // margin on all sides. Below that the card shrinks, to 400 - 28 = 372 wide in the fourth row,
    // and ends at zero size.
    const Case cases[] = {
        { 1080, 870, { 648, 752, 418, 104 } },
        { 1620, 1305, { 1188, 1187, 418, 104 } },
        { 446, 132, { 14, 14, 418, 104 } },
        { 400, 100, { 14, 14, 372, 72 } },
        { 20, 20, { 6, 6, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        editor.setSize (c.w, c.h);
        EXPECT_EQ (card.getBounds(), c.bounds) << c.w << "x" << c.h;
    }
    // Never on screen: no card and nothing written.
    EXPECT_FALSE (card.isVisible());
    EXPECT_FALSE (sandbox.getConfigFolder().getChildFile ("TREMWICK").exists());
}

TEST (Reminder, PaintsADarkCardWhateverTheLook)
{
    juce::LookAndFeel_V4 dark, light;
    light.setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (0xffd8d4cc));

    struct Case { juce::LookAndFeel* look; juce::Colour background; const char* name; };
    // A dark look's background is used as it is, a light one is darkened first. darker (1.6f)
    // divides each channel by 2.6, so 0xd8 = 216 becomes 83, a brightness of about 0.33 and under
    // the 0.36 limit asserted below.
    const Case cases[] = {
        { &dark, dark.findColour (juce::ResizableWindow::backgroundColourId), "support-reminder-card" },
        { &light, juce::Colour (0xffd8d4cc).darker (1.6f), "support-reminder-card-light-look" },
    };
    for (const auto& c : cases)
    {
        Reminder card;
        card.setLookAndFeel (c.look);
        card.setBounds (0, 0, 418, 104);
        card.setVisible (true);
        const auto image = card.createComponentSnapshot (card.getLocalBounds(), true, 1.0f);
        saveTestArtefact (image, c.name);

        ASSERT_LT (c.background.getBrightness(), 0.36f);
        EXPECT_EQ (image.getPixelAt (6, 40), c.background) << c.name;          // left of the text
        EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 64) << c.name;          // a rounded corner
        EXPECT_GT (image.getPixelAt (200, 0).getBrightness(), c.background.getBrightness() + 0.1f) << c.name; // outline

        int ink = 0; // white text fitted into the area above the buttons
        // The area stops short of the close button at x 380 and of the lower buttons at y 66, so
        // their captions cannot be counted as the card's text.
        for (int y = 12; y < 60; ++y)
            for (int x = 12; x < 366; ++x)
                ink += image.getPixelAt (x, y).getBrightness() > 0.8f ? 1 : 0;
        EXPECT_GT (ink, 300) << c.name;
        card.setLookAndFeel (nullptr);
    }
}

// The card on real windows: needs a display (the tests run under xvfb-run).
class ReminderOnScreen : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture object for each test, so recorded requests do not carry over
    // from one test to the next.
    SandboxHome sandbox;
    RecordingSystemServices services;
    juce::File shared;
    StubProcessor processor;

    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so no window is opened without a
        // display.
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (run under xvfb-run -a)";
        shared = sandbox.getConfigFolder().getChildFile ("TREMWICK/Shared");
        ASSERT_TRUE (shared.createDirectory());
    }

    // ASSERT_TRUE returns from this helper only; a failed write is reported, but the calling test
    // carries on.
    void writeState (const SupportState& s) { ASSERT_TRUE (tremwick::release::writeState (shared, s)); }

    void writeDueState()
    {
        const auto now = juce::Time::currentTimeMillis();
        // The first stamp lies two periods back and the next two one period back, with the
        // reminder not disabled, so the card has been due for a whole period and small clock
        // differences do not matter.
        writeState ({ now - 2 * period, now - period, now - period, false });
    }

    SupportState state() const
    {
        SupportState s;
        // An ASSERT cannot be used in a function that returns a value, so a failed read is
        // recorded and the state is returned all the same.
        EXPECT_TRUE (tremwick::release::readState (shared, s));
        return s;
    }

    // Comparing the raw text shows changes to any field at once, without listing the fields.
    juce::String rawState() const { return shared.getChildFile ("support-v1.txt").loadFileAsString(); }
};

TEST_F (ReminderOnScreen, FirstEditorEverStartsTheClockAndShowsNothing)
{
    // Takes away the folder SetUp made, so the editor starts with no stored state and has to
    // create the folder and the file itself.
    shared.deleteRecursively();
    const auto before = juce::Time::currentTimeMillis();
    EditorWithReminder editor (processor);
    editor.show();
    EXPECT_FALSE (editor.reminder.isVisible());

    const auto s = state();
    EXPECT_GE (s.firstSeen, before);
    // A first sight at time t must put the first card at t + 604800000, never at once.
    EXPECT_EQ (s.nextShow, s.firstSeen + period);
    EXPECT_EQ (s.lastSeen, s.firstSeen);
}

TEST_F (ReminderOnScreen, DueCardShowsInOneEditorAndAnAnswerRestartsTheClock)
{
    writeDueState();
    EditorWithReminder first (processor), second (processor);
    first.show();
    ASSERT_TRUE (first.reminder.isVisible());
    EXPECT_FALSE (first.reminder.hasKeyboardFocus (true));
    // Both editors read the same due state, so it is the first one holding the card that keeps it
    // from the second.
    second.show();
    EXPECT_FALSE (second.reminder.isVisible());

    // The click reads the clock itself at an unknown moment, so the new due time is checked
    // against a range from just before to just after it.
    const auto before = juce::Time::currentTimeMillis();
    cardButton (first.reminder, "Not now").onClick();
    const auto after = juce::Time::currentTimeMillis();
    EXPECT_FALSE (first.reminder.isVisible());
    const auto s = state();
    EXPECT_TRUE (s.nextShow >= before + period && s.nextShow <= after + period);
    EXPECT_FALSE (s.disabled);
    EXPECT_TRUE (services.webPages.isEmpty());

    // The answer released the card: it is simply not due any more anywhere.
    second.setVisible (false);
    // The window already exists, so this only makes the second editor visible again and gives its
    // card another chance to appear.
    second.show();
    EXPECT_FALSE (second.reminder.isVisible());
}

TEST_F (ReminderOnScreen, SupportOpensTheSupportPageAndTheCloseButtonActsAsNotNow)
{
    for (const char* answer : { "Support TREMWICK", "X" })
    {
        // Due state and page list are set up anew on each pass, because the first answer moves the
        // next show a period ahead and leaves a page in the recorder.
        writeDueState();
        services.webPages.clear();
        EditorWithReminder editor (processor);
        editor.show();
        ASSERT_TRUE (editor.reminder.isVisible()) << answer;
        cardButton (editor.reminder, answer).onClick();
        EXPECT_FALSE (editor.reminder.isVisible()) << answer;
        // The 60000 allows a minute between the click and this line. The restarted clock is the
        // same for both answers; only the opened page differs.
        EXPECT_GT (state().nextShow, juce::Time::currentTimeMillis() + period - 60000) << answer;
        EXPECT_EQ (services.webPages,
                   juce::String (answer) == "X" ? juce::StringArray() : juce::StringArray ("https://www.example.com/support"));
    }
}

TEST_F (ReminderOnScreen, HidingOrMovingTheEditorOffScreenHidesTheCardWithoutAnAnswer)
{
    writeDueState();
    EditorWithReminder editor (processor);
    editor.show();
    ASSERT_TRUE (editor.reminder.isVisible());
    const auto shown = rawState();

    editor.setVisible (false);
    EXPECT_FALSE (editor.reminder.isVisible());
    // Being hidden is not an answer, so the file must be exactly as it was while the card was up.
    EXPECT_EQ (rawState(), shown);

    // Another editor may show it now; once that one closes, this one shows it again, still due.
    {
        EditorWithReminder other (processor);
        other.show();
        EXPECT_TRUE (other.reminder.isVisible());
    }
    // The other editor was destroyed at the end of its block, which freed the card for this one.
    editor.setVisible (true);
    EXPECT_TRUE (editor.reminder.isVisible());

    // Fully off every display.
    editor.setTopLeftPosition (-20000, -20000);
    // The editor is still visible here and only its position changed, so the card has to react to
    // moves as well as to visibility. Moving back brings it up again without a new editor.
    EXPECT_FALSE (editor.reminder.isVisible());
    editor.setTopLeftPosition (10, 10);
    EXPECT_TRUE (editor.reminder.isVisible());
    EXPECT_FALSE (state().disabled);
}

TEST_F (ReminderOnScreen, NoCardOutsideAPluginWrapperOrWhileRenderingOffline)
{
    writeDueState();
    // Taken before either editor exists, so one comparison at the end covers both the unwrapped
    // and the offline case.
    const auto before = rawState();
    StubProcessor bare (juce::AudioProcessor::wrapperType_Undefined);
    {
        EditorWithReminder editor (bare);
        editor.show();
        EXPECT_FALSE (editor.reminder.isVisible());
    }
    processor.setNonRealtime (true);
    {
        EditorWithReminder editor (processor);
        editor.show();
        EXPECT_FALSE (editor.reminder.isVisible());
    }
    EXPECT_EQ (rawState(), before); // not even a check was recorded
}

TEST_F (ReminderOnScreen, DontShowAgainThatCannotBeSavedKeepsTheCardUp)
{
    writeDueState();
    EditorWithReminder editor (processor);
    editor.show();
    ASSERT_TRUE (editor.reminder.isVisible());

    const auto file = shared.getChildFile ("support-v1.txt");
    // Mode 0444 makes the file read-only, so the answer cannot be saved while state() can still
    // read the file.
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0444), 0);
    cardButton (editor.reminder, "Don't show again").onClick();
    EXPECT_TRUE (editor.reminder.isVisible());
    // The return value is not needed: the lookup itself fails the test if no button has the new
    // caption.
    cardButton (editor.reminder, "Could not save"); // the button now says so
    EXPECT_FALSE (state().disabled);

    // Still this editor's card: another editor cannot show it.
    {
        EditorWithReminder other (processor);
        other.show();
        EXPECT_FALSE (other.reminder.isVisible());
    }

    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0644), 0);
    // The same button is pressed under its new caption. With the file writable again the retry
    // succeeds, and only then does the card go away.
    cardButton (editor.reminder, "Could not save").onClick();
    EXPECT_FALSE (editor.reminder.isVisible());
    EXPECT_TRUE (state().disabled);

    // Silenced for good: a new editor never shows it.
    EditorWithReminder later (processor);
    later.show();
    EXPECT_FALSE (later.reminder.isVisible());
}

#endif
