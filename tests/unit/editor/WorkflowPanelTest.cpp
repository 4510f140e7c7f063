/*
 * Drives a WorkflowPanel directly and checks that its takes, saved slots, step pattern, seed and
 * buttons change together. The fixture ties the panel's callbacks to counters and to a list of
 * restored takes, so a test can tell a reported change from a silent one. Tests call a button's
 * onClick or a panel method, then read members such as history, slots and takeCounter. A take
 * enters through addTake, filling a slot stores a copy of the current take, and recalling a slot
 * puts another copy on the history. The last test checks the layout rectangles and that a sized
 * panel uses them.
 */
#include "editor/panels/WorkflowLayout.h"
#include "editor/panels/WorkflowPanel.h"

#include "tests/unit/common/DesktopTestSupport.h"
#include "tests/unit/common/WorkflowTestTakes.h"

#include <gtest/gtest.h>

using quimber::RenderedTake;
using quimber::WorkflowPanel;

namespace
{
// GoogleTest builds a new fixture for each TEST_F, so a test starts with an untouched panel and
// counters at zero.
struct WorkflowPanelTest : ::testing::Test
{
    WorkflowPanel panel;
    // Takes passed to onTakeRestored, in order. They are kept as shared pointers so that a test
    // can check that the callback got the current take itself and not a copy of it.
    std::vector<std::shared_ptr<RenderedTake>> restored;
    int patternChanges = 0, advancedChanges = 0, fillEmptyClicks = 0;

    // The panel is already constructed when the callbacks are set, so the counters hold only what
    // the test body causes.
    void SetUp() override
    {
        panel.onTakeRestored = [this] (std::shared_ptr<RenderedTake> take) { restored.push_back (take); };
        panel.onPatternChanged = [this] { ++patternChanges; };
        panel.onAdvancedChanged = [this] { ++advancedChanges; };
        panel.onFillEmpty = [this] { ++fillEmptyClicks; };
    }

    // Passing false makes addTake stamp the panel's own seed, pattern and source generation on the
    // take; true would keep the seed and pattern that the take brings along.
    void render (const juce::String& label, float level)
    {
        panel.addTake (quimber::test::makeWorkflowTake (label, level), false);
    }

    // n counts from 0 and is not checked, so card (1) is the button labelled V2.
    WorkflowPanel::VariationButton& card (int n) { return panel.variationButtons[(std::size_t) n]; }
};
} // namespace

TEST_F (WorkflowPanelTest, StartsEmptyWithTheDefaultPattern)
{
    EXPECT_EQ (panel.pattern, "1020102010201020");
    EXPECT_FALSE (panel.customPattern);
    EXPECT_EQ (panel.currentTake(), nullptr);
    EXPECT_FALSE (panel.undoButton.isEnabled());
    EXPECT_FALSE (panel.redoButton.isEnabled());
    EXPECT_FALSE (panel.curvesButton.isVisible());
    EXPECT_EQ (panel.curvesButton.getButtonText(), "CURVES");

    // The ids count from 1, so step-16 and variation-4 are the last of their rows. findChildWithID
    // looks at direct children only, so these controls must not be moved into a nested component
    // without changing the lookup.
    const char* ids[] = { "step-1", "step-16", "variation-1", "variation-4", "seed-lock", "undo", "redo", "advanced", "fill-empty" };

    for (auto* id : ids)
        EXPECT_NE (panel.findChildWithID (id), nullptr) << id;

    // Step 3 is a rest in the default pattern, yet the property is true: it marks the button as a
    // step, not as a step that plays.
    EXPECT_TRUE ((bool) panel.stepButtons[3].getProperties()["step"]);
    EXPECT_EQ (card (2).getName(), "V3");
    // The name stays fixed while the button text follows the slot: V3 + while it is empty, and V2
    // * for the filled card in a later test.
    EXPECT_EQ (card (2).getButtonText(), "V3 +");
    // With no saved render to recall and no current take to save, a click would have nothing to
    // do.
    EXPECT_FALSE (card (2).isEnabled());
}

