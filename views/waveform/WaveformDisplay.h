/*
 * Declares the component that shows one audio buffer and lets the user edit it or drag it out.
 * setBuffer reduces the audio to a peak cache; zoom and scroll then define the visible window
 * through which samples, fractions and pixels are converted for both painting and mouse handling.
 * A gesture notes its starting state on mouse-down, works from it on each move, and reports to a
 * callback or listener on release, or is rolled back by cancelDrag. Set the source index before
 * enabling the source controls, and the arrangement before the selected events.
 */
#pragma once

#include "views/waveform/WaveformDisplayListener.h"
#include "views/waveform/WaveformGeometry.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quimber
{
// A forward declaration is enough, as the struct is only taken by reference here.
struct Arrangement;
}

// One audio buffer shown as a waveform. Source views (index 0 and 1, with source controls) edit
// a selected range and slice markers over an overview strip; the take view (index 2) shows the
// rendered take with its events, the step pattern and a drag of the rendered file to the host.
// Message thread only.
class WaveformDisplay : public juce::Component,
                        public juce::DragAndDropContainer,
                        public juce::SettableTooltipClient
{
public:
    // One event of the take's arrangement as the take view shows it.
    struct TakeEvent
    {
        // Has to be non-zero for the event to react to the mouse, because findEventAt returns 0
        // for no hit.
        std::int64_t id = 0;
        // Start and length use the same unit as arrangementLength, and are divided by it to get a
        // position in the view.
        std::int32_t start = 0;
        std::int32_t length = 0;
        bool muted = false;     // velocity exactly 0
    };

    WaveformDisplay();
    ~WaveformDisplay() override;

    // Also runs from setArrangement and after each click in the take view, so it may report a
    // selection that hasn't changed.
    std::function<void()> onSelectionChanged;
    // May be left unset or return null; sizes then come from the last setBuffer call. It is asked
    // again for each lookup, so no pointer to the audio is kept.
    std::function<const juce::AudioBuffer<float>*()> getFullResolutionBuffer;
    // Setting it also changes how an empty source view behaves: a click or Return then asks for a
    // file instead of starting an edit.
    std::function<void()> onFileRequested;
    std::function<void()> onSnapModeChanged;
    // Runs when a drag that changed the range ends, not during the drag and not from setRange. The
    // F key works only while this is set.
    std::function<void (double start, double end)> onRangeChanged;
    std::function<void()> onDragStarting;
    std::function<void()> onDragStartFailed; // the drag did not start after onDragStarting ran: undo it
    // Asked when a drag to the host starts. If set, its path is used in place of the one from
    // setDragFile.
    std::function<juce::String()> getDragFile;
    std::function<void()> onAuditionRequested;
    // Runs on mouse enter, on mouse down and on focus gain, so it can come several times in a row.
    std::function<void()> onActivated;
    // Sees a key before the built-in keys do, except an Escape that ends a drag. Returning true
    // stops further handling.
    std::function<bool (const juce::KeyPress&)> onKeyPress;

    // Model and view --------------------------------------------------------------------------
    void setBuffer (const juce::AudioBuffer<float>* buffer, double sampleRate);
    // Both values are fractions of the whole. Rolls back a running drag, and fits the view if the
    // range changed.
    void setRange (double start, double end);
    std::pair<double, double> getRange() const noexcept { return { rangeStart, rangeEnd }; }
    double getZoom() const noexcept { return zoom; }

    void setSliceMarkers (std::vector<std::int64_t> starts, double sampleRate, std::set<std::int64_t> boundaryStarts);
    void clearSliceMarkers();
    const std::vector<std::int64_t>& getSliceMarkers() const noexcept { return sliceStarts; }

    void setArrangement (const quimber::Arrangement& arrangement);
    void setSelectedEvents (const std::set<std::int64_t>& ids);
    const std::set<std::int64_t>& getSelectedEventIds() const noexcept { return selectedEventIds; }
    const std::vector<TakeEvent>& getEvents() const noexcept { return events; }

    void setPattern (const std::string& steps);
    void setPatternColours (juce::Colour forOne, juce::Colour forTwo);
    void setColours (juce::Colour waveform, juce::Colour background);
    void setSnapBpm (double bpm);
    void setVerticalZoom (float gain);
    void setSourceIndex (int index);
    void setTakeView (bool shouldBeTakeView);
    void setDragFile (const juce::File& file);
    juce::File getCurrentDragFile() const { return dragFile; }
    // A line an empty source view shows above its prompt (a file that could not be loaded).
    void setEmptyNote (const juce::String& note);
    const juce::String& getEmptyNote() const { return emptyNote; }
    void setPlayheadPosition (double position);

    void showWholeFile();
    void fitSelection();
    void zoomIn (float mouseX);
    void zoomOut (float mouseX);

    void enableSourceControls();
    void setSnapMode (int id);
    int getSnapMode() const { return currentSnapMode(); } // the selected snap item id

    std::int64_t getTotalSamples() const;
    double getDurationSeconds() const;

    // The visible part of the whole as fractions, and the cache (for the window and tests).
    waveform::ViewWindow getViewWindow() const noexcept { return waveform::viewWindow (zoom, scroll); }
    double getScroll() const noexcept { return scroll; }
    int getSamplesPerPeak() const noexcept { return samplesPerPeak; }
    const std::vector<float>& getPeaks() const noexcept { return peaks; }

    // Gestures ---------------------------------------------------------------------------------
    void addListener (WaveformDisplayListener* listener);
    void removeListener (WaveformDisplayListener* listener);
    void cancelDrag();
    // Position, min and max are samples and the tolerance is a distance in samples. Pass -1 as
    // exclude when no marker has to be ignored.
    std::int64_t snapSamplePosition (std::int64_t position, double tolerance, std::int64_t min, std::int64_t max,
                                     bool bypass, std::int64_t exclude) const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

    // Painting ---------------------------------------------------------------------------------
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    // Model, peaks and view (WaveformDisplay.cpp)
    void setView (double start, double width);
    void updateSourceControls();
    void rebuildOverviewPeaks();
    void updateTooltip();
    void repaintPlayheadStrip (double position);
    bool isSourceView() const noexcept { return ! isTakeView; }
    bool isEmptySourceView() const;
    bool hasAudio() const;
    const juce::AudioBuffer<float>* fullBuffer() const;
    double xOfSample (std::int64_t sample) const;
    std::int64_t sampleAtX (double x) const;
    double xOfFraction (double fraction) const;
    int currentSnapMode() const;

    // Gestures (WaveformDisplayGestures.cpp)
    bool beginRangeDrag (const juce::MouseEvent&);
    void updateRangeDrag (const juce::MouseEvent&);
    void endRangeDrag();
    int hitTestZone (float x, float y, bool ctrl) const;
    int nearestMarkerIndex (double x) const;
    std::int64_t findEventAt (double x) const;
    std::int64_t snapMovingMarker (std::int64_t position, bool bypass) const;
    double snapTolerance() const;
    void clearMarkerDrag();
    void removeMarker (int index);
    void startDragOut();
    void updateMouseCursor (const juce::MouseEvent&);

    // Painting (WaveformDisplayPainting.cpp)
    void paintOverview (juce::Graphics&);
    void paintEmpty (juce::Graphics&);
    void paintWaveform (juce::Graphics&, juce::Rectangle<int> area);
    void paintRange (juce::Graphics&, juce::Rectangle<int> area);
    void paintInfoStrip (juce::Graphics&);
    void paintEvents (juce::Graphics&);
    void paintMarkers (juce::Graphics&, juce::Rectangle<int> area);
    void paintPattern (juce::Graphics&);
    void paintPlayhead (juce::Graphics&, juce::Rectangle<int> area);

    // Model ------------------------------------------------------------------------------------
    std::vector<float> peaks;
    // The length of the buffer last given to setBuffer, kept because the buffer itself is not.
    int peakSourceSamples = 0;
    int samplesPerPeak = 1;
    double bufferDurationSeconds = 0.0;
    float verticalZoom = 1.0f;
    // Fractions of the whole, with the start never above the end after an edit.
    double rangeStart = 0.0, rangeEnd = 1.0;
    bool hasSourceControls = false;
    double snapBpm = 120.0;
    std::vector<float> overviewPeaks;
    std::vector<TakeEvent> events;
    std::set<std::int64_t> selectedEventIds;
    // 0 without a valid arrangement, and findEventAt then finds nothing.
    int arrangementLength = 0;
    std::int64_t hoveredEventId = 0;
    // Start samples in ascending order. Code that inserts must keep the order, because lookups use
    // a binary search.
    std::vector<std::int64_t> sliceStarts;
    // Holds sample positions rather than indices, so it stays valid when markers are inserted or
    // removed. A right-button drag leaves these markers in place.
    std::set<std::int64_t> boundaryStarts;
    double markerSampleRate = 44100.0;
    std::string pattern;
    juce::Colour patternColourA { 0xfff8701c }, patternColourB { 0xff4da6ff };
    // The visible share is 1 / zoom, so 1 shows everything and 4 shows a quarter.
    double zoom = 1.0;
    // Where the window sits within the hidden part, from 0 to 1. With zoom 4, scroll 1 shows the
    // last quarter.
    double scroll = 0.0;
    bool hovered = false;
    double minZoom = 1.0, maxZoom = waveform::maxTakeZoom;
    juce::Colour waveformColour { 0xfff8701c }, backgroundColour { 0xff101011 };
    juce::ListenerList<WaveformDisplayListener> listeners;
    juce::File dragFile;
    juce::String emptyNote;
    bool isTakeView = false;
    int sourceIndex = -1;
    // Outside 0 to 1 there is no playhead to draw.
    double playheadPosition = -1.0;
    bool playheadVisible = false;

    // Gesture state ----------------------------------------------------------------------------
    bool dragOutThisPress = false;
    // Can outlast the press: it is cleared when the drag reports its end.
    bool dragOutRunning = false;
    // 0 when idle, otherwise the zone where the drag began. Zoom and wheel are blocked in source
    // views while it is set.
    int rangeDragMode = 0;
    float dragStartX = 0.0f;
    // How many pixels the drag distance is divided by: the component's width, or the number of
    // overview columns.
    int dragPixelWidth = 1;
    // Once the threshold is passed it stays true, so moving back to the start still updates the
    // range.
    bool dragMoved = false;
    // -1 while there is no sample the dragged marker could land on.
    std::int64_t snappedMarkerTarget = -1;
    // The range at mouse-down. Moves are computed from it, not from the last move, so rounding
    // doesn't add up, and cancelDrag restores it.
    double savedRangeStart = 0.0, savedRangeEnd = 0.0;
    double savedViewStart = 0.0, savedViewEnd = 0.0;
    int dragMarkerIndex = -1;
    // The marker's own start sample, so that snapping and the occupied test can ignore it.
    std::int64_t dragMarkerOriginal = -1;
    bool rightEraseMode = false;
    bool emptyClickArmed = false;

    juce::TextButton zoomInButton { "+" }, zoomOutButton { "-" };
    juce::ComboBox snapBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformDisplay)
};
