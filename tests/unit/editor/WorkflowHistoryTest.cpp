/*
 * Checks the undo history of rendered takes, first as plain functions on lists and then through
 * the panel that uses it. An entry is a take and its curves at the same position in two parallel
 * lists, with an index naming the current one. A push drops what lies after the index, appends the
 * new entry and then trims the oldest by count and by memory. PanelDriver renders, undoes, redoes
 * and commits curves on a real panel and counts its callbacks, so a table of steps can state the
 * expected result after each.
 */
#include "editor/panels/WorkflowHistory.h"
#include "editor/panels/WorkflowPanel.h"

#include "tests/unit/common/WorkflowTestTakes.h"

#include <gtest/gtest.h>

using quimber::RenderedTake;
using quimber::test::makeTakeOfSize;

namespace
{
using TakeList = std::vector<std::shared_ptr<RenderedTake>>;

// Holds the state that pushHistoryEntry works on. The two lists must stay equally long, since one
// index addresses both, and push checks this after each call.
struct History
{
    TakeList takes;
    std::vector<juce::ValueTree> curves;
    // -1 means there is no current entry; a push then starts the history afresh.
    int index = -1;

    void push (std::shared_ptr<RenderedTake> take, juce::ValueTree entryCurves = {})
    {
        quimber::pushHistoryEntry (takes, curves, index, std::move (take), std::move (entryCurves));
        ASSERT_EQ (takes.size(), curves.size());
    }
};

constexpr std::uint64_t MiB = 1024 * 1024;
} // namespace

TEST (WorkflowHistoryTest, MemoryOfATakeCountsWavSlicesAndEventAudio)
{
    RenderedTake take;
    EXPECT_EQ (quimber::takeMemoryBytes (take), 0u);

    take.wav.setSize (1000);
    // Five slices over two lists count 80 bytes each and 150 samples 4 bytes each: 1000 + 400 +
    // 600 = 2000.
    take.slices[0].resize (3);
    take.slices[1].resize (2);
    take.arrangement.events.resize (2);
    take.arrangement.events[0].audio.resize (100);
    take.arrangement.events[1].audio.resize (50);
    EXPECT_EQ (quimber::takeMemoryBytes (take), 1000u + 5u * 80u + 150u * 4u);
}

TEST (WorkflowHistoryTest, TrimsByCountButNeverBelowTwoEntries)
{
    History h;

    // At 1000 bytes a take the memory limit is far off, so the limit of 12 entries is what trims
    // here.
    for (int i = 0; i < 13; ++i)
        h.push (makeTakeOfSize (1000));

    EXPECT_EQ (h.takes.size(), 12u);
    EXPECT_EQ (h.index, 11);

    // The first of the 13 is the one that went.
    const auto second = h.takes.front();
    // The copied pointer keeps the dropped take alive, so no new take can get its address and be
    // mistaken for it.
    h.push (makeTakeOfSize (1000));
    EXPECT_EQ (h.takes.size(), 12u);
    EXPECT_NE (h.takes.front(), second);
}

TEST (WorkflowHistoryTest, TrimsByMemory)
{
    struct Case
    {
        const char* what;
        std::vector<std::uint64_t> sizes;
        std::size_t expectedEntries;
    };

    // The limit is 64 MiB = 67108864 bytes. Three takes of 30000000 exceed it and two do not, so
    // one goes. In the last case the fifth push brings the sum to 70 MiB + 3 bytes; dropping the
    // first byte is not enough, dropping the 60 MiB take is, and three entries remain. Two takes
    // of 100 MiB stay although they are over the limit.
    const Case cases[] = {
        { "three 30 MB takes exceed 64 MiB: the oldest goes", { 30000000, 30000000, 30000000 }, 2 },
        { "two entries are never trimmed", { 100 * MiB, 100 * MiB }, 2 },
        { "a single 100 MB take stays", { 100 * MiB }, 1 },
        { "exactly 64 MiB is within the limit", { 32 * MiB, 16 * MiB, 16 * MiB }, 3 },
        { "one byte more is not", { 32 * MiB, 16 * MiB, 16 * MiB + 1 }, 2 },
        { "trimming goes on until the rest fits", { 1, 60 * MiB, 1, 1, 10 * MiB }, 3 },
    };

    for (const auto& c : cases)
    {
        History h;
        std::shared_ptr<RenderedTake> last;

        for (auto size : c.sizes)
            h.push (last = makeTakeOfSize (size));

        EXPECT_EQ (h.takes.size(), c.expectedEntries) << c.what;
        // Trimming works from the front, so the newest take survives whatever its size, and the
        // index must still name it.
        EXPECT_EQ (h.takes.back(), last) << c.what;
        EXPECT_EQ (h.index, (int) h.takes.size() - 1) << c.what;
    }
}

