// Mouse, wheel and keys of the waveform display: range and marker edits, snapping, take-event
// selection and the take view's drag to the host.
#include "views/waveform/WaveformDisplay.h"

#include "views/ExternalFileDrag.h"
#include "views/waveform/WaveformHitTesting.h"
#include "views/waveform/WaveformSnapping.h"

#include <algorithm>
#include <cmath>

namespace
{
// Grabbing a marker needs 5 pixels, while erasing reaches 8 because it is done with a moving
// mouse.
constexpr double markerGrabPixels = 5.0;
constexpr double eraseReachPixels = 8.0;
constexpr float markerHandleBand = 42.0f;   // the top 13 pixels of the detail area
constexpr int rangeDragThreshold = 3;
constexpr int overviewDragThreshold = 2;
constexpr int eraseThreshold = 3;
constexpr int dragOutThreshold = 10;

bool isAlone (const juce::ModifierKeys& mods)
{
    return ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();
}
} // namespace

//==============================================================================
void WaveformDisplay::addListener (WaveformDisplayListener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void WaveformDisplay::removeListener (WaveformDisplayListener* listener)
{
    listeners.remove (listener);
}

// Undoes a range drag by restoring range and view, and drops a marker drag, which hasn't touched
// the marker list yet. When idle it changes nothing and doesn't repaint, so setters and resized
// can call it freely.
void WaveformDisplay::cancelDrag()
{
    if (rangeDragMode != 0)
    {
        rangeDragMode = 0;
        rangeStart = savedRangeStart;
        rangeEnd = savedRangeEnd;
        // setView takes a start and a width, not an end.
        setView (savedViewStart, savedViewEnd - savedViewStart);
    }

    if (dragMarkerIndex >= 0 || dragMarkerOriginal >= 0 || snappedMarkerTarget >= 0)
    {
        clearMarkerDrag();
        repaint();
    }
}

void WaveformDisplay::clearMarkerDrag()
{
    dragMarkerIndex = -1;
    dragMarkerOriginal = -1;
    snappedMarkerTarget = -1;
}

//==============================================================================
double WaveformDisplay::snapTolerance() const
{
    return waveform::snapToleranceSamples (getTotalSamples(), getWidth(), zoom);
}

std::int64_t WaveformDisplay::snapSamplePosition (std::int64_t position, double tolerance, std::int64_t min,
                                                  std::int64_t max, bool bypass, std::int64_t exclude) const
{
    // The targets only point at the marker lists, so they must not be kept beyond this call.
    const waveform::SnapTargets targets { currentSnapMode(), snapBpm, markerSampleRate, &sliceStarts, &boundaryStarts };
    waveform::SnapRequest request;
    request.position = position;
    request.tolerance = tolerance;
    request.min = min;
    request.max = max;
    request.bypass = bypass;
    request.exclude = exclude;
    return waveform::snapPosition (targets, request);
}

// A marker being moved must not land where another marker starts: two slices never share a start.
std::int64_t WaveformDisplay::snapMovingMarker (std::int64_t position, bool bypass) const
{
    const waveform::SnapTargets targets { currentSnapMode(), snapBpm, markerSampleRate, &sliceStarts, &boundaryStarts };
    waveform::SnapRequest request;
    request.position = position;
    request.tolerance = snapTolerance();
    request.min = 0;
    // The last sample is the highest start a slice can have; std::max keeps the limit at 0 when
    // there is no audio.
    request.max = std::max<std::int64_t> (getTotalSamples() - 1, 0);
    request.bypass = bypass;
    // The marker's old place doesn't count as taken, so it can be put back where it was.
    request.exclude = dragMarkerOriginal;
    request.avoidMarkers = true;
    return waveform::snapPosition (targets, request);
}

int WaveformDisplay::hitTestZone (float x, float y, bool ctrl) const
{
    waveform::ZoneQuery query;
    query.x = x;
    query.y = y;
    query.width = getWidth();
    query.height = getHeight();
    query.ctrl = ctrl;
    query.inX = xOfFraction (rangeStart);
    query.outX = xOfFraction (rangeEnd);
    // Tells the hit test that the selection fills the file; the negated form also treats NaN that
    // way.
    query.wholeRange = ! (rangeEnd - rangeStart < 1.0);
    return waveform::hitTestZone (query);
}

int WaveformDisplay::nearestMarkerIndex (double x) const
{
    // The pixel position comes from xOfSample, so grabbing follows the current zoom and scroll.
    // The result is negative when no marker is within reach.
    return waveform::findNearestMarker (sliceStarts, boundaryStarts, [this] (std::int64_t s) { return xOfSample (s); },
                                        x, markerGrabPixels);
}

// Same mapping as the paint: an event's start over the arrangement's length.
std::int64_t WaveformDisplay::findEventAt (double x) const
{
    if (arrangementLength <= 0 || events.empty())
        return 0;

    const auto length = (double) arrangementLength;
    std::vector<waveform::EventSpan> spans;
    spans.reserve (events.size());
    // The spans are worked out in pixels on each call, as zoom, scroll or width may have changed.
    // An event from 100 to 150 in a length of 400 covers the fractions 0.25 to 0.375.
    for (const auto& e : events)
        spans.push_back ({ e.id, xOfFraction ((double) e.start / length),
                           xOfFraction (((double) e.start + (double) e.length) / length) });

    return waveform::findEventAt (spans, x);
}

void WaveformDisplay::removeMarker (int index)
{
    // The index must be valid. The marker is gone from the list before listeners run, so the index
    // they receive is its former place.
    sliceStarts.erase (sliceStarts.begin() + index);
    listeners.call ([index, this] (WaveformDisplayListener& l) { l.sliceRemoved (index, sourceIndex); });
}

//==============================================================================
void WaveformDisplay::updateMouseCursor (const juce::MouseEvent& e)
{
    if (! hasSourceControls || isTakeView || isEmptySourceView())
        return;

    switch (hitTestZone (e.position.x, e.position.y, e.mods.isCtrlDown()))
    {
        case waveform::zoneInEdge:
        case waveform::zoneOutEdge:     setMouseCursor (juce::MouseCursor::LeftRightResizeCursor); break;
        case waveform::zoneInsideRange:
        case waveform::zoneOverview:    setMouseCursor (juce::MouseCursor::DraggingHandCursor); break;
        case waveform::zoneNewRange:    setMouseCursor (juce::MouseCursor::CrosshairCursor); break;
        default:                        setMouseCursor (juce::MouseCursor::NormalCursor); break;
    }
}

void WaveformDisplay::mouseMove (const juce::MouseEvent& e)
{
    if (isTakeView)
    {
        const auto id = findEventAt (e.position.x);
        // Repaints only when the pointer crosses into another event or into a gap, not on each
        // move.
        if (id != hoveredEventId)
        {
            hoveredEventId = id;
            repaint();
        }
        return;
    }

    updateMouseCursor (e);
}

void WaveformDisplay::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    if (onActivated)
        onActivated();
    // Refreshed on entry because onFileRequested can be assigned without the display being told.
    updateTooltip();
    repaint();
}