TEST_F (WorkflowPanelTest, AddTakeStampsTheTakeAndIgnoresEmptyAudio)
{
    // A default take has no audio. It is refused before anything is touched, so neither the
    // history nor the counter moves.
    panel.addTake (RenderedTake(), false);
    EXPECT_EQ (panel.history.size(), 0u);
    EXPECT_EQ (panel.takeCounter, 0);

    // Generation, seed and pattern are set to values that differ from those of the test take (seed
    // 77 and the default pattern), so the checks below can tell stamped values from kept ones.
    panel.sourcesChanged (5);
    panel.seed = -42;
    panel.setPattern ("2222000011110000", true);
    auto take = quimber::test::makeWorkflowTake ("a", 0.5f);
    // Curves that arrive with a newly added take must be dropped, which is checked below.
    take.liveCurves = juce::ValueTree ("LiveCurves");
    panel.addTake (take, false);

    auto added = panel.currentTake();
    ASSERT_NE (added, nullptr);
    // The id is different for each added take, so only its form can be checked.
    EXPECT_EQ (added->takeId.length(), 32);
    EXPECT_TRUE (added->takeId.containsOnly ("0123456789abcdef"));
    EXPECT_GT (added->overview[0], 0.0f);
    EXPECT_FALSE (added->liveCurves.isValid());
    EXPECT_EQ (added->sourceGeneration, 5u);
    // The panel holds the seed signed and the take holds it unsigned. The cast keeps the bits, so
    // -42 is compared as 4294967254.
    EXPECT_EQ (added->seed, (std::uint32_t) -42);
    EXPECT_EQ (added->pattern, "2222000011110000");
    EXPECT_EQ (panel.takeCounter, 1);
    EXPECT_EQ (panel.detailsLabel.getText(), "Take ready - save to V1-V4 or export");

    // NEW TAKE SELECTED keeps the take's own seed and pattern.
    panel.addTake (take, true);
    EXPECT_EQ (panel.currentTake()->seed, 77u);
    EXPECT_EQ (panel.currentTake()->pattern, "1020102010201020");
    // Adding the same take again still gives it a new id, so an id belongs to the history entry
    // and not to the audio.
    EXPECT_NE (panel.currentTake()->takeId, added->takeId);
}

TEST_F (WorkflowPanelTest, CardsSaveRecallAndShowWhetherTheyHoldTheCurrentRender)
{
    // Without a take an empty card does nothing.
    card (1).onClick();
    EXPECT_EQ (panel.slots[1], nullptr);
    EXPECT_EQ (panel.takeCounter, 0);

    render ("first", 0.5f);
    EXPECT_TRUE (card (1).isEnabled());
    const auto counter = panel.takeCounter;
    // A marker text: saving to a card must leave the details line alone, and addTake has just
    // written to that line.
    panel.detailsLabel.setText ("unchanged", juce::dontSendNotification);
    card (1).onClick();

    ASSERT_NE (panel.slots[1], nullptr);
    EXPECT_NE (panel.slots[1], panel.currentTake()) << "slots keep copies";
    EXPECT_EQ (panel.slots[1]->wav, panel.currentTake()->wav);
    // A save counts as one change but adds no history step.
    EXPECT_EQ (panel.takeCounter, counter + 1);
    EXPECT_EQ (panel.history.size(), 1u);
    EXPECT_EQ (panel.detailsLabel.getText(), "unchanged");
    EXPECT_EQ (card (1).getButtonText(), "V2 *");
    EXPECT_TRUE (card (1).saved);
    EXPECT_TRUE (card (1).selected);
    // The info text joins the take's label with the tempo from its controls.
    EXPECT_EQ (card (1).infoText, "first / 123.4 BPM");
    EXPECT_EQ (card (1).overview, panel.slots[1]->overview);
    EXPECT_EQ (card (1).getTooltip(), "Recall saved render. Right-click to replace or clear.");
    EXPECT_EQ (card (0).getTooltip(), "Save the current rendered result here.");

    // The newer render becomes the current take, so the card keeps its save but loses the selected
    // mark.
    render ("second", 0.25f);
    EXPECT_TRUE (card (1).saved);
    EXPECT_FALSE (card (1).selected);

    // Recall: a new history step holding a fresh copy.
    panel.slots[1]->seed = 1234;
    panel.slots[1]->liveCurves = juce::ValueTree ("LiveCurves", { { "name", "saved" } });
    card (1).onClick();

    // Two renders and one recall make three entries; the save to the slot added none.
    ASSERT_EQ (panel.history.size(), 3u);
    auto recalled = panel.currentTake();
    EXPECT_NE (recalled, panel.slots[1]);
    EXPECT_EQ (recalled->wav, panel.slots[1]->wav);
    EXPECT_EQ (panel.seed, 1234);
    ASSERT_EQ (restored.size(), 1u);
    EXPECT_EQ (restored[0], recalled);
    EXPECT_EQ (panel.detailsLabel.getText(), "Variation V2 restored");
    EXPECT_TRUE (card (1).selected);
    // historyCurves runs parallel to history, so its last entry belongs to the recalled take.
    EXPECT_TRUE (panel.historyCurves.back().isEquivalentTo (panel.slots[1]->liveCurves));

    // The copies are deep: editing the recalled take or its history curves leaves the slot alone.
    recalled->controls.setProperty ("bpm", 99.0, nullptr);
    recalled->liveCurves.setProperty ("name", "edited", nullptr);
    panel.historyCurves.back().setProperty ("name", "edited", nullptr);
    // A juce::ValueTree is a handle to shared data. Had the recall copied only the handles, the
    // edits above would show up in the slot here.
    EXPECT_EQ (panel.slots[1]->controls["bpm"].toString(), "123.4");
    EXPECT_EQ (panel.slots[1]->liveCurves["name"].toString(), "saved");

    // The recall can be undone.
    panel.stepHistory (-1);
    // The index goes from 2 back to 1, which is the second render.
    EXPECT_EQ (panel.currentTake()->styleName, "second");
}

