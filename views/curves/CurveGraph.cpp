/*
 * Turns mouse, keyboard, menu and dialog input into edits of the editor's active curve. A press on
 * a point or the line, or one with the draw tool on, opens an edit and keeps a snapshot; drags
 * then change the curve, and release or cancelDrag closes the edit. Double clicks, Delete, menu
 * choices and typed entries make a whole edit in one call. The menu and the dialog answer later,
 * so they carry an EditContext that isCurrent tests before the curve is touched.
 */
#include "views/curves/CurveEditor.h"

#include "views/curves/CurvePlot.h"
#include "views/curves/CurvePointDialog.h"
#include "views/curves/CurvePointMenu.h"

#include <algorithm>

namespace quimber
{
CurveEditor::Graph::Graph (CurveEditor& editor)
    : owner (editor)
{
}

CurveEditor::Graph::~Graph() = default;

double CurveEditor::Graph::snapX (double x, bool altDown) const noexcept
{
    return snapCurveX (x, (int) owner.curves->snap, altDown, owner.takeBeats);
}

// Puts back the curve saved at the press and ends the edit through onEditCancelled, not onEndEdit.
// With dragging cleared, the mouseUp that follows returns early. The snapshot goes into whichever
// curve is active now, so this has to run before another one becomes active.
void CurveEditor::Graph::cancelDrag()
{
    if (! dragging)
        return;

    dragging = false;
    owner.activeCurve() = snapshot;
    selectedPoint = -1;
    call (owner.onEditCancelled);
    owner.updateControls();
}

CurveEditor::Graph::EditContext CurveEditor::Graph::makeEditContext (int pointIndex) const noexcept
{
    return { owner.activeTab, owner.changeCounter, pointIndex };
}

// Compares the tab and the change counter but not pointIndex; applyPointEntry checks the index
// range itself.
bool CurveEditor::Graph::isCurrent (const EditContext& context) const noexcept
{
    return owner.hasEditableTake && context.tab == owner.activeTab && context.changeCounter == owner.changeCounter;
}

void CurveEditor::Graph::mouseMove (const juce::MouseEvent& e)
{
    if (! owner.hasEditableTake)
        return;

    const auto plot = CurvePlot::forCurve (getLocalBounds().toFloat(), owner.activeCurve());
    hoveredPoint = plot.findPointAt (owner.activeCurve(), e.position);
    repaint();
    updateHover (e.position);
}

void CurveEditor::Graph::mouseExit (const juce::MouseEvent&)
{
    hoveredPoint = -1;
    owner.updateInfoText();
    repaint();
}

void CurveEditor::Graph::mouseDown (const juce::MouseEvent& e)
{
    auto& curve = owner.activeCurve();
    const auto plot = CurvePlot::forCurve (getLocalBounds().toFloat(), curve);
    if (! owner.hasEditableTake || ! plot.acceptsPress (e.position))
        return;

    // keyPressed needs the focus to receive Delete and Escape.
    grabKeyboardFocus();
    // A press away from the points gives -1, which clears the selection.
    selectedPoint = plot.findPointAt (curve, e.position);
    repaint();

    // Tested before the left button because a Ctrl-click on macOS counts as both.
    if (e.mods.isPopupMenu())
    {
        showPointMenu();
        return;
    }

    // The second press of a double click starts no drag; mouseDoubleClick makes that edit.
    if (! e.mods.isLeftButtonDown() || e.getNumberOfClicks() > 1)
        return;

    const auto p = plot.toCurve (e.position);
    const bool pointHit = selectedPoint >= 0;
    const bool lineHit = ! pointHit && plot.hitsLine (curve, e.position);
    pullingLine = lineHit;

    if (owner.drawTool || pointHit || lineHit)
    {
        call (owner.onBeginEdit);
        pressPosition = e.position;
        // A grabbed point keeps its own position here, not the mouse's, so a fine drag starts
        // without a jump.
        pressPoint = pointHit ? curve.points[(size_t) selectedPoint] : p;
        // Must be taken before drawStroke, which rebuilds the curve from it.
        snapshot = curve;
        dragging = true;

        if (owner.drawTool)
        {
            stroke.begin (owner.takeBeats);
            drawStroke (p.x, p.y, e.mods.isAltDown());
        }
    }

    updateHover (e.position);
}

void CurveEditor::Graph::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    auto& curve = owner.activeCurve();
    const auto plot = CurvePlot::forCurve (getLocalBounds().toFloat(), curve);
    const bool alt = e.mods.isAltDown();
    const bool fine = e.mods.isShiftDown();

