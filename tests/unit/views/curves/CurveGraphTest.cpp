/*
 * Feeds a curve graph synthetic mouse, key, menu and dialog input and compares the curve, the
 * selection and a log of edit notifications with the expected ones. at() turns a curve position
 * into a screen point, and press, dragTo and release play a gesture from such points. A gesture
 * logs "begin", any "changed" entries, then "end" or "cancelled". takeLog() returns the entries
 * and empties the log, so a bare call drops what earlier steps logged. Menu results and typed
 * values carry an edit context and must change nothing once it is stale.
 */
#include "tests/unit/views/curves/CurveEditorFixture.h"

#include "views/curves/CurvePointDialog.h"
#include "tests/unit/common/DesktopTestSupport.h"

using namespace quimber;

namespace
{
const juce::KeyPress escapeKey { juce::KeyPress::escapeKey };
const juce::KeyPress deleteKey { juce::KeyPress::deleteKey };
} // namespace

using CurveGraph = CurveEditorFixture;

TEST_F (CurveGraph, DraggingAPointSnapsAndMakesOneGesture)
{
    setActivePoints ({ { 0.0, 1.0 }, { 0.5, 1.0 }, { 1.0, 1.0 } });

    press (at (0.5, 1.0));
    EXPECT_TRUE (graph().isDragging());
    EXPECT_EQ (graph().getSelectedPoint(), 1);

    dragTo (at (0.33, 1.5));
    // 0.33 of 16 steps is 5.28, which rounds to step 5, so x becomes 0.3125.
    EXPECT_DOUBLE_EQ (active().points[1].x, 5.0 / 16.0); // snap 16 over 4 beats
    EXPECT_NEAR (active().points[1].y, 1.5, 1e-5);

    dragTo (at (0.33, 1.5), juce::ModifierKeys::altModifier); // Alt: free
    // The same mouse position gives another x once Alt is down, so the modifier is read from the
    // drag event and not kept from the press.
    EXPECT_NEAR (active().points[1].x, 0.33, 1e-5);

    release (at (0.33, 1.5));
    EXPECT_FALSE (graph().isDragging());
    // The release adds no third "changed": the drags have already written the final position, and
    // one "begin"/"end" pair encloses both.
    EXPECT_EQ (takeLog(), (Log { "begin", "changed", "changed", "end" }));
}

TEST_F (CurveGraph, PullingTheLineInsertsOnlyFromTwoPixels)
{
    const auto start = at (0.3, 1.0);
    press (start);
    EXPECT_TRUE (graph().isDragging());

    dragTo (start + juce::Point<float> (1.0f, 0.0f));
    EXPECT_EQ (active().points.size(), 2u);

    // Two pixels from the press is exactly the threshold. The new point takes its x from the press
    // (0.3 * 16 = 4.8, so step 5) and its value from the mouse.
    dragTo (start + juce::Point<float> (0.0f, -2.0f));
    ASSERT_EQ (active().points.size(), 3u);
    EXPECT_EQ (graph().getSelectedPoint(), 1);
    EXPECT_DOUBLE_EQ (active().points[1].x, 5.0 / 16.0); // the snapped press position
    EXPECT_NEAR (active().points[1].y, 1.0 + 2.0 / plot().area.getHeight() * 2.0, 1e-5);
    release (start);
    EXPECT_EQ (takeLog(), (Log { "begin", "changed", "end" }));

    // A full curve refuses the new point: the pull changes nothing.
    std::vector<CurvePoint> full;
    for (int i = 0; i < Curve::maxLivePoints; ++i)
        full.push_back ({ i / 128.0, 1.0 });
    setActivePoints (full);
    const auto before = active();
    // Half a spacing sideways from points 38 and 39 and 9.5 px above the line, the spot is within
    // the line's 10 px reach but too far from either point to select it. Otherwise the press would
    // drag an existing point instead of trying to insert one.
    const auto onLine = at (38.5 / 128.0, 1.0) + juce::Point<float> (0.0f, -9.5f); // between two points
    press (onLine);
    ASSERT_TRUE (graph().isDragging());
    EXPECT_EQ (graph().getSelectedPoint(), -1);
    dragTo (onLine + juce::Point<float> (0.0f, -20.0f));
    EXPECT_EQ (active(), before);
    release (onLine);
    EXPECT_EQ (takeLog(), (Log { "begin", "end" }));
}