void WaveformDisplay::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void WaveformDisplay::focusGained (FocusChangeType)
{
    if (onActivated)
        onActivated();
}

void WaveformDisplay::focusLost (FocusChangeType)
{
    // Without focus, Escape could no longer reach the display, so an open drag is rolled back
    // here.
    cancelDrag();
}

//==============================================================================
bool WaveformDisplay::beginRangeDrag (const juce::MouseEvent& e)
{
    if (! hasSourceControls || isTakeView || getTotalSamples() < 1)
        return false;

    const float x = e.position.x, y = e.position.y;
    const bool ctrl = e.mods.isCtrlDown();
    const int zone = hitTestZone (x, y, ctrl);

    if (zone == waveform::zoneNone)
        return true;

    // A right or middle press on the overview is used up; elsewhere it goes on, so that a right
    // click can erase markers.
    if (! e.mods.isLeftButtonDown())
        return zone == waveform::zoneOverview;

    // A marker within reach wins over moving or drawing a range, but only in the handle band at
    // the top or with Shift. Range edges aren't in this test, so they win over a marker at the
    // same place.
    if ((zone == waveform::zoneInsideRange || zone == waveform::zoneNewRange) && ! ctrl
        && (y < markerHandleBand || e.mods.isShiftDown()) && nearestMarkerIndex (x) >= 0)
        return false;

    const auto view = getViewWindow();
    rangeDragMode = zone;
    dragStartX = x;
    savedRangeStart = rangeStart;
    savedRangeEnd = rangeEnd;
    savedViewStart = view.start;
    savedViewEnd = view.end;
    dragMoved = false;

    if (zone != waveform::zoneOverview)
    {
        dragPixelWidth = getWidth();
        return true;
    }

    const int columns = waveform::overviewColumnsFor (getWidth());
    dragPixelWidth = columns;
    // With the whole file visible there is nothing to pan, so the view isn't centred on the
    // pointer.
    if (columns <= 0 || view.width() >= 1.0)
        return true;

    const double f = (x - (float) waveform::overviewLeft) / (double) columns;
    // Three pixels of slack around the visible frame, so that a press just beside it grabs it
    // instead of making the view jump.
    const double margin = 3.0 / columns;
    if (f < view.start - margin || f > view.end + margin)
    {
        const double w = view.width();
        setView (f - w / 2.0, w);
        dragMoved = true;
        // Shifts the drag's origin to match the jump, or the next move would undo it. With 400
        // columns and a view of 0 to 0.2, a press at 0.5 moves the view to 0.4; the origin goes
        // 160 pixels left, so updateRangeDrag computes 160 / 400 = 0.4 again.
        dragStartX = x - (float) ((getViewWindow().start - savedViewStart) * columns);
    }

    return true;
}

