#include "WaveformTestSupport.h"

#include "platform/ExternalDragPerformer.h"
#include "views/waveform/WaveformSnapping.h"

#include <gtest/gtest.h>

using namespace waveform::test;

namespace
{
constexpr int shift = juce::ModifierKeys::shiftModifier;
constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
constexpr int alt = juce::ModifierKeys::altModifier;

// A source view of 100,000 samples at 48 kHz over 1000 x 200 pixels: 100 samples per pixel at
// zoom 1, a snap tolerance of 700 samples. The range is 0.2..0.6 (x 200..600), the whole file shown.
class SourceGestures : public ::testing::Test
{
protected:
    juce::AudioBuffer<float> audio = makeSignal (1, 100000, [] (int i) { return (float) (i % 50) / 100.0f; });
    WaveformDisplay view;
    RecordingListener listener;
    MouseDriver mouse { view };
    std::vector<std::pair<double, double>> rangeReports;

    void SetUp() override
    {
        view.setSourceIndex (1);
        view.getFullResolutionBuffer = [this] { return &audio; };
        view.onRangeChanged = [this] (double s, double e) { rangeReports.emplace_back (s, e); };
        view.enableSourceControls();
        view.setBounds (0, 0, 1000, 200);
        view.setBuffer (&audio, 48000.0);
        view.setSliceMarkers ({}, 48000.0, {});
        view.setRange (0.2, 0.6);
        view.showWholeFile();
        view.addListener (&listener);
    }

    void markers (std::vector<std::int64_t> starts, std::set<std::int64_t> boundaries = {})
    {
        view.setSliceMarkers (std::move (starts), 48000.0, std::move (boundaries));
    }

    void expectRange (double start, double end)
    {
        EXPECT_NEAR (view.getRange().first, start, 1e-12);
        EXPECT_NEAR (view.getRange().second, end, 1e-12);
    }
};
} // namespace

TEST_F (SourceGestures, EdgeDragsPassAThresholdAndReportOnce)
{
    mouse.dragAcross (200, 202, 100);
    expectRange (0.2, 0.6);
    EXPECT_TRUE (rangeReports.empty());

    mouse.dragAcross (200, 203, 100);
    expectRange (0.203, 0.6);
    ASSERT_EQ (rangeReports.size(), 1u);
    EXPECT_NEAR (rangeReports[0].first, 0.203, 1e-12);

    // Fine: 100 pixels with Shift move 10 pixels' worth and ignore a marker within the tolerance.
    markers ({ 21150 });
    mouse.dragAcross (203, 303, 100, left (shift));
    expectRange (0.213, 0.6);

    // Dragged and back again: no change, no report.
    rangeReports.clear();
    mouse.down (600, 100);
    mouse.drag (650, 100);
    mouse.drag (600, 100);
    mouse.up (600, 100);
    expectRange (0.213, 0.6);
    EXPECT_TRUE (rangeReports.empty());
}

TEST_F (SourceGestures, EdgesSnapToMarkersStrictlyWithinSevenPixels)
{
    markers ({ 65000 });
    struct Case { float dropX; int mods; double end; };
    const Case cases[] = {
        { 645, 0, 0.65 },       // 5 pixels away: lands on the marker
        { 643, 0, 0.643 },      // 7 pixels away: stays
        { 645, alt, 0.645 },    // Alt bypasses snapping
    };
    for (const auto& c : cases)
    {
        view.setRange (0.2, 0.6);
        view.showWholeFile();
        mouse.dragAcross (600, c.dropX, 100, left (c.mods));
        EXPECT_NEAR (view.getRange().second, c.end, 1e-12) << c.dropX << " " << c.mods;
    }
}

TEST_F (SourceGestures, GridSnapFollowsTheTempo)
{
    view.setSnapMode (waveform::snapGridQuarter);   // 24,000 samples at 120 BPM, 48 kHz
    mouse.dragAcross (200, 235, 100);
    expectRange (0.24, 0.6);

    view.setSnapBpm (30.0);   // outside 40..300: no grid
    view.setRange (0.2, 0.6);
    view.showWholeFile();
    mouse.dragAcross (200, 235, 100);
    expectRange (0.235, 0.6);
}