TEST_F (CurveGraph, ShiftMovesAFifteenthOfTheMouseUnsnapped)
{
    setActivePoints ({ { 0.0, 1.0 }, { 0.5, 1.0 }, { 1.0, 1.0 } });
    const auto start = at (0.5, 1.0);
    press (start);
    // Shift scales the travel since the press by 0.15: 100 px to the right count as 15 px and 40
    // px up as 6 px. Snapping x would swallow such small steps.
    dragTo (start + juce::Point<float> (100.0f, -40.0f), juce::ModifierKeys::shiftModifier);

    const auto area = plot().area;
    EXPECT_NEAR (active().points[1].x, 0.5 + 0.15 * 100.0 / area.getWidth(), 1e-6);
    EXPECT_NEAR (active().points[1].y, 1.0 + 0.15 * 40.0 / area.getHeight() * 2.0, 1e-6);
}

TEST_F (CurveGraph, WhatAPressBegins)
{
    // Pointer: 11 px above a flat line and far from every point begins nothing.
    const auto away = at (0.3, 1.0) + juce::Point<float> (0.0f, -11.0f);
    press (away);
    EXPECT_FALSE (graph().isDragging());

    // Draw: any press inside the plot begins a stroke.
    child<juce::TextButton> ("curve-draw").onClick();
    press (away);
    EXPECT_TRUE (graph().isDragging());
    release (away);

    // Outside the plot grown by 8 px, or without a take, nothing happens at all.
    press ({ 5.0f, 100.0f });
    EXPECT_FALSE (graph().isDragging());
    editor->setTakeState (false, 4.0);
    // The draw tool is still active and this spot started a stroke above, so it is the missing
    // take that stops the press.
    press (away);
    EXPECT_FALSE (graph().isDragging());
    // The log covers the whole test: of four presses, one began a gesture. Its "changed" comes
    // from the press itself, since no drag followed.
    EXPECT_EQ (takeLog(), (Log { "begin", "changed", "end" }));
}

TEST_F (CurveGraph, CancelRestoresTheCurveAsItWasAtThePress)
{
    // The middle point lies off the snap grid (0.4 * 16 = 6.4), so a restore that went through
    // snapping would not compare equal.
    const std::vector<CurvePoint> original { { 0.0, 0.7 }, { 0.4, 1.3 }, { 1.0, 1.0 } };

    // Escape during a point drag.
    setActivePoints (original);
    press (at (0.4, 1.3));
    dragTo (at (0.8, 0.2));
    dragTo (at (0.1, 1.9));
    EXPECT_TRUE (graph().keyPressed (escapeKey));
    EXPECT_EQ (active().points, original);
    EXPECT_EQ (graph().getSelectedPoint(), -1);
    // The button is still down after Escape, so a release follows. It must not add an "end" behind
    // "cancelled".
    release (at (0.1, 1.9));
    EXPECT_EQ (takeLog(), (Log { "begin", "changed", "changed", "cancelled" }));
    EXPECT_FALSE (graph().keyPressed (escapeKey)); // nothing left to cancel

    // A tab switch during a freehand stroke.
    child<juce::TextButton> ("curve-draw").onClick();
    press (at (0.0, 0.0));
    dragTo (at (1.0, 2.0));
    EXPECT_NE (active().points, original);
    child<juce::TextButton> ("curve-tab-2").onClick();
    EXPECT_EQ (curves.curves[0].points, original);
    EXPECT_EQ (takeLog(), (Log { "begin", "changed", "changed", "cancelled" }));

    // The owner's own cancel (before it captures state) with the timing curve.
    child<juce::TextButton> ("curve-tab-1").onClick();
    child<juce::TextButton> ("curve-pointer").onClick();
    const auto timing = active().points;
    press (at (0.0, 0.0));
    dragTo (at (0.0, -0.9));
    graph().cancelDrag();
    EXPECT_EQ (active().points, timing);
    EXPECT_EQ (takeLog(), (Log { "begin", "changed", "cancelled" }));
}