TEST_F (WorkflowPanelTest, SlotMenuReplacesClearsOrDoesNothing)
{
    struct Case
    {
        const char* what;
        bool slotFilled;
        bool haveTake;
        // Item number reported by the popup menu: 1 replaces, 2 clears, and 0 means that the menu
        // was closed without a choice.
        int result;
        const char* slotAfter; // style name in the slot afterwards, "" = empty
        // Whether takeCounter must move. Clearing an empty slot counts as well, although the slot
        // looks the same afterwards.
        bool counted;
    };

    const Case cases[] = {
        { "replace a saved take", true, true, 1, "current", true },
        { "replace into an empty slot", false, true, 1, "current", true },
        { "replace without a current take", true, false, 1, "saved", false },
        { "clear", true, true, 2, "", true },
        { "clear an empty slot", false, true, 2, "", true },
        { "dismissed", true, true, 0, "saved", false },
        { "unknown item", true, true, 7, "saved", false },
    };

    for (const auto& c : cases)
    {
        // A new panel for each row keeps slots and counter from carrying over.
        WorkflowPanel p;

        if (c.haveTake)
            p.addTake (quimber::test::makeWorkflowTake ("current", 0.5f), false);

        // Written directly because fillSlot needs a current take, and one row has a saved slot
        // without one.
        if (c.slotFilled)
            p.slots[2] = quimber::test::makeSharedWorkflowTake ("saved", 0.3f);

        // The write above bypasses the panel, so the buttons are brought in line before the menu
        // result is applied.
        p.refresh();

        const auto counter = p.takeCounter;
        p.applySlotMenuResult (2, c.result);

        EXPECT_EQ (p.slots[2] == nullptr ? juce::String() : p.slots[2]->styleName, c.slotAfter) << c.what;
        EXPECT_EQ (p.takeCounter != counter, c.counted) << c.what;
        EXPECT_EQ (p.variationButtons[2].saved, p.slots[2] != nullptr) << c.what;

        if (c.haveTake && p.slots[2] != nullptr && c.result == 1)
        {
            // Replacing must store a copy; sharing the object would let later edits of the current
            // take reach the slot.
            EXPECT_NE (p.slots[2], p.currentTake()) << c.what;
        }

        EXPECT_EQ (p.history.size(), c.haveTake ? 1u : 0u) << c.what;
    }
}

TEST_F (WorkflowPanelTest, FillSlotOnlyFillsAnEmptySlotFromTheCurrentTake)
{
    EXPECT_FALSE (panel.fillSlot (0)) << "no current take";

    render ("a", 0.5f);
    panel.slots[1] = quimber::test::makeSharedWorkflowTake ("kept", 0.2f);

    struct Case { int slot; bool filled; };
    // The order matters: slot 0 is filled by the fourth row and therefore refused by the fifth. -1
    // and 4 lie just outside the four slots, and slot 1 already holds a take.
    const Case cases[] = { { -1, false }, { 4, false }, { 1, false }, { 0, true }, { 0, false }, { 3, true } };

    for (const auto& c : cases)
    {
        const auto counter = panel.takeCounter;
        EXPECT_EQ (panel.fillSlot (c.slot), c.filled) << c.slot;
        EXPECT_EQ (panel.takeCounter != counter, c.filled) << c.slot;
    }

    EXPECT_EQ (panel.slots[1]->styleName, "kept");
    EXPECT_EQ (panel.slots[0]->styleName, "a");
    EXPECT_NE (panel.slots[0], panel.currentTake());
    EXPECT_TRUE (panel.variationButtons[3].selected);
}

