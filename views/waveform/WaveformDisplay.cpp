// Model, peak cache and view of the waveform display.
#include "views/waveform/WaveformDisplay.h"

#include "engine/records/Arrangement.h"
#include "views/waveform/WaveformPeaks.h"
#include "views/waveform/WaveformSnapping.h"

#include <algorithm>
#include <cmath>

namespace
{
const char* const emptySourceTooltip = "Click to choose an audio file, drag a file here, or press Enter when focused.";
const char* const sourceTooltip = "Drag IN or OUT to trim. Drag inside to move; drag outside or use Ctrl+drag for a new range. "
                                  "Shift trims finely; Alt bypasses Snap. Drag a marker at the top, double-click to add, "
                                  "or right-click to remove. F fits selection; Home fits the file.";
constexpr int playheadHalfStrip = 6;
}

WaveformDisplay::WaveformDisplay()
{
    setOpaque (true);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);
}

WaveformDisplay::~WaveformDisplay() = default;

//==============================================================================
void WaveformDisplay::setBuffer (const juce::AudioBuffer<float>* buffer, double sampleRate)
{
    // An unfinished drag is rolled back first, because its saved range, view and marker refer to
    // the old audio.
    cancelDrag();
    peaks.clear();

    peakSourceSamples = buffer != nullptr ? buffer->getNumSamples() : 0;
    // A zero, negative or non-finite rate gives a duration of 0 instead of a division that spoils
    // every later position.
    bufferDurationSeconds = sampleRate > 0.0 && std::isfinite (sampleRate) ? peakSourceSamples / sampleRate : 0.0;
    samplesPerPeak = waveform::samplesPerPeakFor (peakSourceSamples);

    if (buffer != nullptr && peakSourceSamples > 0)
        peaks = waveform::buildPeakCache (*buffer, samplesPerPeak);

    verticalZoom = 1.0f;
    rebuildOverviewPeaks();

    // The source view goes through setView so that the zoom buttons are refreshed for the new
    // length as well; the take view has no such controls and is reset directly.
    if (isSourceView())
    {
        setView (0.0, 1.0);
    }
    else
    {
        zoom = 1.0;
        scroll = 0.0;
    }

    updateTooltip();
    repaint();
}

const juce::AudioBuffer<float>* WaveformDisplay::fullBuffer() const
{
    return getFullResolutionBuffer ? getFullResolutionBuffer() : nullptr;
}

// The full-resolution buffer decides the length when there is one. With the callback unset or
// returning null, the length noted by setBuffer is used.
std::int64_t WaveformDisplay::getTotalSamples() const
{
    if (const auto* full = fullBuffer())
        return full->getNumSamples();
    return peakSourceSamples;
}

double WaveformDisplay::getDurationSeconds() const
{
    // Once the callback is set, the duration uses markerSampleRate, the rate the slice markers are
    // counted in. 88200 samples at 44100 give 2 seconds, whatever rate setBuffer was given.
    if (getFullResolutionBuffer && markerSampleRate > 0.0)
    {
        const auto* full = getFullResolutionBuffer();
        return (double) (full != nullptr ? full->getNumSamples() : peakSourceSamples) / markerSampleRate;
    }

    return bufferDurationSeconds;
}

bool WaveformDisplay::hasAudio() const
{
    return getTotalSamples() >= 1 && getDurationSeconds() > 0.0;
}

bool WaveformDisplay::isEmptySourceView() const
{
    // Written as a negated comparison so that a NaN duration also counts as empty.
    return isSourceView() && ! (getDurationSeconds() > 0.0);
}

double WaveformDisplay::xOfFraction (double fraction) const
{
    return waveform::fractionToX (fraction, getViewWindow(), zoom, getWidth());
}

double WaveformDisplay::xOfSample (std::int64_t sample) const
{
    return waveform::sampleToX (sample, getDurationSeconds(), markerSampleRate, getViewWindow(), zoom, getWidth());
}

std::int64_t WaveformDisplay::sampleAtX (double x) const
{
    return waveform::xToSample (x, getDurationSeconds(), markerSampleRate, getTotalSamples(), getViewWindow(), zoom,
                                getWidth());
}

//==============================================================================
void WaveformDisplay::setView (double start, double width)
{
    const auto view = waveform::sourceViewFor (start, width, getTotalSamples());
    zoom = view.zoom;
    scroll = view.scroll;
    updateSourceControls();
    repaint();
}