TEST_F (CurveGraph, DoubleClickByTarget)
{
    struct Case
    {
        const char* what;
        int tab;
        CurvePoint target;
        std::vector<CurvePoint> after;
        int selected;
    };
    const std::vector<CurvePoint> accent { { 0.0, 0.3 }, { 0.5, 1.5 }, { 1.0, 0.4 } };
    const std::vector<CurvePoint> timing { { 0.0, 0.3 }, { 0.5, 0.5 }, { 1.0, -0.4 } };
    // End points go to the neutral value, 1 for accent and 0 for timing, instead of being removed.
    // In the last row the click at 0.803 snaps to step 13 of 16, x = 0.8125. The line from (0.5,
    // 1.5) to (1.0, 0.4) falls by 2.2 per unit, so it is at 1.5 - 2.2 * 0.3125 = 0.8125 there; the
    // clicked height 2.0 is not used.
    const Case cases[] = {
        { "first point goes neutral", 0, { 0.0, 0.3 }, { { 0.0, 1.0 }, { 0.5, 1.5 }, { 1.0, 0.4 } }, -1 },
        { "last point goes neutral", 0, { 1.0, 0.4 }, { { 0.0, 0.3 }, { 0.5, 1.5 }, { 1.0, 1.0 } }, -1 },
        { "timing end point goes to 0", 1, { 1.0, -0.4 }, { { 0.0, 0.3 }, { 0.5, 0.5 }, { 1.0, 0.0 } }, -1 },
        { "inner point is removed", 0, { 0.5, 1.5 }, { { 0.0, 0.3 }, { 1.0, 0.4 } }, -1 },
        { "empty spot gets a snapped point on the line", 0, { 0.8, 2.0 }, { { 0.0, 0.3 }, { 0.5, 1.5 }, { 0.8125, 0.8125 }, { 1.0, 0.4 } }, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        child<juce::TextButton> ("curve-tab-" + juce::String (c.tab)).onClick();
        setActivePoints (c.tab == 1 ? timing : accent);
        takeLog();

        doubleClick (at (c.target.x + 0.003, c.target.y)); // a little off the point, within its radius
        ASSERT_EQ (active().points.size(), c.after.size());
        for (size_t i = 0; i < c.after.size(); ++i)
        {
            EXPECT_DOUBLE_EQ (active().points[i].x, c.after[i].x);
            EXPECT_NEAR (active().points[i].y, c.after[i].y, 1e-9);
        }
        // An inserted point becomes the selected one. A reset or removal clears the selection, so
        // a following Delete key cannot hit a neighbour that moved into the old index.
        EXPECT_EQ (graph().getSelectedPoint(), c.selected);
        EXPECT_EQ (takeLog(), (Log { "begin", "changed", "end" }));
    }

    // The draw tool ignores double-clicks.
    child<juce::TextButton> ("curve-draw").onClick();
    const auto before = active();
    doubleClick (at (0.25, 0.0));
    EXPECT_EQ (active(), before);
    EXPECT_TRUE (takeLog().empty());
}

TEST_F (CurveGraph, DeleteRemovesTheSelectedInnerPointOnly)
{
    setActivePoints ({ { 0.0, 1.0 }, { 0.5, 1.5 }, { 1.0, 1.0 } });
    EXPECT_FALSE (graph().keyPressed (deleteKey)); // nothing selected

    press (at (0.5, 1.5));
    release (at (0.5, 1.5));
    // Delete with Shift is not the plain key, so the graph passes it on even though an inner point
    // is selected.
    EXPECT_FALSE (graph().keyPressed (juce::KeyPress (juce::KeyPress::deleteKey, juce::ModifierKeys::shiftModifier, 0)));
    takeLog();
    EXPECT_TRUE (graph().keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_EQ (active().points.size(), 2u);
    EXPECT_EQ (graph().getSelectedPoint(), -1);
    EXPECT_EQ (takeLog(), (Log { "begin", "changed", "end" }));

    press (at (0.0, 1.0));
    release (at (0.0, 1.0));
    // The curve keeps its points at x = 0 and x = 1 even when one is selected. Returning true
    // still stops the key from travelling on to a parent component.
    EXPECT_TRUE (graph().keyPressed (deleteKey)); // consumed, but the end point stays
    EXPECT_EQ (active().points.size(), 2u);
}

TEST_F (CurveGraph, FreehandStrokeLandsOnTheGrid)
{
    child<juce::TextButton> ("curve-draw").onClick();
    press (at (0.0, 0.0));
    dragTo (at (1.0, 2.0));
    release (at (1.0, 2.0));

    ASSERT_EQ (active().points.size(), 17u); // snap 16: a point on every second of 32 cells
    EXPECT_NEAR (active().points.front().y, 0.0, 1e-5);
    EXPECT_NEAR (active().points.back().y, 2.0, 1e-5);
    // Point 8 sits on cell 16, halfway along. The mouse was sampled at the two corners alone, so
    // 1.0 here shows that the stroke fills the cells between samples along a straight line.
    EXPECT_NEAR (active().points[8].y, 1.0, 1e-5);
    EXPECT_EQ (takeLog(), (Log { "begin", "changed", "changed", "end" }));
}

TEST_F (CurveGraph, HoverTextFollowsThePointOrTheMouse)
{
    setActivePoints ({ { 0.0, 1.0 }, { 0.5, 1.5 }, { 1.0, 1.0 } });
    graph().mouseMove (event (at (0.5, 1.5) + juce::Point<float> (3.0f, 0.0f), {}));
    EXPECT_EQ (graph().getHoveredPoint(), 1);
    // Beats count from 1: 0.5 of 4 beats is 2 beats in, shown as beat 3.00. The mouse is 3 px to
    // the side, yet the text gives the point's own position.
    EXPECT_EQ (editor->getInfoText(), "Bar 1 / Beat 3.00    150 %");

    editor->setUpdating (true);
    graph().mouseMove (event (at (1.0, 1.0), {}));
    EXPECT_EQ (editor->getInfoText(), "End    100 %    Updating");

    graph().mouseExit (event ({}, {}));
    EXPECT_EQ (graph().getHoveredPoint(), -1);
    EXPECT_EQ (editor->getInfoText(), "Updating live audio");

    // While a drag runs, the live-audio state does not overwrite the hover text.
    editor->setUpdating (false);
    press (at (0.5, 1.5));
    dragTo (at (0.75, 0.5));
    const auto during = editor->getInfoText();
    EXPECT_EQ (during, "Bar 1 / Beat 4.00    50 %");
    editor->setUpdating (true);
    EXPECT_EQ (editor->getInfoText(), during);
}

TEST_F (CurveGraph, PointMenuResultsApplyOnlyWhileTheirContextHolds)
{
    const std::vector<CurvePoint> three { { 0.0, 1.0 }, { 0.5, 1.5 }, { 1.0, 1.0 } };
    struct Case
    {
        const char* what;
        int result;
        size_t points;
        int shape;
    };
    // Results 1 to 6 are the menu's item ids, and 0 is a dismissed menu. Id 2 opens a window and
    // is left to the dialog test; id 3 would set the shape to the 0 it already has.
    const Case cases[] = {
        { "dismissed", 0, 3, 0 },
        { "delete", 1, 2, 0 },
        { "smooth", 4, 3, 1 },
        { "step", 5, 3, 2 },
        { "reset", 6, 2, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setActivePoints (three);
        active().shape = 0;
        takeLog();
        graph().handlePointMenuResult (c.result, graph().makeEditContext (1));
        EXPECT_EQ (active().points.size(), c.points);
        EXPECT_EQ (active().shape, c.shape);
        EXPECT_EQ (takeLog(), (c.result == 0 ? Log {} : Log { "begin", "changed", "end" }));
    }

    // Stale: a new take arrived, the tab was switched, or editing is no longer allowed.
    setActivePoints (three);
    takeLog();
    auto context = graph().makeEditContext (1);
    // The take is again 4 beats long, but its arrival alone makes the context stale.
    editor->setTakeState (true, 4.0);
    graph().handlePointMenuResult (1, context);
    EXPECT_EQ (active().points.size(), 3u);

    context = graph().makeEditContext (1);
    child<juce::TextButton> ("curve-tab-2").onClick();
    // The result must neither reach the curve it was meant for nor land on the curve of the tab
    // now open, so both shapes are checked.
    graph().handlePointMenuResult (4, context);
    EXPECT_EQ (curves.curves[0].shape, 0);
    EXPECT_EQ (curves.curves[2].shape, 0);
    child<juce::TextButton> ("curve-tab-0").onClick();

    editor->setTakeState (false, 4.0);
    // This context is fresh, so it is the missing take that blocks the edit.
    graph().handlePointMenuResult (1, graph().makeEditContext (1));
    EXPECT_EQ (active().points.size(), 3u);
    EXPECT_TRUE (takeLog().empty());
}

TEST_F (CurveGraph, ExactValueEntries)
{
    child<juce::TextButton> ("curve-tab-1").onClick();
    // With unequal sides, a value scaled by the wrong end would not match.
    editor->setTimingRange (-0.8, 0.6);
    setActivePoints ({ { 0.0, 0.0 }, { 0.5, 0.5 }, { 1.0, 0.0 } });
    takeLog();

    EXPECT_TRUE (graph().applyPointEntry (graph().makeEditContext (1), "25%", "-0.4 ms"));
    EXPECT_DOUBLE_EQ (active().points[1].x, 0.25);
    EXPECT_DOUBLE_EQ (active().points[1].y, -0.5); // -0.4 ms of a -0.8 ms side
    EXPECT_EQ (takeLog(), (Log { "begin", "changed", "end" }));

    // Units may be left out. 0.3 ms on the positive side is 0.3 / 0.6 = 0.5.
    EXPECT_TRUE (graph().applyPointEntry (graph().makeEditContext (1), "40", "0.3"));
    EXPECT_DOUBLE_EQ (active().points[1].y, 0.5); // the other side scales by its own end
    takeLog();

    const auto before = active();
    EXPECT_FALSE (graph().applyPointEntry (graph().makeEditContext (1), "abc", "0.1"));
    // One unreadable field rejects the whole entry, so a valid x is not applied without its y.
    EXPECT_FALSE (graph().applyPointEntry (graph().makeEditContext (1), "30", ""));
    EXPECT_FALSE (graph().applyPointEntry (graph().makeEditContext (7), "30", "0.1")); // no such point
    const auto stale = graph().makeEditContext (1);
    editor->setTakeState (true, 4.0);
    EXPECT_FALSE (graph().applyPointEntry (stale, "30", "0.1"));
    EXPECT_EQ (active(), before);
    EXPECT_TRUE (takeLog().empty());
}

TEST_F (CurveGraph, ExactValueDialogAppliesOnApplyAndNeverOutlivesTheEditor)
{
    if (! prepareDesktopForTests())
        GTEST_SKIP() << "the dialog is a desktop window: run under xvfb-run";

    setActivePoints ({ { 0.0, 1.0 }, { 0.5, 1.5 }, { 1.0, 1.0 } });
    takeLog();

    // Opened from the menu: the fields hold the point as shown.
    graph().handlePointMenuResult (2, graph().makeEditContext (1));
    auto* dialog = editor->getPointDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Curve point");
    EXPECT_EQ (dialog->getTextEditorContents ("x"), "50.000");
    EXPECT_EQ (dialog->getTextEditorContents ("y"), "150.000");
    EXPECT_TRUE (dialog->isCurrentlyModal());

    // Apply: the texts are read, the point moves, the window goes.
    dialog->getTextEditor ("x")->setText ("25 %");
    dialog->getTextEditor ("y")->setText ("80");
    dialog->exitModalState (1);
    // exitModalState() does not run the result callback itself; that happens once the message loop
    // delivers it.
    deliverPostedMessages();
    EXPECT_EQ (editor->getPointDialog(), nullptr);
    EXPECT_DOUBLE_EQ (active().points[1].x, 0.25);
    EXPECT_DOUBLE_EQ (active().points[1].y, 0.8);
    EXPECT_EQ (takeLog(), (Log { "begin", "changed", "end" }));

    // Cancel: nothing changes.
    showCurvePointDialog (graph(), 1);
    ASSERT_NE (editor->getPointDialog(), nullptr);
    editor->getPointDialog()->getTextEditor ("x")->setText ("60");
    editor->getPointDialog()->exitModalState (0);
    deliverPostedMessages();
    EXPECT_EQ (editor->getPointDialog(), nullptr);
    EXPECT_DOUBLE_EQ (active().points[1].x, 0.25);

    // The editor closes while the dialog is open with a valid entry: the window goes with it
    // and its late result applies nothing.
    showCurvePointDialog (graph(), 1);
    juce::Component::SafePointer<juce::AlertWindow> open (editor->getPointDialog());
    ASSERT_NE (open, nullptr);
    open->getTextEditor ("x")->setText ("60");
    editor.reset();
    // No message has been delivered since the reset, so it is the editor's destruction that
    // removes the window.
    EXPECT_EQ (open, nullptr);
    deliverPostedMessages();
    EXPECT_DOUBLE_EQ (curves.curves[0].points[1].x, 0.25);
    EXPECT_TRUE (takeLog().empty());
    // A modal entry left behind would go on blocking input to other components.
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST_F (CurveGraph, RightPressOpensThePointMenuAndALateResultIsHarmless)
{
    if (! prepareDesktopForTests())
        GTEST_SKIP() << "the menu is a desktop window: run under xvfb-run";

    setActivePoints ({ { 0.0, 1.0 }, { 0.5, 1.5 }, { 1.0, 1.0 } });
    pressedAt = at (0.5, 1.5);
    graph().mouseDown (event (pressedAt, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    EXPECT_EQ (graph().getSelectedPoint(), 1);
    EXPECT_FALSE (graph().isDragging());

    // Dismissed: nothing happens.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    deliverPostedMessages();
    EXPECT_EQ (active().points.size(), 3u);

    // Open when the editor goes: the menu's result finds no graph and does nothing.
    graph().mouseDown (event (pressedAt, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    editor.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    // The menu's callback arrives after the graph is destroyed, so it has to notice that before
    // touching anything.
    deliverPostedMessages();
    EXPECT_EQ (curves.curves[0].points.size(), 3u);
    EXPECT_TRUE (takeLog().empty());
}