TEST_F (WorkflowPanelTest, StepsCycleRestThenAThenBAndMarkThePatternCustom)
{
    // All steps start as rests, and false leaves the custom mark off. The counts of 1 after the
    // first click also show that setPattern itself neither counts nor reports.
    panel.setPattern ("0000000000000000", false);
    auto& step = panel.stepButtons[4];

    struct Expected { const char* text; const char* title; juce::uint32 colour; };
    const Expected looks[] = {
        { "A", "Step 5: Sample A", juce::Colour (0xfff8701cu).darker (0.15f).getARGB() },
        { "B", "Step 5: Sample B", 0xff505055u },
        { "-", "Step 5: Rest", 0xff161618u },
    };
    // Index 4 is the step titled Step 5, so the fifth digit goes 0, 1, 2 and back to 0.
    const char* patterns[] = { "0000100000000000", "0000200000000000", "0000000000000000" };

    for (int click = 0; click < 3; ++click)
    {
        step.onClick();
        const auto& look = looks[click];
        EXPECT_EQ (panel.pattern, patterns[click]);
        // Still custom after the third click, although the pattern is then the same as before the
        // first.
        EXPECT_TRUE (panel.customPattern);
        EXPECT_EQ (panel.takeCounter, click + 1);
        EXPECT_EQ (patternChanges, click + 1);
        EXPECT_EQ (panel.detailsLabel.getText(), "Exact rhythm - generate to render");
        EXPECT_EQ (step.getButtonText(), look.text);
        EXPECT_EQ (step.getTitle(), look.title);
        EXPECT_EQ (step.getTooltip(), juce::String (look.title) + ". Click to cycle A / B / rest.");
        EXPECT_EQ (step.findColour (juce::TextButton::buttonColourId).getARGB(), look.colour);
    }

    // Other steps are untouched.
    EXPECT_EQ (panel.stepButtons[5].getButtonText(), "-");
}

TEST_F (WorkflowPanelTest, SetPatternIgnoresAnythingButSixteenRoles)
{
    // The first three fail on length, with 0, 15 and 17 characters. The others have sixteen
    // characters, one of which is not 0, 1 or 2.
    const char* refused[] = { "", "102010201020102", "10201020102010201", "1020102010201023", "1020 02010201020", "102010201020102A" };

    for (auto* p : refused)
    {
        panel.setPattern (p, true);
        EXPECT_EQ (panel.pattern, "1020102010201020") << p;
        // The call passed true, so a refused pattern must leave the flag alone too.
        EXPECT_FALSE (panel.customPattern) << p;
    }

    panel.setPattern ("2100210021002100", true);
    EXPECT_EQ (panel.pattern, "2100210021002100");
    EXPECT_TRUE (panel.customPattern);
    EXPECT_EQ (panel.stepButtons[0].getButtonText(), "B");
    EXPECT_EQ (panel.stepButtons[1].getButtonText(), "A");
}

TEST_F (WorkflowPanelTest, SeedIsKeptOrDrawnByKeepChoicesAndTheCaller)
{
    // A seed is kept when it is not 0 and either the keep switch is on or no new one is forced. In
    // the other cases a new seed is drawn.
    struct Case { std::int32_t seed; bool keep; bool forceNew; bool kept; };
    const Case cases[] = {
        { 5, false, true, false },  // CREATE: a new seed
        { 5, true, true, true },    // CREATE with Keep choices
        { 5, false, false, true },  // automatic regeneration
        { 5, true, false, true },
        { 0, false, true, false },  // no seed yet: always drawn
        { 0, true, true, false },
        { 0, false, false, false },
        { 0, true, false, false },
    };

    for (const auto& c : cases)
    {
        panel.seed = c.seed;
        panel.keepChoicesToggle.setToggleState (c.keep, juce::dontSendNotification);
        const auto result = panel.nextSeed (c.forceNew);
        EXPECT_EQ (result, panel.seed);
        // 0 stands for no seed yet, so it must not come out of a draw.
        EXPECT_NE (result, 0);
        EXPECT_EQ (result == c.seed, c.kept) << c.seed << c.keep << c.forceNew;
    }
}

