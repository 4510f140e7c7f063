/*
 * Drives a real WaveformDisplay through its public calls and checks the state it keeps: peak
 * cache, duration, range, zoom and scroll, snap mode, events and selection, tooltip, and the areas
 * it asks to repaint. Loading a buffer comes before the range and zoom checks, because the size of
 * one sample sets both the shortest range and the strongest zoom. Source views and take views
 * share the class but follow different zoom and tooltip rules, so each kind is set up separately.
 * The repaint tests put a recorder in place of the component's cached image and compare the
 * rectangles it collects.
 */
#include "WaveformTestSupport.h"

#include <gtest/gtest.h>

using namespace waveform::test;

namespace
{
// Repeats every 100 samples from -0.5 up to 0.49, so the signal has both signs.
float ramp (int i) { return (float) (i % 100) / 100.0f - 0.5f; }

// A source view of `samples` samples at 1 kHz, 1000 x 200, as the main window sets it up.
struct SourceView
{
    // The view is given the address of audio and a callback that captures this, so a SourceView
    // must stay where it was built and not be copied or moved.
    explicit SourceView (int samples, int channels = 1) : audio (makeSignal (channels, samples, ramp))
    {
        view.setSourceIndex (0);
        view.getFullResolutionBuffer = [this] { return &audio; };
        view.setSliceMarkers ({}, 1000.0, {});
        view.enableSourceControls();
        view.setBounds (0, 0, 1000, 200);
        view.setBuffer (&audio, 1000.0);
    }

    // Declared before the view so that it is created first and destroyed last; the view never
    // outlives the samples it points to.
    juce::AudioBuffer<float> audio;
    WaveformDisplay view;
};
} // namespace

TEST (WaveformDisplayModel, SetBufferBuildsTheCacheAndAResetView)
{
    WaveformDisplay view;
    view.setBounds (0, 0, 500, 100);
    view.setBuffer (nullptr, 48000.0);
    EXPECT_TRUE (view.getPeaks().empty());
    EXPECT_EQ (view.getDurationSeconds(), 0.0);

    juce::AudioBuffer<float> empty (2, 0);
    view.setBuffer (&empty, 48000.0);
    EXPECT_TRUE (view.getPeaks().empty());

    // A single sample of -0.5 is the smallest loadable source, and its peak is the magnitude 0.5.
    auto one = makeSignal (2, 1, [] (int) { return -0.5f; });
    view.setBuffer (&one, 48000.0);
    EXPECT_EQ (view.getPeaks(), std::vector<float> { 0.5f });

    // Just past the cap: blocks of two, the last one short.
    auto longer = makeSignal (1, 131073, [] (int i) { return i == 131072 ? 0.25f : 0.0f; });
    view.setVerticalZoom (3.0f);
    view.setBuffer (&longer, 0.0);
    // 131073 samples in blocks of 2 give 65537 peaks. The last block holds only sample 131072,
    // whose value is 0.25.
    EXPECT_EQ (view.getSamplesPerPeak(), 2);
    ASSERT_EQ (view.getPeaks().size(), 65537u);
    // Must be 0.25 and not 0.75: the vertical zoom of 3 set before loading does not scale the
    // cached peaks.
    EXPECT_EQ (view.getPeaks().back(), 0.25f);
    EXPECT_EQ (view.getDurationSeconds(), 0.0);   // a rate that is not above 0 gives no duration
}

TEST (WaveformDisplayModel, DurationAndTotalFollowTheFullBufferWhenThereIsOne)
{
    SourceView s (2000);
    EXPECT_EQ (s.view.getTotalSamples(), 2000);
    EXPECT_DOUBLE_EQ (s.view.getDurationSeconds(), 2.0);

    // The full buffer is asked each time; a null one falls back to the cache's count.
    s.view.getFullResolutionBuffer = [] { return (const juce::AudioBuffer<float>*) nullptr; };
    EXPECT_EQ (s.view.getTotalSamples(), 2000);
    // The rate passed along with the markers also sets the duration: 2000 samples at 500 Hz last 4
    // s.
    s.view.setSliceMarkers ({}, 500.0, {});
    EXPECT_DOUBLE_EQ (s.view.getDurationSeconds(), 4.0);
}

