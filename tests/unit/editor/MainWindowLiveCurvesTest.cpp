/*
 * Tests how curve edits reach the audio being played. An edit marks the live layer as dirty, a
 * timer tick hands the newest curves to a worker thread, and a later tick takes the result and
 * passes it to the processor, the editor and the take view. The fixture drives the ticks by hand
 * and gives the window a render step it can hold, release or make fail, so each stage can be
 * examined. Expected audio comes from calling applyLiveCurves directly with the same take, curves
 * and timing range. Further tests cover undo history, cancelled drags, MIDI assets and closing the
 * window.
 */
#include "editor/main/FullMainComponent.h"
#include "engine/curves/LiveCurveApplication.h"
#include "processor/QuimberAudioProcessor.h"
#include "tests/unit/common/DesktopTestSupport.h"
#include "tests/unit/common/PerformanceTestData.h"
#include "tests/unit/common/TestAudio.h"
#include "views/curves/CurvePlot.h"
#include "views/curves/CurvePointDialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Reaches the window's live-curve state for the checks below.
struct MainWindowLiveCurvesTestAccess
{
    // The window must outlive this object, which is why the fixture resets the access before the
    // window.
    FullMainComponent& w;

    quimber::LiveCurves& curves() { return w.liveCurves; }
    std::shared_ptr<quimber::RenderedTake> liveTake() const { return w.liveTake; }
    std::shared_ptr<const quimber::Arrangement> liveArrangement() const { return w.liveArrangement; }
    std::shared_ptr<const quimber::MidiPerformance::Asset> liveAsset() const { return w.liveAsset; }
    bool dirty() const { return w.liveRenderDirty; }
    bool pending() const { return w.liveRenderPending; }
    bool failed() const { return w.liveRenderFailed; }
    // The window's own count, separate from the processor's getRenderRevision(). A result with
    // unchanged bytes moves this one but leaves the processor's alone.
    std::int64_t renderRevision() const { return w.renderRevision; }
    // Returned by reference so that tests which write to the panel's slots directly can raise it,
    // which tells rebuildMidiPerformance() that the slots need another look.
    std::int64_t& takeCounter() { return w.workflowPanel.takeCounter; }
    const juce::MemoryBlock& renderedWav() const { return w.renderedWav; }
    const juce::ValueTree& snapshot() const { return w.curveEditSnapshot; }
    juce::String& stateSignature() { return w.stateSignature; }
    double& autoRegenerateAtMs() { return w.autoRegenerateAtMs; }
    const quimber::MidiPerformance::AssetSet& windowAssets() const { return w.performanceAssets; }
    bool curvesShown() const { return w.curvesPanelShown; }
    quimber::WorkflowPanel& panel() { return w.workflowPanel; }
    quimber::CurveEditor& editor() { return w.curveEditor; }
    quimber::CurveEditor::Graph& graph() { return w.curveEditor.getGraph(); }
    quimber::MidiMapOverlay& midiMap() { return w.midiMapOverlay; }
    WaveformDisplay& takeView() { return *w.waveformViews[2]; }
    juce::Slider& timingMin() { return w.timingMinSlider; }
    juce::Slider& timingMax() { return w.timingMaxSlider; }
    juce::String status() const { return w.statusLabel.getText(); }

    // What delivery does with a new take (CREATE's own road is built elsewhere): the take becomes
    // the panel's current one, its bytes the window's and the processor's render.
    std::shared_ptr<quimber::RenderedTake> deliver (QuimberAudioProcessor& q, const quimber::RenderedTake& take)
    {
        // Only hands the take over. The live layer picks it up when the caller ticks or calls
        // followCurrentTake(), so a test can still change the take in between.
        w.workflowPanel.addTake (take, true);
        w.renderedWav = take.wav;
        w.hasRenderedTake = true;
        ++w.renderRevision;
        q.installRenderedWav (take.wav, take.arrangement.bpm);
        w.waveformViews[2]->setArrangement (take.arrangement);
        // The panel's own object, not the argument: tests compare its address with the live state
        // and read or set its liveCurves.
        return w.workflowPanel.currentTake();
    }
};