TEST_F (SourceGestures, MovingTheRangeSnapsItsStartElseItsEnd)
{
    markers ({ 24000 });
    mouse.dragAcross (400, 443, 100);
    expectRange (0.24, 0.64);

    view.setRange (0.2, 0.6);
    view.showWholeFile();
    markers ({ 64600 });
    mouse.dragAcross (400, 443, 100);
    expectRange (0.246, 0.646);

    // A move stops at the ends of the source.
    view.setRange (0.2, 0.6);
    view.showWholeFile();
    markers ({});
    mouse.dragAcross (400, 900, 100);
    expectRange (0.6, 1.0);
}

TEST_F (SourceGestures, DrawingANewRangeEitherWayGivesTheSameRangeAndFitsTheView)
{
    mouse.dragAcross (700, 800, 100);
    expectRange (0.7, 0.8);
    EXPECT_NEAR (view.getViewWindow().width(), 0.11, 1e-9);

    view.setRange (0.2, 0.6);
    view.showWholeFile();
    mouse.dragAcross (800, 700, 100);
    expectRange (0.7, 0.8);
    ASSERT_EQ (rangeReports.size(), 2u);
    EXPECT_EQ (rangeReports[0], rangeReports[1]);

    // Out and back: at least one sample.
    view.showWholeFile();
    mouse.down (900, 100);
    mouse.drag (920, 100);
    mouse.drag (900, 100);
    mouse.up (900, 100);
    expectRange (0.9, 0.90001);

    // Ctrl inside the range draws instead of moving.
    view.setRange (0.2, 0.6);
    view.showWholeFile();
    mouse.dragAcross (400, 450, 100, left (ctrl));
    expectRange (0.4, 0.45);
}

TEST_F (SourceGestures, OverviewPansTheViewAndADoubleClickShowsTheWholeFile)
{
    view.setRange (0.4, 0.5);   // fits 0.395..0.505
    const auto before = view.getViewWindow();
    EXPECT_NEAR (before.start, 0.395, 1e-12);

    // The overview is 886 columns from x 59. A press far right of the window centres it there.
    const float pressX = 59.0f + 0.8f * 886.0f;
    mouse.down (pressX, 12);
    EXPECT_NEAR (view.getViewWindow().start + view.getViewWindow().width() / 2.0, 0.8, 1e-6);
    mouse.drag (pressX - 88.6f, 12);
    EXPECT_NEAR (view.getViewWindow().start + view.getViewWindow().width() / 2.0, 0.7, 1e-6);
    mouse.up (pressX - 88.6f, 12);
    expectRange (0.4, 0.5);
    EXPECT_TRUE (rangeReports.empty());

    mouse.doubleClick (300, 12);
    EXPECT_EQ (view.getZoom(), 1.0);
}

TEST_F (SourceGestures, MarkersAreGrabbedAtTheTopAndTheRangeBelow)
{
    markers ({ 30000, 50000 });

    mouse.dragAcross (302, 352, 40);   // y 40: within the top 13 pixels of the detail area
    EXPECT_EQ (listener.calls, std::vector<std::string> { "moved 30000 35200 1" });
    expectRange (0.2, 0.6);
    // The view reports; the owner sends the markers back.
    EXPECT_EQ (view.getSliceMarkers(), (std::vector<std::int64_t> { 30000, 50000 }));

    listener.calls.clear();
    mouse.dragAcross (302, 352, 100);  // lower: moves the range
    EXPECT_TRUE (listener.calls.empty());
    expectRange (0.25, 0.65);
}

TEST_F (SourceGestures, ADraggedMarkerNeverLandsOnAnotherMarker)
{
    struct Case { const char* what; int mode; float dropX; std::vector<std::string> calls; };
    const Case cases[] = {
        { "transient would pull it onto its neighbour", waveform::snapTransient, 348, { "moved 30000 34800 1" } },
        { "dropped exactly on its neighbour", waveform::snapOff, 350, {} },
        { "dropped on a boundary start", waveform::snapOff, 400, {} },
        { "grid line taken by a neighbour", waveform::snapGridQuarter, 478, { "moved 30000 47800 1" } },
        { "a free grid line", waveform::snapGridQuarter, 238, { "moved 30000 24000 1" } },
    };
    for (const auto& c : cases)
    {
        markers ({ 30000, 35000, 40000, 48000 }, { 40000 });
        view.setSnapMode (c.mode);
        listener.calls.clear();
        mouse.dragAcross (300, c.dropX, 35);
        EXPECT_EQ (listener.calls, c.calls) << c.what;
    }
}