void WaveformDisplay::updateRangeDrag (const juce::MouseEvent& e)
{
    if (dragPixelWidth <= 0)
        return;

    const float x = e.position.x;
    // The distance from the press as a fraction of the drag width, not from the previous move.
    const double b = (x - dragStartX) / (double) dragPixelWidth;
    const double moved = std::abs (dragPixelWidth * b);

    if (rangeDragMode == waveform::zoneOverview)
    {
        if (dragMoved || moved >= overviewDragThreshold)
        {
            dragMoved = true;
            setView (savedViewStart + b, savedViewEnd - savedViewStart);
        }
        return;
    }

    // Small shakes during a click don't alter the range; 3 pixels are needed to begin.
    if (! dragMoved && moved < rangeDragThreshold)
        return;
    dragMoved = true;

    const auto total = getTotalSamples();
    if (total <= 0)
        return;

    const auto t = (double) total;
    auto s = (std::int64_t) std::llround (t * savedRangeStart);
    auto e2 = (std::int64_t) std::llround (t * savedRangeEnd);
    const double viewWidth = savedViewEnd - savedViewStart;
    const bool shift = e.mods.isShiftDown();
    // Converts the distance to samples through the visible width. Moving 80 of 800 pixels with
    // half of 100000 samples in view gives 0.5 * 0.1 * 100000 = 5000 samples, or 500 with Shift.
    const auto delta = (std::int64_t) std::llround (viewWidth * b * t * (shift ? 0.1 : 1.0));
    // Shift turns snapping off as well, since a nearby target would swallow the fine steps.
    const bool bypass = e.mods.isAltDown() || shift;
    const double samplesPerPixel = viewWidth * t / dragPixelWidth;
    // Snapping reaches 7 pixels at any zoom. In the example above a pixel is 62.5 samples, so the
    // reach is 437.5 samples.
    const double tolerance = 7.0 * samplesPerPixel;

    const auto snap = [&] (std::int64_t position, std::int64_t min, std::int64_t max)
    {
        return snapSamplePosition (position, tolerance, min, max, bypass, -1);
    };

    switch (rangeDragMode)
    {
        case waveform::zoneInEdge:
            // Each edge stops one sample short of the other, so the range can't become empty or
            // turn round.
            s = snap (s + delta, 0, e2 - 1);
            break;

        case waveform::zoneOutEdge:
            e2 = snap (e2 + delta, s + 1, total);
            break;

        case waveform::zoneInsideRange:
        {
            const auto length = e2 - s;
            // Clamped as a whole before snapping, so the length survives when the range is pushed
            // against either end of the file.
            const auto shifted = std::clamp<std::int64_t> (s + delta, 0, total - length);
            s = snap (shifted, 0, total - length);
            // At either end of the file the second snap is skipped, so the range can rest there.
            // The limits of length to total keep the start within 0 to total - length after the
            // subtraction.
            if (s == shifted && shifted > 0 && shifted + length < total)
                s = snap (shifted + length, length, total) - length;   // the start found nothing: the end snaps
            e2 = s + length;
            break;
        }

        default:
        {
            // A new range is built from the press and the pointer, each mapped through the saved
            // view and snapped. Taking the smaller and larger of the two lets the user drag in
            // either direction.
            const auto a = snap (std::llround (dragStartX * samplesPerPixel + t * savedViewStart), 0, total);
            const auto c = snap (std::llround (x * samplesPerPixel + t * savedViewStart), 0, total);
            s = std::clamp<std::int64_t> (std::min (a, c), 0, total - 1);
            // If both points snap to the same sample, 500 for example, the range becomes 500 to
            // 501 instead of empty.
            e2 = std::max (std::max (a, c), s + 1);
            break;
        }
    }

    rangeStart = (double) s / t;
    rangeEnd = std::max ((double) e2 / t, rangeStart);
    repaint();
}

