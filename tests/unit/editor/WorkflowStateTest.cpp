/*
 * Checks what a WorkflowPanel writes with createState and what restoreState makes of complete,
 * partial, damaged and foreign trees. Most trees pass through XML text on the way, which turns
 * their values into strings, so the reader is tested on text and not only on typed values. The
 * root holds the seed, the switches and the pattern as properties. Each child is a take whose slot
 * property is -1 for the current take or the index of a saved slot.
 */
#include "editor/panels/WorkflowPanel.h"
#include "editor/panels/WorkflowState.h"
#include "engine/records/CheckedXml.h"
#include "engine/records/StoredValues.h"

#include "tests/unit/common/WorkflowTestTakes.h"

#include <gtest/gtest.h>

using quimber::RenderedTake;
using quimber::WorkflowPanel;

namespace
{
// Stored the way the UI state travels: XML text, read back through the checked parser.
juce::ValueTree throughXml (const juce::ValueTree& tree)
{
    const auto text = tree.toXmlString();
    // The parser is given the length in bytes, which differs from the number of characters once a
    // label is not plain ASCII.
    auto xml = quimber::parseXmlChecked (text.toRawUTF8(), text.getNumBytesAsUTF8());
    // Refused text becomes an invalid tree, which restoreState ignores, so a test that relies on
    // the restored values then fails.
    return xml == nullptr ? juce::ValueTree() : juce::ValueTree::fromXml (*xml);
}

// Builds the root element with the one type name that the tests see restoreState accept.
juce::ValueTree workflow (std::initializer_list<juce::NamedValueSet::NamedValue> properties)
{
    return juce::ValueTree ("CreativeWorkflow", properties);
}

// A void slot leaves the property out, which gives a child without a slot. Numbers and text are
// stored as they are, so unusable slot values can be built too.
juce::ValueTree takeChild (const juce::var& slot, const juce::String& label, float level)
{
    auto child = RenderedTake::toValueTree (quimber::test::makeWorkflowTake (label, level));

    if (! slot.isVoid())
        child.setProperty ("slot", slot, nullptr);

    return child;
}
} // namespace

TEST (WorkflowStateTest, WriteReadWriteIsIdentical)
{
    WorkflowPanel panel;
    // The restoring panel below uses another generation, so the checks can tell a stamped
    // generation from a stored one.
    panel.sourcesChanged (3);
    panel.setPattern ("1122001100220011", true);
    panel.seed = -1294967296; // 3000000000 as an unsigned seed
    panel.keepChoicesToggle.setToggleState (true, juce::dontSendNotification);
    panel.addTake (quimber::test::makeWorkflowTake ("first", 0.5f), false);
    panel.fillSlot (0);
    panel.addTake (quimber::test::makeWorkflowTake ("second", 0.3f), false);
    panel.fillSlot (2);
    // Slot 2 already has its own copy, so only the current take gets these curves.
    panel.currentTake()->liveCurves = juce::ValueTree ("LiveCurves", { { "timingMin", -1.5 } });

    const auto first = panel.createState();
    // The current take and the two filled slots. The older history entry is not written as such;
    // its render is present only through slot 0.
    ASSERT_EQ (first.getNumChildren(), 3);
    EXPECT_EQ (first.getChild (0)["slot"].toString(), "-1");
    EXPECT_EQ (first.getChild (1)["slot"].toString(), "0");
    EXPECT_EQ (first.getChild (2)["slot"].toString(), "2");
    EXPECT_EQ (first["seed"].toString(), "-1294967296");

    WorkflowPanel restored;
    restored.sourcesChanged (8);
    restored.restoreState (throughXml (first));
    const auto second = restored.createState();
    // Equal text also shows that the source generation is not written, since it is 3 in one panel
    // and 8 in the other.
    EXPECT_EQ (second.toXmlString(), first.toXmlString());

    // Only the current take comes back, as a one-entry history with its curves.
    ASSERT_EQ (restored.history.size(), 1u);
    EXPECT_EQ (restored.historyIndex, 0);
    EXPECT_FALSE (restored.undoButton.isEnabled());
    EXPECT_FALSE (restored.redoButton.isEnabled());
    EXPECT_TRUE (restored.historyCurves[0].isEquivalentTo (restored.currentTake()->liveCurves));
    // Comparing two ValueTrees with == tests whether they refer to the same data. The curves must
    // match in content but be a separate copy, or editing one would change the other.
    EXPECT_NE (restored.historyCurves[0], restored.currentTake()->liveCurves);
    EXPECT_EQ (restored.currentTake()->sourceGeneration, 8u);
    EXPECT_EQ (restored.slots[0]->sourceGeneration, 8u);
    EXPECT_EQ (restored.slots[1], nullptr);
    EXPECT_EQ (restored.currentTake()->takeId, panel.currentTake()->takeId);
    EXPECT_EQ ((std::uint32_t) restored.seed, 3000000000u);
    EXPECT_TRUE (restored.keepChoicesToggle.getToggleState());
    EXPECT_TRUE (restored.customPattern);
    EXPECT_TRUE (restored.variationButtons[2].selected);
}