namespace
{
using Access = MainWindowLiveCurvesTestAccess;
using quimber::Curve;
using quimber::LiveCurves;
using quimber::RenderedTake;

constexpr double takeRate = 48000.0;

// A bar at 120 BPM and 48 kHz: eight events of half a step each, source A and B in turn, whose
// audio is the WAV's (level on the left, -level on the right).
RenderedTake makeLiveTake (float level, int frames = 96000)
{
    // With 96000 frames a step is 12000 frames and an event 6000. frames must be at least 8, since
    // a step of 0 would make the remainder below a division by zero.
    const int step = frames / 8;
    std::vector<quimber::Event> events;
    // Event i gets the ID i + 1, so IDs count from 1 while positions in the arrangement count from
    // 0. The slice group check further down depends on that difference.
    for (int i = 0; i < 8; ++i)
        events.push_back (quimber::test::performanceEvent (i + 1, i * step, step / 2, i % 2, level, -level));
    auto arrangement = quimber::test::performanceArrangement (takeRate, frames, 7u, std::move (events));
    arrangement->bpm = 120.0;

    RenderedTake take;
    take.arrangement = *arrangement;
    // Sound fills the first half of each step and silence the second, matching the events above.
    // Sample 0 therefore equals the level, which lets tests read the gain of a render from a
    // single sample.
    take.wav = quimber::test::makeWav (quimber::test::makeAudio (2, frames, [=] (int c, int i)
                                       { return (i % step < step / 2 ? level : 0.0f) * (c == 0 ? 1.0f : -1.0f); }),
                                       takeRate);
    take.rate = takeRate;
    take.seed = 7u;
    return take;
}

// Two points of equal height make a flat accent curve, so the whole take is scaled by one factor:
// a take at 0.5 with an accent of 0.5 peaks at 0.25. The other curves keep their defaults.
LiveCurves withAccent (double value)
{
    LiveCurves c;
    c.curves[(size_t) Curve::accentType].points = { { 0.0, value }, { 1.0, value } };
    return c;
}

// The window's render step, held and released by the test: each render records its curves,
// waits while held until the test releases the renders started so far, then renders for real
// (or fails, when told to).
class SlowRender
{
public:
    // The returned function keeps a pointer to this object and runs on the window's worker thread,
    // so the object must live until that worker has ended.
    LiveRenderWorker::RenderFunction function()
    {
        return [this] (const std::shared_ptr<const RenderedTake>& take, const LiveCurves& curves, double tMin, double tMax)
        {
            bool failNow = false;
            {
                std::unique_lock<std::mutex> lock (mutex);
                // The call's number, taken before it is added to the list. With two calls seen,
                // hold() sets released to 2, so the next call has index 2 and waits.
                // releaseStarted() then raises released to 3, which lets it go while a call with
                // index 3 would still wait.
                const auto index = seen.size();
                seen.push_back (curves);
                // Wakes a test blocked in waitForCalls() before this call itself starts to wait.
                changed.notify_all();
                changed.wait (lock, [&] { return ! holding || index < released; });
                // Read after the wait, so setFailing() still affects a render that is being held
                // at that moment.
                failNow = failing;
            }
            // Runs outside the lock, so the test thread can call calls() or hold() during a long
            // render. An empty result is what the window treats as a failure.
            return failNow ? LiveRenderResult {} : applyLiveCurves (take, curves, tMin, tMax);
        };
    }

    // Counts the calls already made as released, so only renders that start from now on are held.
    void hold()
    {
        std::lock_guard<std::mutex> lock (mutex);
        holding = true;
        released = seen.size();
    }

    // Leaves holding set: the renders waiting now may finish, but the next one to start is held
    // again.
    void releaseStarted()
    {
        std::lock_guard<std::mutex> lock (mutex);
        released = seen.size();
        changed.notify_all();
    }

    void releaseAll()
    {
        std::lock_guard<std::mutex> lock (mutex);
        holding = false;
        changed.notify_all();
    }

    void setFailing (bool shouldFail)
    {
        std::lock_guard<std::mutex> lock (mutex);
        failing = shouldFail;
    }

    // Counts renders that have started, not finished ones, over the life of the fixture, so tests
    // add to a baseline or include the first pass of a delivered take. Returns false after 20
    // seconds so that a missing render fails the test and does not hang it.
    bool waitForCalls (size_t count)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, std::chrono::seconds (20), [&] { return seen.size() >= count; });
    }

    // Returns a copy, because the worker may add to the list once the lock is gone.
    std::vector<LiveCurves> calls()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return seen;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<LiveCurves> seen;
    size_t released = 0;
    bool holding = false, failing = false;
};

struct LiveCurvesWindow : ::testing::Test
{
    SlowRender render; // outlives the window's worker
    QuimberAudioProcessor processor;
    std::unique_ptr<FullMainComponent> window;
    std::unique_ptr<Access> access;

    void SetUp() override
    {
        // Prepared at the take's own rate and before the window is attached, so the first assets
        // are built for 48 kHz.
        processor.prepareToPlay (takeRate, 512);
        window = std::make_unique<FullMainComponent> (render.function());
        window->attachProcessor (&processor);
        window->setSize (1080, 870);
        access = std::make_unique<Access> (Access { *window });
        // Gives the timing range known values without running the sliders' handlers.
        // renderedWith() reads the same two sliders.
        access->timingMin().setValue (-8.0, juce::dontSendNotification);
        access->timingMax().setValue (8.0, juce::dontSendNotification);
    }

    void TearDown() override
    {
        // Must come before the window is reset: destroying the window joins its worker, and a
        // render still held would never let that join end.
        render.releaseAll();
        access.reset();
        window.reset();
    }

    // One timer tick.
    void tick() { window->refreshControls(); }