void WaveformDisplay::endRangeDrag()
{
    const int mode = rangeDragMode;
    // Cleared before the callback: if onRangeChanged calls setRange, its cancelDrag would
    // otherwise put the old range back.
    rangeDragMode = 0;

    // Panning the overview and drags that end where they began aren't reported as range changes.
    if (mode == waveform::zoneOverview || (rangeStart == savedRangeStart && rangeEnd == savedRangeEnd))
    {
        repaint();
        return;
    }

    // Only a newly drawn range is zoomed to; moving an edge or the whole range keeps the view the
    // user is working in.
    if (mode == waveform::zoneNewRange)
        fitSelection();

    if (onRangeChanged)
        onRangeChanged (rangeStart, rangeEnd);
    repaint();
}

//==============================================================================
void WaveformDisplay::mouseDown (const juce::MouseEvent& e)
{
    dragOutThisPress = false;
    grabKeyboardFocus();
    if (onActivated)
        onActivated();

    const bool emptyWithRequest = isEmptySourceView() && onFileRequested != nullptr;
    // The press only arms the request. The file is asked for on release, so moving off the
    // component before letting go calls it off.
    emptyClickArmed = emptyWithRequest && e.mods.isLeftButtonDown();
    if (emptyWithRequest)
        return;

    if (beginRangeDrag (e))
        return;

    // Selecting and dragging in the take view are decided later, in mouseUp and mouseDrag, because
    // a press could become either.
    if (isTakeView)
        return;

    // Marker edits need audio.
    if (! hasAudio())
    {
        clearMarkerDrag();
        return;
    }

    const int marker = nearestMarkerIndex (e.position.x);

    if (e.mods.isRightButtonDown())
    {
        // Set even when no marker was hit, so that a drag begun on empty space erases what it
        // passes over.
        rightEraseMode = true;
        if (marker >= 0)
        {
            removeMarker (marker);
            repaint();
        }
        return;
    }

    if (marker >= 0 && e.mods.isShiftDown() && e.mods.isLeftButtonDown())
    {
        clearMarkerDrag();
        removeMarker (marker);
        repaint();
        return;
    }

    if (! e.mods.isLeftButtonDown() || marker < 0)
    {
        clearMarkerDrag();
        return;
    }

    // Only the drag state is set here; the marker list stays as it is while the marker is moved.
    dragMarkerIndex = marker;
    dragMarkerOriginal = sliceStarts[(size_t) marker];
    snappedMarkerTarget = -1;
}

void WaveformDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (rangeDragMode != 0)
    {
        updateRangeDrag (e);
        return;
    }

    if (rightEraseMode && isSourceView() && e.mods.isRightButtonDown())
    {
        if (e.getDistanceFromDragStart() <= eraseThreshold)
            return;

        bool removed = false;
        // Runs backwards because removing a marker shifts the ones after it, while the indices
        // still to be visited stay valid.
        for (int i = (int) sliceStarts.size(); --i >= 0;)
        {
            const auto m = sliceStarts[(size_t) i];
            if (boundaryStarts.count (m) == 0 && std::abs (e.position.x - xOfSample (m)) <= eraseReachPixels)
            {
                removeMarker (i);
                removed = true;
            }
        }

        if (removed)
            repaint();
        return;
    }

    if (isSourceView() && dragMarkerIndex >= 0 && dragMarkerIndex < (int) sliceStarts.size())
    {
        const auto target = snapMovingMarker (sampleAtX (e.position.x), e.mods.isAltDown());
        // Over another marker the target becomes -1. mouseUp then tests the plain pointer position
        // before it gives up.
        snappedMarkerTarget = waveform::isOccupiedByOtherMarker (sliceStarts, target, dragMarkerOriginal) ? -1 : target;
        repaint();
        return;
    }

    if (isTakeView && ! dragOutThisPress && ! dragOutRunning && e.mods.isLeftButtonDown()
        && e.getDistanceFromDragStart() > dragOutThreshold)
        startDragOut();
}