TEST (WorkflowStateTest, AdvancedIsWrittenButNotReadBack)
{
    WorkflowPanel panel;
    panel.advancedToggle.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE ((bool) panel.createState()["details"]);

    WorkflowPanel restored;
    int reports = 0;
    restored.onAdvancedChanged = [&] { ++reports; };
    // Switched on first, so that finding it off afterwards shows that the restore turned it off,
    // and did so without a report.
    restored.advancedToggle.setToggleState (true, juce::dontSendNotification);
    restored.restoreState (throughXml (panel.createState()));
    EXPECT_FALSE (restored.advancedToggle.getToggleState());
    EXPECT_EQ (reports, 0);
}

TEST (WorkflowStateTest, SeedTextKeepsItsLowThirtyTwoBits)
{
    struct Case { const char* text; std::int32_t seed; };
    // 4294967301 is 4294967296 + 5, so its low 32 bits are 5. Leading spaces and a sign are
    // accepted, reading stops at the first character that is not a digit, and text without digits
    // gives 0.
    const Case cases[] = {
        { "5", 5 },
        { "-17", -17 },
        { "3000000000", (std::int32_t) 3000000000u },  // written unsigned by the processor
        { "-1294967296", (std::int32_t) 3000000000u }, // the same seed written signed
        { "4294967295", -1 },
        { "4294967296", 0 },
        { "4294967301", 5 },
        { "+12", 12 },
        { "  42", 42 },
        { "12abc", 12 },
        { "abc", 0 },
        { "", 0 },
        { "-", 0 },
        { "99999999999999999999", 0 }, // past 64 bits
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (quimber::parseStoredSeed (c.text), c.seed) << c.text;

        WorkflowPanel panel;
        // Starting at 1 lets the rows that expect 0 prove that the seed was really replaced.
        panel.seed = 1;
        panel.restoreState (throughXml (workflow ({ { "seed", c.text } })));
        EXPECT_EQ (panel.seed, c.seed) << c.text;
    }

    WorkflowPanel panel;
    panel.seed = 1;
    panel.restoreState (workflow ({}));
    EXPECT_EQ (panel.seed, 0) << "missing";
}

TEST (WorkflowStateTest, ASeedAboveTwoToThe31ReproducesAfterAReload)
{
    // The processor's headless regeneration writes the seed unsigned; the panel must hand the
    // same 32 bits back to the engine, and what it writes must read back to them as well.
    WorkflowPanel panel;
    panel.restoreState (throughXml (workflow ({ { "seed", "3000000000" } })));
    // The seed is not 0 and no new one is forced, so nextSeed has to return the restored one.
    EXPECT_EQ ((std::uint32_t) panel.nextSeed (false), 3000000000u);

    std::int64_t reread = 0;
    ASSERT_EQ (quimber::parseDecimalInt64 (panel.createState()["seed"].toString(), reread), quimber::DecimalParse::ok);
    // The panel writes the signed form, -1294967296. The casts keep the low 32 bits, which are the
    // same as those of 3000000000.
    EXPECT_EQ ((std::uint32_t) (std::uint64_t) reread, 3000000000u);
}