void WaveformDisplay::zoomIn (float mouseX)
{
    if (isTakeView)
    {
        if (zoom >= maxZoom)
            return;

        const double oldZoom = zoom;
        zoom = std::min (zoom * waveform::zoomStep, maxZoom);
        const double duration = getDurationSeconds();
        // A negative mouseX means there is no pointer to hold on to, as with keys and buttons;
        // scroll then keeps its value and only the zoom changes.
        if (mouseX >= 0.0f && duration > 0.0)
            scroll = waveform::takeScrollKeepingPoint (duration, oldZoom, zoom, scroll, mouseX / (double) std::max (getWidth(), 1));
        repaint();
        return;
    }

    const auto total = getTotalSamples();
    // Zooming is refused during a range drag, because the drag converts pixels to samples with the
    // view saved when the button went down.
    if (total == 0 || rangeDragMode != 0)
        return;

    // The anchor is the fraction of the width handed on as the zoom's fixed place: 200 of 800
    // pixels gives 0.25, no pointer gives the centre, 0.5. std::max avoids dividing by a zero
    // width before the first layout.
    const double anchor = mouseX < 0.0f ? 0.5 : std::clamp (mouseX / (double) std::max (getWidth(), 1), 0.0, 1.0);
    const auto window = waveform::zoomedSourceWindow (getViewWindow(), true, anchor, total);
    setView (window.start, window.width);
}

void WaveformDisplay::zoomOut (float mouseX)
{
    if (isTakeView)
    {
        if (zoom <= minZoom)
            return;

        const double oldZoom = zoom;
        zoom = std::max (zoom / waveform::zoomStep, minZoom);
        const double duration = getDurationSeconds();
        if (mouseX >= 0.0f && duration > 0.0)
            scroll = waveform::takeScrollKeepingPoint (duration, oldZoom, zoom, scroll, mouseX / (double) std::max (getWidth(), 1));
        repaint();
        return;
    }

    // The same guards as in zoomIn: nothing to zoom without samples, and no view change under a
    // running range drag.
    const auto total = getTotalSamples();
    if (total == 0 || rangeDragMode != 0)
        return;

    const double anchor = mouseX < 0.0f ? 0.5 : std::clamp (mouseX / (double) std::max (getWidth(), 1), 0.0, 1.0);
    const auto window = waveform::zoomedSourceWindow (getViewWindow(), false, anchor, total);
    setView (window.start, window.width);
}

void WaveformDisplay::showWholeFile()
{
    if (isSourceView())
    {
        setView (0.0, 1.0);
        return;
    }

    zoom = 1.0;
    scroll = 0.0;
    repaint();
}

void WaveformDisplay::fitSelection()
{
    // Also stops NaN and empty ranges, which would otherwise reach the divisions below.
    const double length = rangeEnd - rangeStart;
    if (! (length > 0.0))
        return;

    if (isSourceView())
    {
        // Leaves 5 % of the selection's length free on each side. A range of 0.4 to 0.6 asks for a
        // width of 0.22 starting at 0.39.
        const double width = std::min (1.1 * length, 1.0);
        setView (rangeStart + (length - width) / 2.0, width);
        return;
    }

    // The take view gets no margin. For 0.25 to 0.75 the zoom is 2 and the scroll 0.25 / 0.5 =
    // 0.5; a range as long as the whole leaves nothing to scroll and would divide by zero.
    zoom = 1.0 / length;
    scroll = length >= 1.0 ? 0.0 : std::clamp (rangeStart / (1.0 - length), 0.0, 1.0);
    repaint();
}

void WaveformDisplay::setRange (double start, double end)
{
    // Comes before the new values are stored, since cancelling puts the range saved at mouse-down
    // back.
    cancelDrag();

    if (! std::isfinite (start) || ! std::isfinite (end))
        return;

    const auto total = getTotalSamples();
    if (total > 0)
    {
        const auto t = (double) total;
        // The range is moved onto whole samples and kept at least one sample long. With 1000
        // samples, 0.5004 to 0.5004 becomes samples 500 to 501, so 0.5 to 0.501. The inner clamp
        // runs before llround so that a huge input can't overflow the integer.
        const auto s = std::clamp<std::int64_t> (std::llround (std::clamp (t * start, -1.0, t + 1.0)), 0, total - 1);
        const auto e = std::clamp<std::int64_t> (std::llround (std::clamp (t * end, -1.0, t + 1.0)), s + 1, total);
        start = (double) s / t;
        end = std::max ((double) e / t, start);
    }

    // An unchanged range leaves the view alone, so setting the same range again doesn't undo the
    // user's zoom.
    if (start == rangeStart && end == rangeEnd)
        return;

    rangeStart = start;
    rangeEnd = end;
    fitSelection();
}