TEST (WaveformDisplayModel, SetRangeSnapsToWholeSamplesAndFitsTheView)
{
    SourceView s (1000);
    // An empty range grows to one sample, 1/1000 of the source. The view then fits it with a
    // margin of 5% on each side, which makes it 1.1 times as wide as the range.
    s.view.setRange (0.2, 0.2);
    EXPECT_EQ (s.view.getRange(), std::make_pair (0.2, 0.201));
    EXPECT_NEAR (s.view.getViewWindow().width(), 1.1 * 0.001, 1e-12);
    EXPECT_NEAR (s.view.getViewWindow().start, 0.2 - 0.05 * 0.001, 1e-12);

    // The same range again leaves a view the user has moved alone.
    s.view.showWholeFile();
    s.view.setRange (0.2, 0.201);
    EXPECT_EQ (s.view.getZoom(), 1.0);

    // Ends outside the source are clamped to 0 and 1.
    s.view.setRange (-4.0, 9.0);
    EXPECT_EQ (s.view.getRange(), std::make_pair (0.0, 1.0));

    // A NaN end rejects the whole call, so the valid start of 0.5 is not applied either.
    s.view.setRange (0.5, std::nan (""));
    EXPECT_EQ (s.view.getRange(), std::make_pair (0.0, 1.0));
}

TEST (WaveformDisplayModel, ZoomStopsAtOneSampleAndAtTheWholeFile)
{
    SourceView s (1000);
    // Each step multiplies the zoom by 1.5, so 18 steps already pass 1000 and the rest must stay
    // at the limit of one sample per view.
    for (int i = 0; i < 40; ++i)
        s.view.zoomIn (-1.0f);
    EXPECT_DOUBLE_EQ (s.view.getZoom(), 1000.0);

    // The ids end in the source index, which SourceView sets to 0. The cast gives null for a
    // missing child or another type, so both pointers are asserted before use.
    auto* plus = dynamic_cast<juce::Button*> (s.view.findChildWithID ("source-zoom-in-0"));
    auto* minus = dynamic_cast<juce::Button*> (s.view.findChildWithID ("source-zoom-out-0"));
    ASSERT_NE (plus, nullptr);
    ASSERT_NE (minus, nullptr);
    EXPECT_FALSE (plus->isEnabled());
    EXPECT_TRUE (minus->isEnabled());

    for (int i = 0; i < 40; ++i)
        s.view.zoomOut (-1.0f);
    EXPECT_DOUBLE_EQ (s.view.getZoom(), 1.0);
    EXPECT_TRUE (plus->isEnabled());
    EXPECT_FALSE (minus->isEnabled());

    // Zooming at the mouse keeps the point under it in place.
    s.view.zoomIn (250.0f);
    // x 250 of 1000 is a quarter of the width, and with the whole file shown it lay over 0.25 of
    // the source.
    const auto view = s.view.getViewWindow();
    EXPECT_NEAR (view.start + 0.25 * view.width(), 0.25, 1e-12);
}

// A take has a fixed limit of 256 whatever its length; by the source view's rule, these 48,000
// samples would allow a zoom of 48,000.
TEST (WaveformDisplayModel, TakeViewZoomsBetweenOneAnd256)
{
    WaveformDisplay take;
    take.setTakeView (true);
    take.setSourceIndex (2);
    take.setBounds (0, 0, 1000, 200);
    auto audio = makeSignal (2, 48000, ramp);
    take.setBuffer (&audio, 48000.0);

    for (int i = 0; i < 30; ++i)
        take.zoomIn (-1.0f);
    EXPECT_DOUBLE_EQ (take.getZoom(), 256.0);
    EXPECT_EQ (take.getScroll(), 0.0);   // keys and buttons leave the take view's scroll alone

    take.zoomOut (500.0f);
    // One step out divides by 1.5, from 256 to about 170.67, with no rounding to a fixed list of
    // zoom levels.
    EXPECT_DOUBLE_EQ (take.getZoom(), 256.0 / 1.5);
    for (int i = 0; i < 30; ++i)
        take.zoomOut (500.0f);
    EXPECT_DOUBLE_EQ (take.getZoom(), 1.0);
}