    // Ticks until done() holds (a render runs on the worker meanwhile).
    void tickUntil (const std::function<bool()>& done)
    {
        // Up to 20000 rounds with a millisecond of sleep in each, so at least 20 seconds before
        // giving up. The tick comes before the check, which means one tick runs even if the
        // condition already holds.
        for (int i = 0; i < 20000; ++i)
        {
            tick();
            if (done())
                return;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        // FAIL() leaves only this helper. The calling test goes on, so its later checks may fail
        // as well.
        FAIL() << "the live layer never got there";
    }

    // Ticks until the next live result has been taken (applied or failed).
    void tickUntilTaken()
    {
        // Watches the window's count and not the processor's, because a result with the same bytes
        // is taken without being installed. A failure flag still set after the first tick would
        // end the wait at once.
        const auto revision = access->renderRevision();
        tickUntil ([&] { return access->renderRevision() != revision || access->failed(); });
    }

    std::shared_ptr<RenderedTake> deliverAndSettle (const RenderedTake& take)
    {
        // Delivers and waits until nothing is marked or running. With flat curves this takes one
        // render, which is why later tests expect their first own render to be call number 2.
        auto shared = access->deliver (processor, take);
        tickUntil ([&] { return ! access->pending() && ! access->dirty(); });
        return shared;
    }

    // An edit as the graph reports it: the curves change, then onCurveChanged.
    void edit (const LiveCurves& curves)
    {
        // A direct write does not notify anyone, so the callback has to be called by hand
        // afterwards.
        access->curves().curves = curves.curves;
        access->editor().onCurveChanged();
    }

    juce::MemoryBlock renderedWith (const std::shared_ptr<RenderedTake>& take, const LiveCurves& curves)
    {
        // Uses the same function as the window's render step, so results can be compared byte for
        // byte. It shows that the right inputs were used, not that applyLiveCurves itself is
        // correct.
        return applyLiveCurves (take, curves, access->timingMin().getValue(), access->timingMax().getValue()).wav;
    }

    // Mouse gestures on the curve graph, in its own coordinates.
    juce::Point<float> at (double x, double value)
    {
        auto& graph = access->graph();
        // The mapping depends on the tab that is active and on its curve at the time of the call,
        // so a position should be worked out right before it is used, as the tests do.
        const auto& curve = access->curves().curves[(size_t) access->editor().getActiveTab()];
        return quimber::CurvePlot::forCurve (graph.getLocalBounds().toFloat(), curve).toScreen (x, value);
    }
    juce::MouseEvent mouse (juce::Point<float> p, juce::ModifierKeys mods)
    {
        auto& graph = access->graph();
        const auto now = juce::Time::getCurrentTime();
        // pressedAt is passed as the place where the button went down, so each drag and release
        // carries the start of its own gesture.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, juce::MouseInputSource::defaultPressure,
                                 0.0f, 0.0f, 0.0f, 0.0f, &graph, &graph, now, pressedAt, now, 1, false);
    }
    void press (juce::Point<float> p)
    {
        // Stored before the event is built, since mouse() reads it.
        pressedAt = p;
        access->graph().mouseDown (mouse (p, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    }
    void dragTo (juce::Point<float> p) { access->graph().mouseDrag (mouse (p, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))); }
    // No button is set any more when the mouse is released.
    void release (juce::Point<float> p) { access->graph().mouseUp (mouse (p, juce::ModifierKeys())); }

    void showCurves()
    {
        // The button toggles, so clicking it while the curves are already shown would hide them.
        if (! access->curvesShown())
            access->panel().curvesButton.onClick();
        ASSERT_TRUE (access->editor().isVisible());
    }

    juce::Point<float> pressedAt;
};
} // namespace

// Follows one take through its first render and then through an edit during playback, checking
// that processor, editor and take view agree on the new audio and that the playhead does not jump.
TEST_F (LiveCurvesWindow, EditsArePlayedFromTheSamePlaceAndShownEverywhere)
{
    // A new take gets one pass at once; with flat curves it gives the take's own bytes back,
    // which are not installed again.
    render.hold();
    auto take = access->deliver (processor, makeLiveTake (0.5f));
    // Read after the delivery, which installs the take's audio itself, so the later checks count
    // only what the live layer adds.
    const auto deliveredRevision = processor.getRenderRevision();
    tick();
    ASSERT_TRUE (render.waitForCalls (1));
    EXPECT_TRUE (access->pending());
    EXPECT_TRUE (access->editor().isEditable());
    // 96000 frames at 48 kHz last 2 seconds, which is 4 beats at 120 BPM.
    EXPECT_DOUBLE_EQ (access->editor().getTakeBeats(), 4.0);
    EXPECT_EQ (access->editor().getInfoText(), "Updating live audio");

    render.releaseAll();
    tickUntilTaken();
    EXPECT_FALSE (access->failed());
    EXPECT_EQ (processor.getRenderRevision(), deliveredRevision) << "the same bytes are not installed again";
    EXPECT_EQ (access->liveArrangement().get(), &take->arrangement);
    ASSERT_NE (access->liveAsset(), nullptr);
    EXPECT_EQ (processor.getAssetSet().assets[0], access->liveAsset());
    EXPECT_NEAR (access->editor().getBackgroundPeaks()[0], 0.5f, 1e-6);
    EXPECT_EQ (access->editor().getInfoText(), "Event level and MIDI velocity");

    // Half way through the loop, an edit: the new audio continues at the same place.
    processor.setPreviewPlaying (true);
    processor.setDawMode (false);
    juce::AudioBuffer<float> block (2, 500);
    juce::MidiBuffer midi;
    // 96 blocks of 500 frames are 48000 frames, half of the 96000 in the loop.
    for (int i = 0; i < 96; ++i)
        processor.processBlock (block, midi);
    const auto before = processor.getPlayheadPosition();
    ASSERT_NEAR (before, 0.5, 0.01);

    const auto halfLevel = withAccent (0.5);
    edit (halfLevel);
    tickUntilTaken();
    const auto expected = renderedWith (take, halfLevel);
    ASSERT_FALSE (expected.isEmpty());
    EXPECT_NE (expected, take->wav);
    EXPECT_EQ (access->renderedWav(), expected);
    EXPECT_EQ (processor.getRenderWav(), expected);
    EXPECT_EQ (processor.getRenderRevision(), deliveredRevision + 1);
    EXPECT_EQ (take->wav, makeLiveTake (0.5f).wav) << "the take keeps the audio it was rendered with";
    // The take's level of 0.5 times the accent of 0.5.
    EXPECT_NEAR (access->editor().getBackgroundPeaks()[0], 0.25f, 1e-6);
    EXPECT_NEAR (access->takeView().getPeaks().front(), 0.25f, 1e-6);

    processor.processBlock (block, midi);
    // One more block moves the position by 500 / 96000, about 0.0052. A restart from the beginning
    // would give about that value alone, without the half loop before it.
    EXPECT_NEAR (processor.getPlayheadPosition(), before + 500.0 / 96000.0, 1e-9) << "no jump";
}