void WaveformDisplay::startDragOut()
{
    // Both flags are set before the host drag begins, so a further mouse move during the start
    // can't begin a second one.
    dragOutThisPress = true;
    dragOutRunning = true;

    // When the callback is set its answer counts, even an empty one; the stored file isn't a
    // fallback. juce::File expects an absolute path, so other text becomes an empty file.
    const auto path = getDragFile ? getDragFile() : dragFile.getFullPathName();
    const auto file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    if (! isUsableDragFile (file))
    {
        // dragOutThisPress stays set: the same press doesn't try again on each move, and its
        // release doesn't change the selection.
        dragOutRunning = false;
        return;
    }

    dragFile = file;
    // The drag may end after this component has been deleted, so the end callback goes through a
    // safe pointer.
    juce::Component::SafePointer<WaveformDisplay> safeThis (this);
    const bool started = startExternalFileDrag (this, dragFile, onDragStarting, [safeThis]
    {
        if (safeThis != nullptr)
            safeThis->dragOutRunning = false;
    }, onDragStartFailed);

    if (! started)
        dragOutRunning = false;
}

void WaveformDisplay::mouseUp (const juce::MouseEvent& e)
{
    if (isTakeView && dragOutThisPress)
    {
        dragOutThisPress = false;
        return;
    }

    if (rangeDragMode != 0)
    {
        // Takes in the release position before finishing. The movement threshold still applies, so
        // a plain click changes nothing.
        updateRangeDrag (e);
        endRangeDrag();
        return;
    }

    const bool wasArmed = emptyClickArmed;
    emptyClickArmed = false;
    const bool isClick = ! e.mouseWasDraggedSinceMouseDown();

    if (wasArmed)
    {
        // Tested again on release, since a file may have arrived after the press.
        if (isClick && getLocalBounds().contains (e.getPosition()) && isEmptySourceView() && onFileRequested)
            onFileRequested();
        return;
    }

    if (isTakeView && isClick)
    {
        const auto id = findEventAt (e.position.x);
        const bool found = id != 0 && std::any_of (events.begin(), events.end(), [id] (const TakeEvent& t) { return t.id == id; });

        if (found)
        {
            // erase returns 0 if the event wasn't selected, in which case it is added; clicking
            // thus toggles one event and leaves the others. A click on empty space clears the
            // selection.
            if (selectedEventIds.erase (id) == 0)
                selectedEventIds.insert (id);
        }
        else
        {
            selectedEventIds.clear();
        }

        if (onSelectionChanged)
            onSelectionChanged();
        repaint();
        return;
    }

    if (rightEraseMode)
    {
        // Ends the erase mode; each marker was already reported as it was removed.
        rightEraseMode = false;
        repaint();
        return;
    }

    if (dragMarkerIndex >= 0)
    {
        // Copied to a local and cleared at once, so the state is idle before listeners run.
        auto target = snappedMarkerTarget;
        snappedMarkerTarget = -1;

        if (e.mouseWasDraggedSinceMouseDown() || target >= 0)
        {
            // Without an accepted target, the unsnapped pointer position gets its own test below.
            if (target < 0)
                target = sampleAtX (e.position.x);

            // Landing on another marker would give two slices one start: the move is refused.
            if (target != dragMarkerOriginal && ! waveform::isOccupiedByOtherMarker (sliceStarts, target, dragMarkerOriginal))
            {
                // A copy, because a listener that calls setSliceMarkers resets dragMarkerOriginal
                // while later listeners still need the old start. The list isn't changed here; the
                // move is only announced.
                const auto from = dragMarkerOriginal;
                listeners.call ([&] (WaveformDisplayListener& l) { l.sliceMoved (from, target, sourceIndex); });
            }
        }

        dragMarkerIndex = -1;
        dragMarkerOriginal = -1;
        repaint();
    }
}