TEST (WaveformDisplayModel, SnapModeAndSourceControls)
{
    WaveformDisplay view;
    view.setSourceIndex (1);
    view.enableSourceControls();
    view.setBounds (0, 0, 600, 120);

    auto* snap = dynamic_cast<juce::ComboBox*> (view.findChildWithID ("source-snap-1"));
    ASSERT_NE (snap, nullptr);
    EXPECT_EQ (snap->getSelectedId(), 2);
    EXPECT_EQ (snap->getNumItems(), 5);
    EXPECT_EQ (snap->getItemText (2), "Grid 1/4");
    EXPECT_FALSE (snap->isVisible());   // nothing loaded yet
    // The box ends at 494 + 105 = 599 and 96 + 23 = 119, one pixel inside the 600 x 120 view. The
    // zoom buttons below keep the same distance from the top right corner, with 3 pixels between
    // them.
    EXPECT_EQ (snap->getBounds(), juce::Rectangle<int> (494, 96, 105, 23));
    EXPECT_EQ (view.findChildWithID ("source-zoom-in-1")->getBounds(), juce::Rectangle<int> (576, 1, 23, 23));
    EXPECT_EQ (view.findChildWithID ("source-zoom-out-1")->getBounds(), juce::Rectangle<int> (550, 1, 23, 23));

    int changes = 0;
    view.onSnapModeChanged = [&] { ++changes; };
    // Ids 1 to 5 exist, as the item count shows. Requests outside that range, here 7 and 0, fall
    // back to 2, the mode selected at the start.
    for (const auto& [requested, selected] : { std::pair { 5, 5 }, std::pair { 1, 1 }, std::pair { 7, 2 }, std::pair { 0, 2 } })
    {
        view.setSnapMode (requested);
        EXPECT_EQ (snap->getSelectedId(), selected) << requested;
    }
    EXPECT_EQ (changes, 0);   // set by the window, not the user

    auto audio = makeSignal (1, 100, ramp);
    view.setBuffer (&audio, 100.0);
    EXPECT_TRUE (snap->isVisible());
}

TEST (WaveformDisplayModel, ArrangementEventsAndSelection)
{
    WaveformDisplay take;
    take.setTakeView (true);
    int selectionCalls = 0;
    take.onSelectionChanged = [&] { ++selectionCalls; };

    // Each entry is an id, a start, a length and an optional gain. Gain 0 counts as muted, while
    // 0.001 does not.
    take.setArrangement (makeArrangement (48000, { { 11, 0, 1000, 0.0f }, { 12, 1000, 1000, 0.001f }, { 13, 2000, 1000 } }));
    ASSERT_EQ (take.getEvents().size(), 3u);
    EXPECT_TRUE (take.getEvents()[0].muted);
    EXPECT_FALSE (take.getEvents()[1].muted);
    EXPECT_EQ (take.getEvents()[2].start, 2000);

    // Id 99 belongs to no event and is dropped from the selection.
    take.setSelectedEvents ({ 11, 13, 99 });
    EXPECT_EQ (take.getSelectedEventIds(), (std::set<std::int64_t> { 11, 13 }));

    // A new arrangement keeps the ids that are still there.
    selectionCalls = 0;
    // Event 11 is gone, so the selection shrinks from two ids to one, and that change is reported
    // once.
    take.setArrangement (makeArrangement (48000, { { 13, 0, 500 }, { 14, 500, 500 } }));
    EXPECT_EQ (take.getSelectedEventIds(), (std::set<std::int64_t> { 13 }));
    EXPECT_EQ (selectionCalls, 1);

    // An invalid arrangement shows no events and so nothing selected.
    auto invalid = makeArrangement (48000, { { 13, 0, 500 } });
    // 47900 + 500 = 48400 runs past the arrangement's length of 48000, which makes the whole
    // arrangement invalid.
    invalid.events[0].start = 47900;
    take.setArrangement (invalid);
    EXPECT_TRUE (take.getEvents().empty());
    EXPECT_TRUE (take.getSelectedEventIds().empty());
}