// Holds the first of three edits in the render step to show that at most one render runs at a time
// and that later edits replace each other while they wait.
TEST_F (LiveCurvesWindow, NewestEditWinsWhileARenderRuns)
{
    auto take = deliverAndSettle (makeLiveTake (0.5f));
    // Renders made by the delivery. The checks below count from here, so they do not depend on how
    // many it took.
    const auto baseline = render.calls().size();

    render.hold();
    edit (withAccent (0.25));
    tick();
    ASSERT_TRUE (render.waitForCalls (baseline + 1));

    // Two more edits while it renders: marked, not posted.
    edit (withAccent (0.5));
    tick();
    edit (withAccent (0.75));
    tick();
    EXPECT_TRUE (access->dirty());
    EXPECT_TRUE (access->pending());
    EXPECT_EQ (render.calls().size(), baseline + 1);
    EXPECT_EQ (access->editor().getInfoText(), "Updating live audio");

    // The first result is installed, and the same tick posts the newest curves.
    render.releaseStarted();
    tickUntilTaken();
    // The older result is still installed even though newer edits are waiting, so a long series of
    // edits can be heard along the way.
    EXPECT_EQ (processor.getRenderWav(), renderedWith (take, withAccent (0.25)));
    ASSERT_TRUE (render.waitForCalls (baseline + 2));
    EXPECT_EQ (render.calls().back(), withAccent (0.75));

    render.releaseAll();
    tickUntilTaken();
    EXPECT_EQ (processor.getRenderWav(), renderedWith (take, withAccent (0.75)));
    EXPECT_EQ (render.calls().size(), baseline + 2) << "the middle edit was never rendered";
    tick();
    EXPECT_FALSE (access->dirty() || access->pending());
}

// Establishes an edited render first, so that the audio kept after the failure can be told apart
// from the take's original bytes.
TEST_F (LiveCurvesWindow, AFailedRenderKeepsThePlayingAudioAndSaysSo)
{
    auto take = deliverAndSettle (makeLiveTake (0.5f));
    edit (withAccent (0.5));
    tickUntilTaken();
    const auto playing = processor.getRenderWav();
    const auto revision = processor.getRenderRevision();

    render.setFailing (true);
    edit (withAccent (0.25));
    tickUntilTaken();
    EXPECT_TRUE (access->failed());
    EXPECT_EQ (access->status(), "Could not render current Curves");
    // A failure is reported both without waiting and with it. The call does not turn into a
    // success merely because nothing is running any more.
    EXPECT_FALSE (window->updateLiveRender (false));
    EXPECT_FALSE (window->updateLiveRender (true)) << "exports and drags stop here";
    EXPECT_EQ (processor.getRenderWav(), playing);
    EXPECT_EQ (processor.getRenderRevision(), revision);
    EXPECT_NE (access->editor().getInfoText(), "Updating live audio");

    // The next edit renders again and clears the failure.
    render.setFailing (false);
    edit (withAccent (0.75));
    tickUntilTaken();
    EXPECT_FALSE (access->failed());
    EXPECT_TRUE (window->updateLiveRender (false));
    EXPECT_EQ (processor.getRenderWav(), renderedWith (take, withAccent (0.75)));
}

TEST_F (LiveCurvesWindow, WaitingForTheResultInstallsTheNewestCurvesAtOnce)
{
    auto take = deliverAndSettle (makeLiveTake (0.5f));
    // Covers the path where the caller itself has to get the pending edit rendered:
    // updateLiveRender (true) must post the curves, wait for the worker and install the result
    // before it returns.
    edit (withAccent (0.5)); // not posted yet: no tick
    ASSERT_TRUE (window->updateLiveRender (true));
    EXPECT_FALSE (access->dirty() || access->pending());
    EXPECT_EQ (processor.getRenderWav(), renderedWith (take, withAccent (0.5)));

    // Without a processor nothing renders and nothing fails.
    FullMainComponent alone;
    EXPECT_TRUE (alone.updateLiveRender (true));
}