void WaveformDisplay::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (isEmptySourceView() && onFileRequested)
        return;

    const float x = e.position.x, y = e.position.y;

    if (isSourceView())
    {
        if (hasSourceControls && waveform::isInOverviewBand (x, y, getWidth()))
        {
            // Has to come before showWholeFile, since cancelling an open drag restores the view
            // saved at its start.
            cancelDrag();
            showWholeFile();
            return;
        }

        if (! waveform::detailArea (getWidth(), getHeight()).toFloat().contains (x, y))
            return;

        const int zone = hitTestZone (x, y, e.mods.isCtrlDown());
        // A double-click on a range edge adds no marker, as presses there belong to the edge.
        if (zone == waveform::zoneInEdge || zone == waveform::zoneOutEdge)
            return;
    }

    if (! (getDurationSeconds() > 0.0) || isTakeView || getTotalSamples() < 1)
        return;

    const auto position = snapSamplePosition (sampleAtX (x), snapTolerance(), 0, getTotalSamples() - 1,
                                              e.mods.isAltDown(), -1);
    // A sample that already has a marker is left alone, so no slice becomes empty.
    if (std::binary_search (sliceStarts.begin(), sliceStarts.end(), position))
        return;

    // upper_bound gives the place that keeps the list sorted, and the marker is in the list before
    // listeners hear of it.
    sliceStarts.insert (std::upper_bound (sliceStarts.begin(), sliceStarts.end(), position), position);
    repaint();
    listeners.call ([&] (WaveformDisplayListener& l) { l.sliceAdded (position, sourceIndex); });
}

void WaveformDisplay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (isTakeView)
    {
        if (! hovered)
            return;
    }
    else if (rangeDragMode != 0
             || ! waveform::detailArea (getWidth(), getHeight()).toFloat().contains (e.position.x, e.position.y))
    {
        return;
    }

    if (wheel.deltaY > 0.0f)
        zoomIn (e.position.x);
    else if (wheel.deltaY < 0.0f)
        zoomOut (e.position.x);
}

bool WaveformDisplay::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const bool alone = isAlone (mods);

    // Handled before onKeyPress so that the owner can't take the Escape that ends a drag. With
    // nothing to cancel, the key goes on to onKeyPress.
    if (alone && key.getKeyCode() == juce::KeyPress::escapeKey && (rangeDragMode != 0 || snappedMarkerTarget >= 0))
    {
        cancelDrag();
        return true;
    }

    if (onKeyPress && onKeyPress (key))
        return true;

    if (isEmptySourceView() && onFileRequested && alone && key.getKeyCode() == juce::KeyPress::returnKey)
    {
        onFileRequested();
        return true;
    }

    const int code = key.getKeyCode();
    const auto text = key.getTextCharacter();

    if (onRangeChanged && getDurationSeconds() > 0.0 && (code == 'F' || code == 'f' || text == 'f' || text == 'F'))
    {
        fitSelection();
        return true;
    }

    if (onAuditionRequested && (code == 'P' || code == 'p'))
    {
        onAuditionRequested();
        return true;
    }

    // The keys below move the view, so they need the pointer over the display or the keyboard
    // focus.
    if (! hovered && ! hasKeyboardFocus (false))
        return false;

    if (! alone)
        return false;

    if (code == juce::KeyPress::upKey)
    {
        zoomIn (-1.0f);
        return true;
    }

    if (code == juce::KeyPress::downKey)
    {
        zoomOut (-1.0f);
        return true;
    }

    if ((code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey) && zoom > 1.0)
    {
        // Scroll covers only the hidden part of the file, so the step is scaled to move a tenth of
        // the visible width. At zoom 5 the step is 0.025 of the hidden 0.8, which is 0.02, a tenth
        // of the visible 0.2. The zoom > 1 test above keeps the divisor from being 0.
        const double step = 0.1 / (zoom - 1.0);
        scroll = code == juce::KeyPress::leftKey ? std::max (0.0, scroll - step) : std::min (1.0, scroll + step);
        repaint();
        return true;
    }

    if (code == juce::KeyPress::homeKey)
    {
        showWholeFile();
        return true;
    }

    // Returning false lets JUCE offer the key to the parent component.
    return false;
}