TEST_F (SourceGestures, AMarkerReleasedWhereItStartedReportsNothing)
{
    markers ({ 30000 });
    mouse.down (300, 35);
    mouse.drag (320, 35);
    mouse.drag (300, 35);
    mouse.up (300, 35);
    mouse.click (300, 35);
    EXPECT_TRUE (listener.calls.empty());

    // Escape while a target is shown drops the drag.
    mouse.down (300, 35);
    mouse.drag (320, 35);
    view.setVisible (true);
    mouse.enter (320, 35);
    EXPECT_TRUE (view.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    mouse.up (320, 35);
    EXPECT_TRUE (listener.calls.empty());
}

TEST_F (SourceGestures, RemovalsByShiftClickRightClickAndRightDrag)
{
    markers ({ 30000, 30500, 31000, 40000, 60000 }, { 60000 });

    mouse.click (400, 100, left (shift));
    EXPECT_EQ (listener.calls, std::vector<std::string> { "removed 3 1" });

    listener.calls.clear();
    mouse.click (600, 100, right());   // a boundary start is never picked
    EXPECT_TRUE (listener.calls.empty());

    // One move across three markers removes each within 8 pixels, the highest index first.
    mouse.down (250, 100, right());
    mouse.drag (305, 100);
    EXPECT_EQ (listener.calls, (std::vector<std::string> { "removed 2 1", "removed 1 1", "removed 0 1" }));
    mouse.up (305, 100);
    EXPECT_EQ (view.getSliceMarkers(), std::vector<std::int64_t> { 60000 });

    // Not before the mouse is more than 3 pixels from the press.
    markers ({ 30000 });
    listener.calls.clear();
    mouse.down (292, 100, right());
    mouse.drag (295, 100);
    EXPECT_TRUE (listener.calls.empty());
    mouse.drag (296, 100);
    mouse.up (296, 100);
    EXPECT_EQ (listener.calls, std::vector<std::string> { "removed 0 1" });
}

TEST_F (SourceGestures, DoubleClickAddsAMarkerUnlessOneIsThereOrOnAnEdge)
{
    markers ({ 30000 });
    mouse.doubleClick (500, 100);
    EXPECT_EQ (listener.calls, std::vector<std::string> { "added 50000 1" });
    EXPECT_EQ (view.getSliceMarkers(), (std::vector<std::int64_t> { 30000, 50000 }));

    listener.calls.clear();
    mouse.doubleClick (303, 100);   // snaps onto the marker at 30000
    mouse.doubleClick (200, 100);   // the IN edge
    mouse.doubleClick (400, 190);   // the info strip
    EXPECT_TRUE (listener.calls.empty());

    mouse.doubleClick (303, 100, left (alt));
    EXPECT_EQ (listener.calls, std::vector<std::string> { "added 30300 1" });
}

TEST_F (SourceGestures, KeysZoomScrollFitAndAudition)
{
    int auditions = 0;
    view.onAuditionRequested = [&] { ++auditions; };

    // Not hovered or focused: the view's own keys do nothing.
    EXPECT_FALSE (view.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    mouse.enter (500, 100);

    EXPECT_TRUE (view.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_DOUBLE_EQ (view.getZoom(), 1.5);
    EXPECT_FALSE (view.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys (shift), 0)));
    EXPECT_DOUBLE_EQ (view.getZoom(), 1.5);

    const double scroll = view.getScroll();
    EXPECT_TRUE (view.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_NEAR (view.getScroll(), scroll + 0.1 / 0.5, 1e-12);
    EXPECT_TRUE (view.keyPressed (juce::KeyPress (juce::KeyPress::homeKey)));
    EXPECT_EQ (view.getZoom(), 1.0);
    EXPECT_FALSE (view.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));   // nothing to scroll at zoom 1

    EXPECT_TRUE (view.keyPressed (juce::KeyPress ('f', juce::ModifierKeys (ctrl), 'f')));
    EXPECT_NEAR (view.getViewWindow().width(), 0.44, 1e-12);

    EXPECT_TRUE (view.keyPressed (juce::KeyPress ('P', {}, 'p')));
    EXPECT_EQ (auditions, 1);

    // The window sees every key first.
    view.onKeyPress = [] (const juce::KeyPress& k) { return k.getKeyCode() == 'P'; };
    EXPECT_TRUE (view.keyPressed (juce::KeyPress ('P', {}, 'p')));
    EXPECT_EQ (auditions, 1);

    // Escape during a range drag restores the range and the view.
    view.showWholeFile();
    mouse.down (600, 100);
    mouse.drag (700, 100);
    expectRange (0.2, 0.7);
    EXPECT_TRUE (view.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    expectRange (0.2, 0.6);
    mouse.up (700, 100);
    expectRange (0.2, 0.6);
    EXPECT_TRUE (rangeReports.empty());
}

TEST_F (SourceGestures, WheelZoomsAroundTheMouseInsideTheDetailArea)
{
    mouse.wheel (250, 100, 1.0f);
    EXPECT_DOUBLE_EQ (view.getZoom(), 1.5);
    EXPECT_NEAR (view.getViewWindow().start + 0.25 * view.getViewWindow().width(), 0.25, 1e-12);

    mouse.wheel (250, 190, 1.0f);   // info strip
    mouse.wheel (250, 100, 0.0f);
    EXPECT_DOUBLE_EQ (view.getZoom(), 1.5);

    mouse.wheel (250, 100, -1.0f);
    EXPECT_DOUBLE_EQ (view.getZoom(), 1.0);
}

TEST (WaveformEmptySource, AClickOrEnterRequestsAFile)
{
    WaveformDisplay view;
    view.setSourceIndex (0);
    int requests = 0;
    view.onFileRequested = [&] { ++requests; };
    view.enableSourceControls();
    view.setBounds (0, 0, 400, 100);
    MouseDriver mouse (view);

    mouse.click (100, 50);
    EXPECT_EQ (requests, 1);
    mouse.doubleClick (100, 50);   // its first click requested; the double-click adds nothing
    EXPECT_EQ (requests, 3);

    mouse.dragAcross (100, 140, 50);   // travelled: no click
    mouse.click (100, 50, right());
    EXPECT_EQ (requests, 3);

    EXPECT_TRUE (view.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (view.keyPressed (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys (shift), 0)));
    EXPECT_EQ (requests, 4);
}

namespace
{
struct FakeDragPerformer final : ExternalDragPerformer
{
    bool accept = true;
    int drags = 0;
    std::function<void()> pendingFinish;

    bool performDrag (const juce::StringArray&, juce::Component*, std::function<void()> onFinished) override
    {
        ++drags;
        if (accept)
            pendingFinish = std::move (onFinished);
        return accept;
    }
};

// The take view: 96,000 frames at 48 kHz over 1000 pixels. The events sit where the paint puts
// them (start over the arrangement's length), whatever rate the marker mapping assumes.
class TakeGestures : public ::testing::Test
{
protected:
    juce::AudioBuffer<float> audio = makeSignal (2, 96000, [] (int i) { return (float) (i % 40) / 80.0f; });
    std::unique_ptr<WaveformDisplay> view = std::make_unique<WaveformDisplay>();
    MouseDriver mouse { *view };
    int selectionCalls = 0;

    void SetUp() override
    {
        view->setTakeView (true);
        view->setSourceIndex (2);
        view->setBounds (0, 0, 1000, 200);
        view->setBuffer (&audio, 48000.0);
        view->setArrangement (makeArrangement (96000, { { 1, 0, 24000 }, { 2, 48000, 4800 }, { 3, 72000, 24000, 0.0f } }));
        view->onSelectionChanged = [this] { ++selectionCalls; };
    }
};
} // namespace

TEST_F (TakeGestures, ClicksToggleEventsAndClearBetweenThem)
{
    mouse.click (520, 100);   // event 2 spans x 500..550
    EXPECT_EQ (view->getSelectedEventIds(), std::set<std::int64_t> { 2 });
    mouse.click (100, 100);
    EXPECT_EQ (view->getSelectedEventIds(), (std::set<std::int64_t> { 1, 2 }));
    mouse.click (520, 100);
    EXPECT_EQ (view->getSelectedEventIds(), std::set<std::int64_t> { 1 });
    mouse.click (400, 100);   // between events
    EXPECT_TRUE (view->getSelectedEventIds().empty());
    EXPECT_EQ (selectionCalls, 4);

    // Zoomed in, the mapping follows the view: at zoom 2.25 event 1 spans x 0..562.5.
    view->zoomIn (-1.0f);
    view->zoomIn (-1.0f);
    mouse.click (555, 100);
    EXPECT_EQ (view->getSelectedEventIds(), std::set<std::int64_t> { 1 });
}

TEST_F (TakeGestures, HoverFollowsTheEventUnderTheMouse)
{
    mouse.move (525, 100);
    mouse.click (525, 100);
    EXPECT_EQ (view->getSelectedEventIds(), std::set<std::int64_t> { 2 });
    mouse.move (551, 100);   // within the 2-pixel margin
    mouse.click (551, 100);
    EXPECT_TRUE (view->getSelectedEventIds().empty());
}

TEST_F (TakeGestures, DragOutStartsAfterTenPixelsOncePerPressAndNotWhileOneRuns)
{
    FakeDragPerformer performer;
    ExternalDragPerformer::ScopedOverride scope (performer);
    juce::TemporaryFile temp (".wav");
    ASSERT_TRUE (temp.getFile().replaceWithData (juce::MemoryBlock (100, true).getData(), 100));
    view->getDragFile = [&] { return temp.getFile().getFullPathName(); };
    int starting = 0;
    view->onDragStarting = [&] { ++starting; };

    mouse.down (100, 100);
    mouse.drag (110, 100);
    EXPECT_EQ (performer.drags, 0);
    mouse.drag (111, 100);
    mouse.drag (150, 100);
    mouse.up (150, 100);
    EXPECT_EQ (performer.drags, 1);
    EXPECT_EQ (starting, 1);
    EXPECT_EQ (view->getCurrentDragFile(), temp.getFile());
    EXPECT_TRUE (view->getSelectedEventIds().empty());   // the release of a drag-out selects nothing
    EXPECT_EQ (selectionCalls, 0);

    mouse.dragAcross (100, 150, 100);   // the first drag has not finished
    EXPECT_EQ (performer.drags, 1);

    performer.pendingFinish();
    mouse.dragAcross (100, 150, 100);
    EXPECT_EQ (performer.drags, 2);

    // A refused start leaves the next press free to try again, and lets the owner undo its start.
    performer.pendingFinish();
    performer.accept = false;
    int startFailed = 0;
    view->onDragStartFailed = [&] { ++startFailed; };
    mouse.dragAcross (100, 150, 100);
    mouse.dragAcross (100, 150, 100);
    EXPECT_EQ (performer.drags, 4);
    EXPECT_EQ (starting, 4);
    EXPECT_EQ (startFailed, 2);

    // A file that is too small starts nothing at all.
    performer.accept = true;
    ASSERT_TRUE (temp.getFile().replaceWithData (juce::MemoryBlock (43, true).getData(), 43));
    mouse.dragAcross (100, 150, 100);
    EXPECT_EQ (performer.drags, 4);

    // Neither is a path that is not absolute.
    ASSERT_TRUE (temp.getFile().replaceWithData (juce::MemoryBlock (100, true).getData(), 100));
    view->getDragFile = [&] { return temp.getFile().getFileName(); };
    mouse.dragAcross (100, 150, 100);
    EXPECT_EQ (performer.drags, 4);
    view->getDragFile = nullptr;   // then the last file dragged is used again

    // The completion of a drag that outlives its view does nothing.
    mouse.dragAcross (100, 150, 100);
    EXPECT_EQ (performer.drags, 5);
    view.reset();
    performer.pendingFinish();
}