// Changes only the timing range in each case, first with a timing curve that is zero throughout,
// where the range has no effect, and then with one raised point, where it does.
TEST_F (LiveCurvesWindow, TimingKnobsAndDeviceRateMarkTheLayerOnlyWhenTheyMatter)
{
    auto take = deliverAndSettle (makeLiveTake (0.5f));

    struct Case { const char* what; std::vector<quimber::CurvePoint> timing; bool takeHasTree; bool dirty; };
    const Case cases[] = {
        { "flat timing curve", { { 0.0, 0.0 }, { 1.0, 0.0 } }, false, false },
        { "one raised timing point", { { 0.0, 0.0 }, { 0.5, 0.6 }, { 1.0, 0.0 } }, true, true },
    };
    // Lowered by one in each case, to -9 and then -10, so the slider really changes each time.
    double knob = -8.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Written without the edit callback, so that a render can come only from the changed knob
        // and not from the curve.
        access->curves().curves[(size_t) Curve::timingType].points = c.timing;
        take->liveCurves = c.takeHasTree ? window->createLiveCurvesTree() : juce::ValueTree();
        knob -= 1.0;
        access->timingMin().setValue (knob, juce::dontSendNotification);
        window->updateLiveRender (false);
        EXPECT_EQ (access->pending(), c.dirty);
        if (c.takeHasTree)
            EXPECT_EQ ((double) take->liveCurves["timingMin"], knob) << "the take remembers the range";
        else
            EXPECT_FALSE (take->liveCurves.isValid());
        // Lets the render finish, so that the next case starts with nothing pending.
        tickUntil ([&] { return ! access->pending(); });
    }

    // A device change re-renders and rebuilds every asset at the new rate.
    const auto calls = render.calls().size();
    processor.prepareToPlay (44100.0, 512);
    tick();
    EXPECT_TRUE (render.waitForCalls (calls + 1));
    // Waits for the asset as well as the render, since both have to be replaced before the rate
    // can be checked.
    tickUntil ([&] { return ! access->pending() && processor.getAssetSet().assets[0] == access->liveAsset(); });
    EXPECT_DOUBLE_EQ (processor.getAssetSet().assets[0]->sampleRate, 44100.0);
}

// Walks through a click without movement, a real drag, an undo and a redo, checking the history,
// the curves stored in the take and the audio after the steps that change them.
TEST_F (LiveCurvesWindow, AGestureIsOneHistoryEntryOnTheSameTake)
{
    auto take = deliverAndSettle (makeLiveTake (0.5f));
    showCurves();
    auto& panel = access->panel();
    ASSERT_EQ (panel.history.size(), 1u);
    const auto counter = access->takeCounter();
    const auto before = window->createLiveCurvesTree();
    EXPECT_EQ ((double) before["timingMin"], -8.0);
    EXPECT_EQ ((double) before["timingMax"], 8.0);
    EXPECT_TRUE (LiveCurves::fromValueTree (before) == access->curves());

    // A click that moves nothing adds nothing; a scheduled regeneration is dropped by a gesture.
    access->autoRegenerateAtMs() = 12345.0;
    // A marker value: it survives a click that changes nothing and is emptied once a drag is
    // committed.
    access->stateSignature() = "stored";
    // The press lands on the curve's first point and the release on the same spot, so the gesture
    // starts and ends without a change.
    press (at (0.0, 1.0));
    release (at (0.0, 1.0));
    EXPECT_EQ (access->autoRegenerateAtMs(), 0.0);
    EXPECT_EQ (panel.history.size(), 1u);
    EXPECT_EQ (access->stateSignature(), "stored");

    // A drag: the take and a new entry for it hold the new curves, the old entry the old ones.
    press (at (0.5, 1.0));
    dragTo (at (0.5, 1.5));
    release (at (0.5, 1.5));
    const auto now = window->createLiveCurvesTree();
    ASSERT_NE (now.toXmlString(), before.toXmlString());
    ASSERT_EQ (panel.history.size(), 2u);
    EXPECT_EQ (panel.history[0], take);
    // Both entries share one take object. What tells them apart is historyCurves, which keeps a
    // separate tree for each entry.
    EXPECT_EQ (panel.history[1], take);
    EXPECT_EQ (panel.historyIndex, 1);
    EXPECT_EQ (panel.historyCurves[0].toXmlString(), before.toXmlString());
    EXPECT_EQ (panel.historyCurves[1].toXmlString(), now.toXmlString());
    EXPECT_EQ (take->liveCurves.toXmlString(), now.toXmlString());
    EXPECT_EQ (access->takeCounter(), counter + 1);
    EXPECT_TRUE (access->stateSignature().isEmpty());
    tickUntilTaken();
    EXPECT_EQ (processor.getRenderWav(), renderedWith (take, access->curves()));

    // Undo: the same take with the curves from before, rendered again; redo brings the edit back.
    const auto edited = access->curves();
    panel.stepHistory (-1);
    EXPECT_EQ (window->createLiveCurvesTree().toXmlString(), before.toXmlString());
    EXPECT_EQ (take->liveCurves.toXmlString(), before.toXmlString());
    EXPECT_TRUE (access->dirty());
    tickUntilTaken();
    // The curves from before the edit were flat, so undoing gives back the take's original bytes.
    EXPECT_EQ (processor.getRenderWav(), take->wav);
    panel.stepHistory (1);
    EXPECT_TRUE (access->curves() == edited);
    tickUntilTaken();
    EXPECT_EQ (processor.getRenderWav(), renderedWith (take, edited));
}