TEST_F (WorkflowPanelTest, TogglesCountAndReport)
{
    // The synchronous notification runs the handler before the call returns, so the counter can be
    // read on the next line.
    panel.keepChoicesToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (panel.takeCounter, 1);

    // The window switches Advanced off with a synchronous notification.
    panel.advancedToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (panel.takeCounter, 2);
    EXPECT_EQ (advancedChanges, 1);
    EXPECT_TRUE (panel.advancedToggle.getClickingTogglesState());

    panel.fillEmptyButton.onClick();
    EXPECT_EQ (fillEmptyClicks, 1);
    // The panel only passes this click on; its own counter stays where the two switches left it.
    EXPECT_EQ (panel.takeCounter, 2);
}

TEST_F (WorkflowPanelTest, NewSourcesClearHistorySlotsAndSeed)
{
    // A new panel is at generation 0, so this is no change.
    EXPECT_FALSE (panel.sourcesChanged (0)) << "same generation";

    // The return value says whether something was cleared, not whether the generation changed.
    // Here it moves to 1 with nothing to drop, so no note is shown either.
    EXPECT_FALSE (panel.sourcesChanged (1)) << "nothing to clear";
    EXPECT_EQ (panel.detailsLabel.getText(), "");

    render ("a", 0.5f);
    render ("b", 0.4f);
    panel.fillSlot (0);
    panel.seed = 99;
    EXPECT_FALSE (panel.sourcesChanged (1));
    EXPECT_EQ (panel.history.size(), 2u);

    EXPECT_TRUE (panel.sourcesChanged (2));
    EXPECT_TRUE (panel.history.empty());
    EXPECT_TRUE (panel.historyCurves.empty());
    EXPECT_EQ (panel.slots[0], nullptr);
    EXPECT_EQ (panel.historyIndex, -1);
    // With the seed back at 0, the next call of nextSeed draws a new one even when the keep switch
    // is on.
    EXPECT_EQ (panel.seed, 0);
    EXPECT_EQ (panel.detailsLabel.getText(), "Sources changed - variations cleared");
    EXPECT_FALSE (panel.undoButton.isEnabled());
    EXPECT_FALSE (card (0).saved);
    EXPECT_FALSE (card (0).isEnabled());
}

TEST_F (WorkflowPanelTest, SettingsNoteNeedsATake)
{
    // Without a take there is no result that the new settings could make outdated.
    panel.markSettingsChanged();
    EXPECT_EQ (panel.detailsLabel.getText(), "");

    render ("a", 0.5f);
    panel.markSettingsChanged();
    EXPECT_EQ (panel.detailsLabel.getText(), "Settings changed - generate to update the result");
}

TEST_F (WorkflowPanelTest, RightButtonOpensTheMenuInsteadOfClicking)
{
    auto& c = card (0);
    int rightClicks = 0;
    // Takes the place of the card's handler, so a right press is counted here instead of opening
    // the slot menu.
    c.onRightClick = [&] { ++rightClicks; };

    auto press = [&] (juce::ModifierKeys mods, bool down)
    {
        // Only mods tells the handlers which mouse button is meant. The rest describes a single
        // click on the card itself, without a drag.
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), { 10.0f, 10.0f }, mods,
                                  juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                                  juce::Time::getCurrentTime(), { 10.0f, 10.0f }, juce::Time::getCurrentTime(), 1, false);
        if (down)
            c.mouseDown (e);
        else
            c.mouseUp (e);
    };

    render ("a", 0.5f);
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    press (right, true);
    EXPECT_EQ (rightClicks, 1);
    EXPECT_FALSE (c.isDown()) << "the button's own handling is skipped";
    press (right, false);
    EXPECT_EQ (c.getState(), juce::Button::buttonNormal);
    // A take is current and the slot is empty, so an ordinary click would have saved here.
    EXPECT_EQ (panel.slots[0], nullptr);

    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    press (left, true);
    EXPECT_TRUE (c.isDown());
    press (left, false);
    EXPECT_EQ (rightClicks, 1);
}