TEST (WaveformDisplayModel, PlayheadRepaintsOnlyTheStripsOfItsOldAndNewPositions)
{
    SourceView s (1000);
    // JUCE ignores repaint requests of an invisible component, so without this the recorder would
    // see nothing.
    s.view.setVisible (true);
    std::vector<juce::Rectangle<int>> areas;
    int whole = 0;
    // The component takes ownership of the recorder, which writes into the two locals above. Both
    // are cleared afterwards so that repaints caused by the setup are not counted.
    s.view.setCachedComponentImage (new RepaintRecorder (areas, whole));
    areas.clear();
    whole = 0;

    s.view.setPlayheadPosition (0.5);
    // Position 0.5 is x 500, and the strip reaches 6 pixels to either side of that pixel: 494 to
    // 506, the full height of the view.
    EXPECT_EQ (areas, (std::vector<juce::Rectangle<int>> { { 494, 0, 13, 200 } }));

    areas.clear();
    s.view.setPlayheadPosition (0.5);   // unchanged: nothing
    EXPECT_TRUE (areas.empty());

    s.view.setPlayheadPosition (0.25);
    // The old strip comes first, then the new one around x 250. Without the first, the old line
    // would stay on screen.
    EXPECT_EQ (areas, (std::vector<juce::Rectangle<int>> { { 494, 0, 13, 200 }, { 244, 0, 13, 200 } }));

    areas.clear();
    s.view.setPlayheadPosition (-1.0);   // hidden: only where it was
    EXPECT_EQ (areas, (std::vector<juce::Rectangle<int>> { { 244, 0, 13, 200 } }));

    EXPECT_EQ (whole, 0);

    // Off screen when zoomed in: no repaint at all.
    s.view.setRange (0.0, 0.1);
    areas.clear();
    whole = 0;
    s.view.setPlayheadPosition (0.9);
    EXPECT_TRUE (areas.empty());
    EXPECT_EQ (whole, 0);
    // The recorder refers to areas and whole, which are destroyed before the view, so it has to be
    // removed while they still exist.
    s.view.setCachedComponentImage (nullptr);
}

TEST (WaveformDisplayModel, TooltipAndCursorFollowTheEmptyState)
{
    WaveformDisplay view;
    view.setSourceIndex (0);
    view.onFileRequested = [] {};
    view.setBuffer (nullptr, 0.0);
    EXPECT_EQ (view.getTooltip(), "Click to choose an audio file, drag a file here, or press Enter when focused.");
    EXPECT_EQ (view.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    auto audio = makeSignal (1, 100, ramp);
    view.setBuffer (&audio, 100.0);
    EXPECT_TRUE (view.getTooltip().startsWith ("Drag IN or OUT to trim."));
    EXPECT_EQ (view.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    WaveformDisplay take;
    take.setTakeView (true);
    // A take view keeps the text its owner set, and loading a buffer must not replace it.
    take.setTooltip ("set by the window");
    take.setBuffer (&audio, 100.0);
    EXPECT_EQ (take.getTooltip(), "set by the window");
}

TEST (WaveformDisplayModel, ScrollingWhileZoomedRepaintsOnlyTheView)
{
    SourceView s (100000);
    // There has to be something to scroll; with the whole file shown the arrow keys do nothing.
    s.view.setRange (0.2, 0.3);
    juce::Component window;
    window.setBounds (0, 0, 1080, 870);
    window.setVisible (true);
    window.addAndMakeVisible (s.view);
    s.view.setTopLeftPosition (40, 300);

    std::vector<juce::Rectangle<int>> areas;
    int whole = 0;
    window.setCachedComponentImage (new RepaintRecorder (areas, whole));
    areas.clear();
    // The view handles its own keys only while hovered or focused, so the mouse enters first. The
    // repaints this causes are then cleared.
    MouseDriver (s.view).enter (500, 100);
    areas.clear();
    whole = 0;

    const double scroll = s.view.getScroll();
    ASSERT_TRUE (s.view.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_GT (s.view.getScroll(), scroll);
    // The recorder sits on the window, so areas arrive in window coordinates and match the view's
    // bounds at 40, 300.
    EXPECT_EQ (areas, std::vector<juce::Rectangle<int>> { s.view.getBounds() });
    EXPECT_EQ (whole, 0);
    EXPECT_TRUE (s.view.isOpaque());   // so the window behind it is not painted again
    window.setCachedComponentImage (nullptr);
    // The window does not own the view, which was added by reference and outlives it, so the two
    // are separated before the window is destroyed.
    window.removeChildComponent (&s.view);
}