// Cancels a drag whose curves are already in the render step. Restoring the curves is not enough
// there: the held result is out of date, so another render must follow it.
TEST_F (LiveCurvesWindow, CancelRestoresTheSnapshotAndAddsNothing)
{
    auto take = deliverAndSettle (makeLiveTake (0.5f));
    showCurves();
    const auto before = access->curves();
    const auto treeBefore = take->liveCurves.toXmlString();

    render.hold();
    press (at (0.5, 1.0));
    dragTo (at (0.5, 0.4));
    // The snapshot holds the curves from before the gesture, while the curves themselves already
    // follow the mouse.
    EXPECT_TRUE (LiveCurves::fromValueTree (access->snapshot()) == before);
    tick(); // the dragged curves are posted
    ASSERT_TRUE (render.waitForCalls (2));
    EXPECT_TRUE (render.calls().back() != before);

    EXPECT_TRUE (access->graph().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (access->graph().isDragging());
    EXPECT_TRUE (access->curves() == before);
    EXPECT_TRUE (access->dirty()) << "the reverted curves are rendered again";
    // The button is still down when Escape is pressed, so a release follows. It must not commit
    // the gesture that was just cancelled.
    release (at (0.5, 0.4));
    EXPECT_EQ (access->panel().history.size(), 1u);
    EXPECT_EQ (take->liveCurves.toXmlString(), treeBefore);

    render.releaseAll();
    tickUntil ([&] { return ! access->pending() && ! access->dirty(); });
    EXPECT_TRUE (render.calls().back() == before);
    EXPECT_EQ (processor.getRenderWav(), take->wav);
}

// Delivers a second take while a drag of the first is in progress and its render is held, so both
// have to be dropped.
TEST_F (LiveCurvesWindow, ANewTakeDropsTheOldGestureAndRender)
{
    auto first = deliverAndSettle (makeLiveTake (0.5f));
    showCurves();
    render.hold();
    press (at (0.5, 1.0));
    dragTo (at (0.5, 1.5));
    tick();
    ASSERT_TRUE (render.waitForCalls (2));

    // The next take comes with curves of its own (as a recalled one does); the old drag is
    // reverted, its render dropped.
    auto second = access->deliver (processor, makeLiveTake (0.25f));
    // Set after the delivery but before the tick, in time for the window to load the take's curves
    // when it starts to follow it.
    second->liveCurves = withAccent (0.5).toValueTree();
    const auto revision = processor.getRenderRevision();
    tick();
    EXPECT_FALSE (access->graph().isDragging());
    EXPECT_EQ (first->liveCurves.isValid(), false);
    EXPECT_EQ (access->liveTake(), second);
    EXPECT_TRUE (access->curves() == withAccent (0.5));
    render.releaseAll();
    tickUntil ([&] { return ! access->pending() && ! access->dirty(); });
    EXPECT_EQ (processor.getRenderWav(), renderedWith (second, withAccent (0.5)));
    // If the first take's held render had been installed too, the count would be higher by two.
    EXPECT_EQ (processor.getRenderRevision(), revision + 1) << "only the new take's render was installed";
    EXPECT_EQ (access->panel().history.size(), 2u) << "the reverted drag left no entry";
}

TEST_F (LiveCurvesWindow, ClosingTheWindowDuringARenderInstallsNothing)
{
    auto take = deliverAndSettle (makeLiveTake (0.5f));
    const auto revision = processor.getRenderRevision();
    render.hold();
    edit (withAccent (0.5));
    tick();
    ASSERT_TRUE (render.waitForCalls (2));

    // Destroying the window blocks this thread until the worker ends, so another thread has to
    // release the held render. The short delay gives the destructor time to begin waiting.
    std::thread releaser ([this] {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        render.releaseAll();
    });
    window.reset(); // joins the worker once its render ends
    releaser.join();
    EXPECT_EQ (processor.getRenderRevision(), revision);
    EXPECT_EQ (processor.getRenderWav(), take->wav);
}

// Separates a committed edit from an unfinished one: detaching must keep the first, which is still
// rendering, and throw away the second.
TEST_F (LiveCurvesWindow, DetachingFinishesTheRenderAfterRevertingTheDrag)
{
    auto take = deliverAndSettle (makeLiveTake (0.5f));
    showCurves();
    processor.setMainComponent (window.get());

    // A committed edit still rendering, and a second drag in progress.
    render.hold();
    press (at (0.5, 1.0));
    dragTo (at (0.5, 0.5));
    release (at (0.5, 0.5));
    const auto committed = access->curves();
    tick();
    ASSERT_TRUE (render.waitForCalls (2));
    // Grabs the point where the first drag left it. This gesture is never released, so its value
    // of 1.8 must not show up in the result.
    press (at (0.5, 0.5));
    dragTo (at (0.5, 1.8));

    std::thread releaser ([this] {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        render.releaseAll();
    });
    processor.setMainComponent (nullptr); // the window comes to rest: waits for the render
    releaser.join();

    EXPECT_FALSE (access->graph().isDragging());
    EXPECT_TRUE (access->curves() == committed);
    EXPECT_FALSE (access->pending());
    // The render was held when detaching began, so finding its audio here means that the window
    // waited for it and did not drop it.
    EXPECT_EQ (processor.getRenderWav(), renderedWith (take, committed));
}

// Asset 0 is the live take and asset n belongs to panel slot n - 1. Comparing asset pointers shows
// which were rebuilt and which were kept.
TEST_F (LiveCurvesWindow, AssetsAreRebuiltOnlyWhereTheirInputsChanged)
{
    auto current = deliverAndSettle (makeLiveTake (0.5f));
    auto& panel = access->panel();
    auto bent = std::make_shared<RenderedTake> (makeLiveTake (0.4f));
    auto tree = withAccent (0.5).toValueTree();
    // Gives this take a timing range of its own, different from the -8 on the window's slider.
    tree.setProperty ("timingMin", -3.0, nullptr);
    bent->liveCurves = tree;
    auto plain = std::make_shared<RenderedTake> (makeLiveTake (0.3f));
    panel.slots[0] = bent;
    panel.slots[1] = plain;
    panel.slots[2] = current;
    ++access->takeCounter();
    window->rebuildMidiPerformance();

    auto set = processor.getAssetSet();
    EXPECT_EQ (set.assets[0], access->liveAsset());
    EXPECT_EQ (set.assets[3], access->liveAsset()) << "a variation that is the live take plays its live audio";
    ASSERT_NE (set.assets[1], nullptr);
    ASSERT_NE (set.assets[2], nullptr);
    EXPECT_EQ (set.assets[4], nullptr);
    // The take's 0.4 times its own accent of 0.5, although the window's curves are flat.
    EXPECT_NEAR (set.assets[1]->buffer.getSample (0, 0), 0.2f, 1e-5) << "V1 plays with its own curves";
    EXPECT_NEAR (set.assets[2]->buffer.getSample (0, 0), 0.3f, 1e-5);
    EXPECT_EQ (set.assets[1]->arrangement, nullptr);
    EXPECT_EQ (set.groups[0].size(), 8u);
    EXPECT_TRUE (set.groups[3].empty());

    // A selection changes the slice groups only.
    access->takeView().setSelectedEvents ({ 3, 5 });
    window->rebuildMidiPerformance();
    auto selected = processor.getAssetSet();
    EXPECT_EQ (selected.assets, set.assets);
    EXPECT_EQ (selected.groups[3], (std::vector<int> { 2, 4 }));

    // A changed signature rebuilds only the slots whose take or curves changed.
    plain->liveCurves = withAccent (0.5).toValueTree();
    ++access->takeCounter();
    window->rebuildMidiPerformance();
    auto changed = processor.getAssetSet();
    EXPECT_EQ (changed.assets[0], set.assets[0]);
    EXPECT_EQ (changed.assets[1], set.assets[1]);
    EXPECT_NE (changed.assets[2], set.assets[2]);
    // 0.3 from the take, now times the accent of 0.5 it has just been given.
    EXPECT_NEAR (changed.assets[2]->buffer.getSample (0, 0), 0.15f, 1e-5);

    // While the live take is being edited, its variation slot keeps what it had; the result
    // brings the new asset to both of its slots.
    edit (withAccent (0.5));
    // Commits the edit, so the next rebuild sees changed curves for the slot that holds the live
    // take while its new audio is not ready yet.
    window->commitCurveEdit();
    window->rebuildMidiPerformance();
    EXPECT_EQ (processor.getAssetSet().assets[3], set.assets[3]);
    tickUntilTaken();
    EXPECT_EQ (processor.getAssetSet().assets[0], access->liveAsset());
    EXPECT_EQ (processor.getAssetSet().assets[3], access->liveAsset());
    EXPECT_NE (access->liveAsset(), set.assets[3]);
    EXPECT_NEAR (processor.getAssetSet().assets[0]->buffer.getSample (0, 0), 0.25f, 1e-5);

    // The MIDI map shows what the processor holds.
    access->midiMap().setVisible (true);
    window->rebuildMidiPerformance();
    EXPECT_EQ (access->midiMap().performanceBlock, &processor.getPerformanceControls());
    EXPECT_EQ (access->windowAssets().assets, processor.getAssetSet().assets);
}

// Follows one asset until it is freed. The audio thread should not release memory, so a replaced
// set goes back to the processor and is freed from the window's side.
TEST_F (LiveCurvesWindow, SetsTheAudioThreadGaveBackAreFreedThroughTheProcessor)
{
    deliverAndSettle (makeLiveTake (0.5f));
    auto& panel = access->panel();
    panel.slots[0] = std::make_shared<RenderedTake> (makeLiveTake (0.4f));
    ++access->takeCounter();
    window->rebuildMidiPerformance();
    // A weak pointer observes the asset without keeping it alive, so it expires exactly when the
    // last real owner lets go.
    std::weak_ptr<const quimber::MidiPerformance::Asset> old = processor.getAssetSet().assets[1];
    ASSERT_FALSE (old.expired());

    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    processor.processBlock (block, midi); // the audio thread adopts the set holding it

    // Replaces the take in the slot, so the next set no longer contains the old asset. Only the
    // set the audio thread has adopted still does.
    panel.slots[0] = std::make_shared<RenderedTake> (makeLiveTake (0.3f));
    ++access->takeCounter();
    window->rebuildMidiPerformance();
    processor.processBlock (block, midi); // and gives it back
    EXPECT_FALSE (old.expired()) << "only the returned set holds it now";

    window->rebuildMidiPerformance(); // nothing to rebuild, but the returned set is freed
    EXPECT_TRUE (old.expired());
}

// Advanced and the curves share the lower part of the window, so showing one has to switch off the
// other. Each way of hiding the curves is tried during a drag, which must be reverted and not
// committed.
TEST_F (LiveCurvesWindow, CurvesAndAdvancedShowOneLowerPanelAndCancelADrag)
{
    deliverAndSettle (makeLiveTake (0.5f));
    auto& panel = access->panel();
    panel.advancedToggle.setToggleState (true, juce::dontSendNotification);
    window->resized();

    showCurves();
    EXPECT_TRUE (access->curvesShown());
    EXPECT_FALSE (panel.advancedToggle.getToggleState());
    EXPECT_TRUE (panel.curvesButton.getToggleState());

    // Advanced on: the curves go and the drag is reverted.
    const auto before = access->curves();
    press (at (0.5, 1.0));
    dragTo (at (0.5, 1.7));
    ASSERT_TRUE (access->graph().isDragging());
    panel.advancedToggle.setToggleState (true, juce::dontSendNotification);
    // The toggle was set without a notification, so its handler is called by hand to complete the
    // click.
    panel.advancedToggle.onClick();
    EXPECT_FALSE (access->graph().isDragging());
    EXPECT_TRUE (access->curves() == before);
    EXPECT_FALSE (access->curvesShown());
    EXPECT_FALSE (access->editor().isVisible());
    EXPECT_FALSE (panel.curvesButton.getToggleState());

    // CURVES again, a drag, and CURVES to hide: reverted as well.
    showCurves();
    press (at (0.5, 1.0));
    dragTo (at (0.5, 0.3));
    panel.curvesButton.onClick();
    EXPECT_FALSE (access->graph().isDragging());
    EXPECT_TRUE (access->curves() == before);
    EXPECT_FALSE (access->editor().isVisible());
}

TEST_F (LiveCurvesWindow, LongTakesShowTheirLastColumns)
{
    // 4,000,000 frames: a column's first sample times the column count passes 2^31. The take's
    // own audio plays no part: the render step gives the long result.
    constexpr int frames = 4000000;
    // The first frame of the last of 540 columns: 539 x 4000000 / 540 is 3992592 after rounding
    // down. The product, 2156000000, does not fit in 32 bits, hence the long long.
    const int lastStart = (int) (539LL * frames / 540);
    auto take = makeLiveTake (0.5f);
    take.arrangement.frames = frames;

    // The fixture's window already has its render step, so it is replaced by one whose step
    // returns the prepared result whatever arguments it gets.
    window.reset();
    LiveRenderResult canned;
    canned.audio.setSize (2, frames);
    canned.audio.clear();
    // The frame just before the last column, so it must count towards column 538. The other marked
    // frame, the very last, must count towards column 539, and its peak is 0.5 because the sign is
    // dropped.
    canned.audio.setSample (0, lastStart - 1, 0.25f);
    canned.audio.setSample (1, frames - 1, -0.5f);
    canned.wav = quimber::test::makeWav (canned.audio, takeRate);
    canned.arrangement = std::make_shared<const quimber::Arrangement> (take.arrangement);
    window = std::make_unique<FullMainComponent> ([&canned] (auto&&...) { return canned; });
    window->attachProcessor (&processor);
    access = std::make_unique<Access> (Access { *window });

    access->deliver (processor, take);
    // Does the tick's part directly: the window takes up the new take, and the next call waits for
    // its result.
    window->followCurrentTake();
    window->updateLiveRender (true);
    ASSERT_FALSE (access->failed());
    const auto& peaks = access->editor().getBackgroundPeaks();
    // A neighbour that must stay silent, which shows that the 0.25 did not spill over into an
    // earlier column.
    EXPECT_EQ (peaks[537], 0.0f);
    EXPECT_EQ (peaks[538], 0.25f);
    EXPECT_EQ (peaks[539], 0.5f);
    EXPECT_FLOAT_EQ (access->takeView().getPeaks().back(), 0.5f);
    EXPECT_EQ (processor.getRenderWav(), canned.wav);
}

// Opens the dialog, fills it in without confirming it, and destroys the window. The dialog must go
// with it, and the typed values must reach neither the take nor the history.
TEST_F (LiveCurvesWindow, TheExactValueDialogClosesWithTheWindow)
{
    if (! prepareDesktopForTests())
        GTEST_SKIP() << "the dialog is a desktop window: run under xvfb-run";

    auto take = deliverAndSettle (makeLiveTake (0.5f));
    showCurves();
    // Three points make index 1 the middle one, and updateControls() lets the editor see the curve
    // that was written directly.
    access->curves().curves[0].points = { { 0.0, 1.0 }, { 0.5, 1.5 }, { 1.0, 1.0 } };
    access->editor().updateControls();
    const auto historyBefore = access->panel().history.size();

    quimber::showCurvePointDialog (access->graph(), 1);
    // Becomes null when the dialog is deleted, so it can be checked after the window has gone.
    juce::Component::SafePointer<juce::AlertWindow> dialog (access->editor().getPointDialog());
    ASSERT_NE (dialog, nullptr);
    dialog->getTextEditor ("x")->setText ("25");
    dialog->getTextEditor ("y")->setText ("80");

    access.reset();
    window.reset();
    EXPECT_EQ (dialog, nullptr);
    // Runs messages that were still queued when the window was destroyed, so a late dialog
    // callback would happen here and not after the test.
    deliverPostedMessages();
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ (take->liveCurves.isValid(), false) << "nothing was applied or committed";
    EXPECT_EQ (historyBefore, 1u);
}