TEST_F (WorkflowPanelTest, RightClickOpensTheSlotMenuWithoutSavingOrRecalling)
{
    if (! prepareDesktopForTests())
        GTEST_SKIP() << "a popup menu needs a display (run under xvfb-run)";

    render ("a", 0.5f);
    // Card 0 is filled and card 1 is empty, so an ordinary click would recall on one and save on
    // the other. Both effects would show in the checks after the loop.
    panel.fillSlot (0);
    render ("b", 0.4f);
    const auto counter = panel.takeCounter;
    // Holding the pointer keeps the take alive, so an equal address later really means the same
    // object.
    const auto saved = panel.slots[0];

    auto rightClick = [] (WorkflowPanel::VariationButton& c)
    {
        const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), { 10.0f, 10.0f }, right,
                                  juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                                  juce::Time::getCurrentTime(), { 10.0f, 10.0f }, juce::Time::getCurrentTime(), 1, false);
        c.mouseDown (e);
        c.mouseUp (e);
    };

    for (int n : { 0, 1 })
    {
        rightClick (card (n));
        // The call returns true only if a menu was open, which proves that the right press opened
        // one.
        EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "card " << n;
        deliverPostedMessages(); // the dismissed menu reports no item
    }

    EXPECT_EQ (panel.takeCounter, counter);
    EXPECT_EQ (panel.slots[0], saved);
    EXPECT_EQ (panel.slots[1], nullptr);
    EXPECT_EQ (panel.history.size(), 2u);
    EXPECT_TRUE (restored.empty());

    // A menu still open when the panel goes away reports to nobody.
    auto doomed = std::make_unique<WorkflowPanel>();
    doomed->addTake (quimber::test::makeWorkflowTake ("a", 0.5f), false);
    rightClick (doomed->variationButtons[0]);
    // The panel is destroyed while its menu is open. The dismissal is delivered only afterwards,
    // so a result handler that still used the panel would touch freed memory; the test passes by
    // getting through this.
    doomed.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    deliverPostedMessages();
}

TEST (WorkflowLayoutTest, CardsAndButtonRowsInsideThePanel)
{
    using R = juce::Rectangle<int>;
    const auto l = quimber::layoutWorkflowPanel ({ 0, 0, 1028, 131 });

    // Four cards share the width left by three gaps of 8: (1028 - 24) / 4 = 251. Each card starts
    // 259 after the one before, which puts card 3 at 777.
    EXPECT_EQ (l.cards[0], R (0, 0, 251, 74));
    EXPECT_EQ (l.cards[1], R (259, 0, 251, 74));
    EXPECT_EQ (l.cards[3], R (777, 0, 251, 74));
    EXPECT_EQ (l.fillEmpty, R (0, 81, 130, 26));
    EXPECT_EQ (l.keepChoices, R (140, 81, 120, 26));
    EXPECT_EQ (l.undo, R (262, 81, 54, 26));
    EXPECT_EQ (l.redo, R (320, 81, 54, 26));
    // These two are placed from the right edge: 1028 - 90 = 938, then 938 - 4 - 76 = 858.
    EXPECT_EQ (l.advanced, R (938, 81, 90, 26));
    EXPECT_EQ (l.curves, R (858, 81, 76, 26));
    EXPECT_EQ (l.details, R (0, 110, 1028, 20));

    // A cramped panel: sizes shrink to what remains and never go negative.
    const auto small = quimber::layoutWorkflowPanel ({ 0, 0, 100, 80 });
    // The same rule gives (100 - 24) / 4 = 19, and card 3 starts at 3 * 27 = 81.
    EXPECT_EQ (small.cards[0], R (0, 0, 19, 74));
    EXPECT_EQ (small.cards[3], R (81, 0, 19, 74));
    // The row would start at 81, below the panel's bottom at 80, so it ends up there with no
    // height. The button takes all 100 of the width, which leaves none for the next one.
    EXPECT_EQ (small.fillEmpty, R (0, 80, 100, 0));
    EXPECT_EQ (small.keepChoices.getWidth(), 0);
    EXPECT_EQ (small.details.getHeight(), 0);

    WorkflowPanel panel;
    // The children are placed in the panel's own coordinates, so its position of 26, 573 must not
    // show in their bounds. Giving it a size also makes the curves button visible, which is hidden
    // on a new panel.
    panel.setBounds (26, 573, 1028, 131);
    EXPECT_TRUE (panel.curvesButton.isVisible());
    EXPECT_EQ (panel.curvesButton.getBounds(), l.curves);
    EXPECT_EQ (panel.variationButtons[1].getBounds(), l.cards[1]);
}