TEST (WorkflowHistoryTest, ATakeHeldTwiceCountsOnce)
{
    History h;
    auto a = makeTakeOfSize (30000000);
    h.push (a);
    h.push (a, juce::ValueTree ("LiveCurves")); // a committed curve edit: same take, new curves
    // Counted per entry the sum would be 90000000, over the limit, and the oldest entry would go.
    // Counted per take it is 60000000, and all three stay.
    h.push (makeTakeOfSize (30000000));

    EXPECT_EQ (quimber::historyMemoryBytes (h.takes), 60000000u);
    ASSERT_EQ (h.takes.size(), 3u);
    EXPECT_TRUE (h.curves[1].hasType ("LiveCurves"));
    EXPECT_FALSE (h.curves[0].isValid());
}

TEST (WorkflowHistoryTest, PushDropsTheRedoBranchAndRefusesNull)
{
    History h;
    auto a = makeTakeOfSize (1), b = makeTakeOfSize (2), c = makeTakeOfSize (3), d = makeTakeOfSize (4);
    h.push (a);
    h.push (b);
    h.push (c);
    // Stands in for two undos: b and c are now ahead of the current entry, and the next push must
    // drop them.
    h.index = 0;
    h.push (d);
    EXPECT_EQ (h.takes, (TakeList { a, d }));
    EXPECT_EQ (h.index, 1);

    // A null take is refused before anything changes, so the lists and the index stay as they
    // were.
    h.push (nullptr);
    EXPECT_EQ (h.takes, (TakeList { a, d }));
    EXPECT_EQ (h.index, 1);

    // With no current entry everything is the redo branch.
    h.index = -1;
    h.push (b);
    EXPECT_EQ (h.takes, (TakeList { b }));
    EXPECT_EQ (h.index, 0);
}

namespace
{
// Drives the panel as the window does: renders, undo, redo, committed curve edits.
struct PanelDriver
{
    quimber::WorkflowPanel panel;
    int takesRestored = 0;
    int curvesRestored = 0;
    juce::String lastCurves;
    int renders = 0;

    PanelDriver()
    {
        // The callback must come after the panel has moved to the restored entry, since the take
        // is compared with currentTake(). It captures this, so a PanelDriver must stay where it
        // was built.
        panel.onTakeRestored = [this] (std::shared_ptr<RenderedTake> take)
        {
            ++takesRestored;
            EXPECT_EQ (take, panel.currentTake());
        };
        panel.onCurvesRestored = [this] (juce::ValueTree curves)
        {
            ++curvesRestored;
            lastCurves = curves["name"].toString();
            // ValueTree compares by identity, not content, so a copy with equal properties is
            // still unequal to the entry. Handing out the entry itself would let later edits
            // change the history.
            EXPECT_NE (curves, panel.historyCurves[(std::size_t) panel.historyIndex]) << "a copy, not the entry";
        };
    }

    void render()
    {
        // Counting first names the takes t1, t2 and so on. The number goes on after an undo, so a
        // dropped take's name is not used again.
        ++renders;
        panel.addTake (quimber::test::makeWorkflowTake ("t" + juce::String (renders), 0.1f * (float) renders), false);
    }

    // The window's commit of a curve gesture: the entry keeps the state before, a new entry the state after.
    void commitCurves (const juce::String& before, const juce::String& after)
    {
        // This must come before the push, which moves historyIndex to the new entry; afterwards it
        // would overwrite the state after the gesture instead.
        panel.historyCurves[(std::size_t) panel.historyIndex] = juce::ValueTree ("LiveCurves", { { "name", before } });
        panel.pushHistory (panel.currentTake(), juce::ValueTree ("LiveCurves", { { "name", after } }));
        ++panel.takeCounter;
        panel.refresh();
    }

    juce::String current() const
    {
        auto take = panel.currentTake();
        return take == nullptr ? "-" : take->styleName;
    }
};
} // namespace