    auto q = plot.toCurve (e.position);
    const auto pressed = plot.toCurve (pressPosition);
    // Shift scales the mouse's travel to 15 percent, counted from pressPoint. A point at x 0.50
    // pressed at 0.51 and dragged to 0.71 moves to 0.50 + 0.15 * 0.20 = 0.53.
    if (fine)
    {
        q.x = pressPoint.x + 0.15 * (q.x - pressed.x);
        q.y = pressPoint.y + 0.15 * (q.y - pressed.y);
    }

    if (owner.drawTool)
    {
        drawStroke (q.x, q.y, alt);
    }
    else
    {
        bool canMove = true;
        // Pressing the line adds no point yet: the mouse has to be 2 px away first, so a plain
        // click leaves the curve unchanged.
        if (pullingLine && selectedPoint < 0)
        {
            canMove = false;
            if (e.position.getDistanceFrom (pressPosition) >= 2.0f)
            {
                const auto x0 = snapX (pressed.x, alt);
                // The new point goes in at the curve's own value, and the move below then pulls it
                // to the mouse. On a negative index nothing moves, and the next drag event tries
                // again.
                selectedPoint = curve.insertPoint (x0, curve.valueAt (x0));
                canMove = selectedPoint >= 0;
            }
        }

        if (canMove)
        {
            // A fine drag leaves x off the grid, since snapping would swallow its small steps.
            if (! fine)
                q.x = snapX (q.x, alt);

            if (curve.movePoint (selectedPoint, q.x, q.y))
            {
                repaint();
                call (owner.onCurveChanged);
            }
        }
    }

    updateHover (e.position);
}

void CurveEditor::Graph::mouseUp (const juce::MouseEvent&)
{
    // Presses that opened no edit and drags already cancelled must not send onEndEdit.
    if (! dragging)
        return;

    dragging = false;
    owner.updateControls();
    call (owner.onEndEdit);
}

// Adds one mouse position to the stroke and rebuilds the curve from the snapshot, so passing over
// the same cells again doesn't pile up points. Only a free stroke (snap 0) is thinned out. The
// selection goes because the rebuilt points have new indices.
void CurveEditor::Graph::drawStroke (double x, double value, bool altDown)
{
    const auto snap = effectiveSnap ((int) owner.curves->snap, altDown);
    stroke.addPoint (snapX (x, altDown), value, CurveStroke::stepForSnap (snap));
    owner.activeCurve() = stroke.applyTo (snapshot, snap == 0);
    selectedPoint = -1;
    repaint();
    call (owner.onCurveChanged);
}

void CurveEditor::Graph::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto plot = CurvePlot::forCurve (getLocalBounds().toFloat(), owner.activeCurve());
    if (owner.drawTool || ! owner.hasEditableTake || ! plot.acceptsPress (e.position))
        return;

    // Closes an open drag first so that two edits don't overlap; the hit test below then sees the
    // restored curve.
    cancelDrag();
    call (owner.onBeginEdit);

    auto& curve = owner.activeCurve();
    const auto hit = plot.findPointAt (curve, e.position);
    if (hit >= 0)
    {
        // A point that removePoint refuses goes to the neutral value at its own x instead.
        if (! curve.removePoint (hit))
            curve.movePoint (hit, curve.points[(size_t) hit].x, curve.getNeutralValue());
        selectedPoint = -1;
    }
    else
    {
        const auto x = snapX (plot.toCurve (e.position).x, e.mods.isAltDown());
        selectedPoint = curve.insertPoint (x, curve.valueAt (x));
    }

    repaint();
    call (owner.onCurveChanged);
    owner.updateControls();
    call (owner.onEndEdit);
}