//==============================================================================
void WaveformDisplay::setSliceMarkers (std::vector<std::int64_t> starts, double sampleRate,
                                       std::set<std::int64_t> newBoundaryStarts)
{
    // The list must stay sorted: mouseDoubleClick searches it with binary_search and inserts by
    // position.
    std::sort (starts.begin(), starts.end());
    sliceStarts = std::move (starts);
    boundaryStarts = std::move (newBoundaryStarts);
    markerSampleRate = sampleRate;
    // A marker drag holds an index into the previous list, which means nothing in the new one.
    clearMarkerDrag();
    repaint();
}

void WaveformDisplay::clearSliceMarkers()
{
    sliceStarts.clear();
    repaint();
}

void WaveformDisplay::setArrangement (const quimber::Arrangement& arrangement)
{
    events.clear();
    arrangementLength = 0;

    if (arrangement.isValid())
    {
        arrangementLength = arrangement.frames;
        events.reserve (arrangement.events.size());
        for (const auto& e : arrangement.events)
            events.push_back ({ e.id, e.start, e.length, e.velocity == 0.0f });
    }

    // Passing the old selection through setSelectedEvents drops ids that the new arrangement
    // lacks. It also runs onSelectionChanged, even when nothing was dropped.
    const auto previous = selectedEventIds;
    setSelectedEvents (previous);
}

void WaveformDisplay::setSelectedEvents (const std::set<std::int64_t>& ids)
{
    // Only ids of events now in the arrangement are kept, so the selection never names an event
    // that can't be shown. Call setArrangement first.
    std::set<std::int64_t> kept;
    for (const auto& e : events)
        if (ids.count (e.id) != 0)
            kept.insert (e.id);

    selectedEventIds = std::move (kept);

    if (onSelectionChanged)
        onSelectionChanged();
    repaint();
}

void WaveformDisplay::setPattern (const std::string& steps)
{
    pattern = steps;
    repaint();
}

void WaveformDisplay::setPatternColours (juce::Colour forOne, juce::Colour forTwo)
{
    patternColourA = forOne;
    patternColourB = forTwo;
    repaint();
}

void WaveformDisplay::setColours (juce::Colour waveform, juce::Colour background)
{
    waveformColour = waveform;
    backgroundColour = background;
    repaint();
}

void WaveformDisplay::setSnapBpm (double bpm)
{
    snapBpm = bpm;
}

void WaveformDisplay::setVerticalZoom (float gain)
{
    verticalZoom = gain;
    repaint();
}

void WaveformDisplay::setSourceIndex (int index)
{
    sourceIndex = index;
    repaint();
}

void WaveformDisplay::setTakeView (bool shouldBeTakeView)
{
    isTakeView = shouldBeTakeView;
    repaint();
}

void WaveformDisplay::setDragFile (const juce::File& file)
{
    dragFile = file;
    repaint();
}

void WaveformDisplay::setEmptyNote (const juce::String& note)
{
    if (note == emptyNote)
        return;
    emptyNote = note;
    repaint();
}

//==============================================================================
void WaveformDisplay::setPlayheadPosition (double position)
{
    if (position == playheadPosition)
        return;

    const double old = playheadPosition;
    playheadPosition = position;
    playheadVisible = position >= 0.0 && position <= 1.0;

    // Both strips are needed: the old one erases the previous line, the new one draws the next.
    // Repainting only these keeps a moving playhead cheap.
    repaintPlayheadStrip (old);
    repaintPlayheadStrip (position);
}

void WaveformDisplay::repaintPlayheadStrip (double position)
{
    if (! (position >= 0.0 && position <= 1.0))
        return;

    const double x = xOfFraction (position);
    // A playhead scrolled out of view costs no repaint. At x = 100 the strip covers pixels 94 to
    // 106.
    if (x >= -playheadHalfStrip && x <= getWidth() + playheadHalfStrip)
        repaint ((int) x - playheadHalfStrip, 0, 2 * playheadHalfStrip + 1, getHeight());
}