TEST (WorkflowStateTest, WithoutTakesRestoresSeedSwitchAndPattern)
{
    WorkflowPanel panel;
    // A take and a filled slot are in place beforehand, so the restore has to clear them although
    // the tree has no children.
    panel.addTake (quimber::test::makeWorkflowTake ("old", 0.5f), false);
    panel.fillSlot (1);

    panel.restoreState (throughXml (workflow ({ { "seed", "-17" }, { "seedLock", true }, { "pattern", "2222222222222222" }, { "custom", true } })));
    EXPECT_EQ (panel.seed, -17);
    EXPECT_TRUE (panel.keepChoicesToggle.getToggleState());
    EXPECT_EQ (panel.pattern, "2222222222222222");
    EXPECT_TRUE (panel.customPattern);
    EXPECT_TRUE (panel.history.empty());
    EXPECT_EQ (panel.currentTake(), nullptr);
    EXPECT_EQ (panel.slots[1], nullptr);
    EXPECT_FALSE (panel.variationButtons[1].isEnabled());

    // Defaults, and an invalid stored pattern leaves the previous one in place.
    panel.restoreState (workflow ({ { "pattern", "12" }, { "custom", false } }));
    EXPECT_EQ (panel.pattern, "2222222222222222");
    // The stored flag is false, but it goes with the refused pattern and is not applied either.
    EXPECT_TRUE (panel.customPattern);
    EXPECT_FALSE (panel.keepChoicesToggle.getToggleState());

    panel.restoreState (workflow ({}));
    // A missing pattern is treated differently from an invalid one: it brings back the default and
    // clears the custom mark.
    EXPECT_EQ (panel.pattern, "1020102010201020");
    EXPECT_FALSE (panel.customPattern);
}

TEST (WorkflowStateTest, UnreadableChildrenAreSkipped)
{
    auto tree = workflow ({ { "seed", "1" } });
    tree.appendChild (takeChild (-1, "current", 0.5f), nullptr);
    tree.appendChild (takeChild (juce::var(), "no slot", 0.5f), nullptr);
    tree.appendChild (takeChild (4, "slot 4", 0.5f), nullptr);
    tree.appendChild (takeChild (-2, "slot -2", 0.5f), nullptr);
    // As a plain integer this text would read as 0. Slot 0 staying empty shows that it is refused,
    // as is the child of another type below, whose slot is a usable 0.
    tree.appendChild (takeChild ("abc", "slot text", 0.5f), nullptr);
    tree.appendChild (takeChild (1, "v2", 0.4f), nullptr);
    auto noAudio = takeChild (2, "no audio", 0.5f);
    noAudio.removeProperty ("wav", nullptr);
    tree.appendChild (noAudio, nullptr);
    auto damaged = takeChild (3, "bad pattern", 0.5f);
    // One bad field drops the whole take; it is not repaired with a default pattern.
    damaged.setProperty ("pattern", "123", nullptr);
    tree.appendChild (damaged, nullptr);
    tree.appendChild (juce::ValueTree ("Other", { { "slot", 0 } }), nullptr);
    tree.appendChild (takeChild (-1, "later current", 0.3f), nullptr);

    WorkflowPanel panel;
    panel.restoreState (throughXml (tree));

    ASSERT_EQ (panel.history.size(), 1u);
    // Two children claim slot -1, and the last one wins.
    EXPECT_EQ (panel.currentTake()->styleName, "later current");
    EXPECT_EQ (panel.slots[0], nullptr);
    ASSERT_NE (panel.slots[1], nullptr);
    EXPECT_EQ (panel.slots[1]->styleName, "v2");
    EXPECT_EQ (panel.slots[2], nullptr);
    EXPECT_EQ (panel.slots[3], nullptr);
}

TEST (WorkflowStateTest, AnotherElementChangesNothing)
{
    WorkflowPanel panel;
    panel.addTake (quimber::test::makeWorkflowTake ("kept", 0.5f), false);
    panel.seed = 9;
    const auto counter = panel.takeCounter;

    auto other = workflow ({ { "seed", "1" } });
    panel.restoreState (juce::ValueTree ("Workflow", { { "seed", "1" } }));
    panel.restoreState (juce::ValueTree());

    EXPECT_EQ (panel.seed, 9);
    EXPECT_EQ (panel.history.size(), 1u);
    // The counter is compared too, because an ignored tree must not look like a change.
    EXPECT_EQ (panel.takeCounter, counter);
}