TEST (WorkflowHistoryTest, UndoRedoSequences)
{
    // The fields after op are what is expected once the step is done. The two restore counts and
    // the curves run on from row to row and are not reset.
    struct Step
    {
        char op; // r render, u undo, d redo, c curve commit
        std::size_t size;
        int index;
        const char* current;
        bool undo, redo;
        int takesRestored, curvesRestored;
        const char* curves;
    };

    // The commit leaves t4 in entries 2 and 3, so undo and redo between them raise just the curves
    // count. Undoing from entry 2 to 1 changes the take, so the takes count goes from 3 to 4. The
    // last render starts at index 1, drops both t4 entries and leaves t1, t2 and t5.
    const Step steps[] = {
        { 'u', 0, -1, "-", false, false, 0, 0, "" },
        { 'r', 1, 0, "t1", false, false, 0, 0, "" },
        { 'r', 2, 1, "t2", true, false, 0, 0, "" },
        { 'r', 3, 2, "t3", true, false, 0, 0, "" },
        { 'u', 3, 1, "t2", true, true, 1, 0, "" },
        { 'u', 3, 0, "t1", false, true, 2, 0, "" },
        { 'u', 3, 0, "t1", false, true, 2, 0, "" },  // beyond the start: nothing
        { 'd', 3, 1, "t2", true, true, 3, 0, "" },
        { 'r', 3, 2, "t4", true, false, 3, 0, "" },  // t3 was the redo branch
        { 'd', 3, 2, "t4", true, false, 3, 0, "" },  // beyond the end: nothing
        { 'c', 4, 3, "t4", true, false, 3, 0, "" },
        { 'u', 4, 2, "t4", true, true, 3, 1, "before" }, // same take: only the curves come back
        { 'd', 4, 3, "t4", true, false, 3, 2, "after" },
        { 'u', 4, 2, "t4", true, true, 3, 3, "before" },
        { 'u', 4, 1, "t2", true, true, 4, 3, "before" }, // an entry without curves reports none
        { 'r', 3, 2, "t5", true, false, 4, 3, "before" },
    };

    PanelDriver d;
    int row = 0;

    for (const auto& s : steps)
    {
        const auto counterBefore = d.panel.takeCounter;
        const auto indexBefore = d.panel.historyIndex;

        switch (s.op)
        {
            case 'r': d.render(); break;
            // onClick is called directly, so it runs even when the button is disabled. That is how
            // the rows beyond the start and the end test the panel's own bounds.
            case 'u': d.panel.undoButton.onClick(); break;
            case 'd': d.panel.redoButton.onClick(); break;
            case 'c': d.commitCurves ("before", "after"); break;
            default: FAIL();
        }

        SCOPED_TRACE ("row " + std::to_string (row++) + " op " + s.op);
        EXPECT_EQ (d.panel.history.size(), s.size);
        EXPECT_EQ (d.panel.historyCurves.size(), s.size);
        EXPECT_EQ (d.panel.historyIndex, s.index);
        EXPECT_EQ (d.current(), s.current);
        EXPECT_EQ (d.panel.undoButton.isEnabled(), s.undo);
        EXPECT_EQ (d.panel.redoButton.isEnabled(), s.redo);
        EXPECT_EQ (d.takesRestored, s.takesRestored);
        EXPECT_EQ (d.curvesRestored, s.curvesRestored);
        EXPECT_EQ (d.lastCurves, s.curves);
        // The counter must change when a step did something and stay put when an undo or redo had
        // nowhere to go.
        EXPECT_EQ (d.panel.takeCounter != counterBefore, d.panel.historyIndex != indexBefore || s.op == 'r' || s.op == 'c');

        // Steps that did not move are left out, since they restore nothing. After a move the
        // panel's seed must be that of the take now current.
        if ((s.op == 'u' || s.op == 'd') && d.panel.historyIndex != indexBefore)
        {
            EXPECT_EQ (d.panel.detailsLabel.getText(), "Previous / next rendered take restored");
            EXPECT_EQ (d.panel.seed, (std::int32_t) d.panel.currentTake()->seed);
        }
    }
}

TEST (WorkflowHistoryTest, ThirteenRendersLeaveElevenUndoSteps)
{
    PanelDriver d;

    for (int i = 0; i < 13; ++i)
        d.render();

    EXPECT_EQ (d.panel.history.size(), 12u);
    int undos = 0;

    while (d.panel.undoButton.isEnabled())
    {
        // The 13th render pushed t1 out, so the current entry is index 11 of 12, and eleven steps
        // back end at index 0, which is t2.
        d.panel.stepHistory (-1);
        ++undos;
        // Ends the loop if undo were never disabled.
        ASSERT_LE (undos, 12);
    }

    EXPECT_EQ (undos, 11);
    EXPECT_EQ (d.current(), "t2");
    // The panel's own total must agree with the free function applied to the same list.
    EXPECT_EQ (d.panel.historyMemoryBytes(), quimber::historyMemoryBytes (d.panel.history));
}