//==============================================================================
void WaveformDisplay::enableSourceControls()
{
    // Must be set before the calls at the end, as updateSourceControls, resized and
    // rebuildOverviewPeaks do no work for the controls without it. The source index has to be set
    // earlier too, since the component ids are built from it here and not renewed by
    // setSourceIndex.
    hasSourceControls = true;

    const auto index = juce::String (sourceIndex);
    zoomInButton.setComponentID ("source-zoom-in-" + index);
    zoomOutButton.setComponentID ("source-zoom-out-" + index);
    snapBox.setComponentID ("source-snap-" + index);

    zoomInButton.setTooltip ("Zoom into the centre of the detail view.");
    zoomOutButton.setTooltip ("Zoom out. Double-click Overview or press Home for the whole file.");
    snapBox.setTooltip ("Snap nearby edges and marker edits. The beat grid starts at the beginning of this file and "
                        "uses the current BPM. Alt temporarily disables Snap.");

    snapBox.clear (juce::dontSendNotification);
    snapBox.addItem ("Off", waveform::snapOff);
    snapBox.addItem ("Transient", waveform::snapTransient);
    snapBox.addSeparator();
    snapBox.addItem ("Grid 1/4", waveform::snapGridQuarter);
    snapBox.addItem ("Grid 1/8", waveform::snapGridEighth);
    snapBox.addItem ("Grid 1/16", waveform::snapGridSixteenth);
    snapBox.setSelectedId (waveform::snapTransient, juce::dontSendNotification);

    snapBox.onChange = [this]
    {
        if (onSnapModeChanged)
            onSnapModeChanged();
    };
    zoomInButton.onClick = [this]
    {
        grabKeyboardFocus();
        // -1 stands for no pointer, so the zoom is anchored at the centre.
        zoomIn (-1.0f);
    };
    zoomOutButton.onClick = [this]
    {
        grabKeyboardFocus();
        zoomOut (-1.0f);
    };

    // Added hidden; updateSourceControls shows them once a buffer with samples is loaded.
    addChildComponent (zoomOutButton);
    addChildComponent (zoomInButton);
    addChildComponent (snapBox);

    updateSourceControls();
    // Places the controls at once and builds the overview for a buffer that was set before the
    // controls were enabled.
    resized();
}

void WaveformDisplay::setSnapMode (int id)
{
    // An id outside the known items falls back to Transient. No notification is sent, so
    // onSnapModeChanged reports only the user's own choices.
    if (hasSourceControls)
        snapBox.setSelectedId (id >= waveform::snapOff && id <= waveform::snapGridSixteenth ? id : waveform::snapTransient,
                               juce::dontSendNotification);
}

int WaveformDisplay::currentSnapMode() const
{
    return snapBox.getSelectedId();
}

void WaveformDisplay::updateSourceControls()
{
    if (! hasSourceControls)
        return;

    const bool loaded = peakSourceSamples > 0;
    zoomInButton.setVisible (loaded);
    zoomOutButton.setVisible (loaded);
    snapBox.setVisible (loaded);

    zoomOutButton.setEnabled (zoom > 1.0);
    // 1 / zoom is the visible share of the file. Zooming in stays possible while that is more than
    // one sample: with 1000 samples, until the zoom reaches 1000.
    zoomInButton.setEnabled (loaded && 1.0 / zoom > 1.0 / (double) std::max<std::int64_t> (getTotalSamples(), 1));
}

void WaveformDisplay::rebuildOverviewPeaks()
{
    overviewPeaks.clear();
    // The columns depend on the component's width, so this runs after a resize as well as after a
    // new buffer.
    if (hasSourceControls && ! peaks.empty())
        overviewPeaks = waveform::buildOverviewColumns (peaks, waveform::overviewColumnsFor (getWidth()));
}

void WaveformDisplay::resized()
{
    if (! hasSourceControls)
        return;

    // A running drag measures against the pixel width noted at mouse-down, which no longer fits
    // after a resize.
    cancelDrag();
    const int width = getWidth();
    zoomOutButton.setBounds (width - 50, 1, 23, 23);
    zoomInButton.setBounds (width - 24, 1, 23, 23);
    snapBox.setBounds (width - 106, getHeight() - 24, 105, 23);
    rebuildOverviewPeaks();
}

void WaveformDisplay::updateTooltip()
{
    const bool emptyWithRequest = isEmptySourceView() && onFileRequested != nullptr;
    setMouseCursor (emptyWithRequest ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);

    // The take view's tooltip isn't touched here; only its cursor has been reset above.
    if (isTakeView)
        return;

    setTooltip (emptyWithRequest ? emptySourceTooltip : sourceTooltip);
}