bool CurveEditor::Graph::keyPressed (const juce::KeyPress& key)
{
    const auto alone = ! key.getModifiers().isAnyModifierKeyDown();

    if (dragging && alone && key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        cancelDrag();
        return true;
    }

    // Returning false passes the key on to the parent components.
    if (! owner.hasEditableTake || selectedPoint < 0)
        return false;

    if (alone && (key.getKeyCode() == juce::KeyPress::deleteKey || key.getKeyCode() == juce::KeyPress::backspaceKey))
    {
        call (owner.onBeginEdit);
        owner.activeCurve().removePoint (selectedPoint);
        selectedPoint = -1;
        repaint();
        call (owner.onCurveChanged);
        owner.updateControls();
        call (owner.onEndEdit);
        return true;
    }

    return false;
}

void CurveEditor::Graph::showPointMenu()
{
    const auto& curve = owner.activeCurve();
    const auto context = makeEditContext (selectedPoint);
    auto menu = createCurvePointMenu (selectedPoint, (int) curve.points.size(), (int) curve.shape);

    // The call returns at once and the choice arrives later, when the graph may be gone;
    // SafePointer covers that case, and context keeps the point as it was at the click.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                        [safeThis = juce::Component::SafePointer<Graph> (this), context] (int result) {
                            if (safeThis != nullptr)
                                safeThis->handlePointMenuResult (result, context);
                        });
}

void CurveEditor::Graph::handlePointMenuResult (int result, EditContext context)
{
    using Action = CurvePointMenuChoice::Action;
    const auto choice = decodeCurvePointMenuResult (result);
    if (choice.action == Action::none || ! isCurrent (context))
        return;

    // Leaves before onBeginEdit because applyPointEntry opens its own edit once the typed text has
    // been read.
    if (choice.action == Action::exactValue)
    {
        showCurvePointDialog (*this, context.pointIndex);
        return;
    }

    call (owner.onBeginEdit);
    auto& curve = owner.activeCurve();
    switch (choice.action)
    {
        case Action::deletePoint:
            // The index from when the menu opened; selectedPoint may have changed since.
            curve.removePoint (context.pointIndex);
            selectedPoint = -1;
            break;
        case Action::setShape:
            curve.shape = choice.shape;
            break;
        case Action::resetCurve:
            curve.resetToDefault();
            selectedPoint = -1;
            break;
        case Action::exactValue:
        case Action::none:
            break;
    }

    repaint();
    call (owner.onCurveChanged);
    owner.updateControls();
    call (owner.onEndEdit);
}

bool CurveEditor::Graph::applyPointEntry (EditContext context, const juce::String& xText, const juce::String& yText)
{
    if (! isCurrent (context))
        return false;

    auto& curve = owner.activeCurve();
    if (context.pointIndex < 0 || context.pointIndex >= (int) curve.points.size())
        return false;

    // Both fields are parsed before onBeginEdit, so unreadable text opens no edit. Typed positions
    // aren't snapped: 37.5 goes in as x 0.375.
    double xPercent = 0.0, shown = 0.0;
    if (! parseCurveEntry (xText, xPercent) || ! parseCurveEntry (yText, shown))
        return false;

    call (owner.onBeginEdit);
    const auto moved = curve.movePoint (context.pointIndex, xPercent / 100.0,
                                        displayToCurveValue (shown, owner.isTimingTab(), owner.getTimingRange()));
    repaint();
    call (owner.onCurveChanged);
    owner.updateControls();
    call (owner.onEndEdit);
    return moved;
}

void CurveEditor::Graph::updateHover (juce::Point<float> mouse)
{
    const auto& curve = owner.activeCurve();
    const auto plot = CurvePlot::forCurve (getLocalBounds().toFloat(), curve);

    // A drag shows the selected point, which snapping or Shift can hold away from the mouse. The
    // range test falls back to the mouse position for -1 and for a hover index left from a curve
    // with more points.
    const auto shownIndex = dragging ? selectedPoint : hoveredPoint;
    const auto shown = shownIndex >= 0 && shownIndex < (int) curve.points.size() ? curve.points[(size_t) shownIndex]
                                                                                  : plot.toCurve (mouse);

    auto text = curvePositionText (shown.x, owner.takeBeats) + "    "
                + formatCurveValue (shown.y, owner.isTimingTab(), owner.getTimingRange());
    if (owner.updating)
        text << "    Updating";
    owner.infoLabel.setText (text, juce::dontSendNotification);
}
} // namespace quimber
