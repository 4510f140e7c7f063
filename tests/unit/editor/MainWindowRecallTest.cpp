/*
 * Checks what a window does when an earlier take is recalled, when its empty take slots are filled
 * and when it returns to the selected style. The fixture loads two sources and makes one take; a
 * test copies that take, changes its controls, rhythm or rates, and hands the copy to restoreTake.
 * Afterwards the window, the engine and the processor are read separately, because each holds its
 * own copy of values such as tempo and style. The clock is a fixture variable, so a scheduled time
 * can be compared exactly.
 */
#include "editor/main/TransportTexts.h"
#include "editor/panels/WorkflowSlots.h"
#include "tests/unit/common/ProcessorTestAccess.h"
#include "tests/unit/common/TestAudio.h"
#include "tests/unit/editor/MainWindowStateTestAccess.h"

using namespace statetest;

namespace
{
// A window with both sources loaded and one take made; Host Sync off so the tempo is the window's.
class MainWindowRecall : public ::testing::Test
{
protected:
    // The order counts: both sources must be in place before CREATE, and Host Sync must be off by
    // then so that the take gets the window's tempo. A fatal failure in SetUp makes GoogleTest
    // skip the test body, so the tests can use base without checking it.
    void SetUp() override
    {
        ASSERT_TRUE (in.window.loadSourceFile (sources.a, 0));
        ASSERT_TRUE (in.window.loadSourceFile (sources.b, 1));
        access.hostSyncEnabled() = false;
        access.setClock ([this] { return now; });
        access.clickCreate();
        base = access.panel().currentTake();
        ASSERT_NE (base, nullptr) << access.status();
    }

    // A copy of the made take with other Controls values, recallable onto these sources.
    std::shared_ptr<quimber::RenderedTake> variant (const std::function<void (quimber::RenderedTake&)>& change)
    {
        // Works on a clone, so base stays as it was made and a test can still recall it at the
        // end.
        auto take = quimber::cloneTake (base);
        // A recall is refused unless the take's source generation equals the engine's, so the copy
        // is stamped with the current one before the test's own change runs.
        take->sourceGeneration = access.engine().getSourceGeneration();
        change (*take);
        return take;
    }

    // Members are built in this order and destroyed in reverse: the sandboxed home stands before
    // the window is built and outlasts it, and access can bind to in.access only once in exists.
    SandboxHome home;
    Sources sources;
    Instance in;
    MainWindowStateTestAccess& access = in.access;
    std::shared_ptr<quimber::RenderedTake> base;
    // Must not be zero: a due time of 0.0 means that nothing is scheduled, and due times are
    // counted from this value.
    double now = 50000.0;
};

float parameter (QuimberAudioProcessor& p, const char* id)
{
    return p.getParameterValue (id);
}
} // namespace

// Each row recalls a variant of the same take into a window whose tempo and knobs were moved away,
// then checks that every holder of a value has followed.
TEST_F (MainWindowRecall, RecallBringsTheTakesControlsBack)
{
    struct Case
    {
        const char* what;
        std::function<void (quimber::RenderedTake&)> change;
        float bpm;
        int styleIndex;
        double timingMin, timingMax, swing;
    };
    using Values = std::vector<std::pair<const char*, juce::String>>;
    // Controls hold their values as text, so the recall has to parse them. The pairs are captured
    // by value because the returned function runs after the argument is gone.
    const auto set = [] (Values values)
    {
        return [values] (quimber::RenderedTake& t)
        {
            for (const auto& [name, text] : values)
                t.controls.setProperty (name, text, nullptr);
        };
    };
    // Tempos outside 60 to 200 land on the nearer end: 250 gives 200 and 12 gives 60. Text that is
    // no finite number gives 120, not the 150 the window stood at. Style 500 ends on index 88, the
    // last.
    const Case cases[] = {
        { "as made", [] (quimber::RenderedTake&) {}, 120.0f, 0, -0.8, 0.8, 0.0 },
        { "tempo above the range", set (Values { { "bpm", "250" } }), 200.0f, 0, -0.8, 0.8, 0.0 },
        { "tempo below the range", set (Values { { "bpm", "12" } }), 60.0f, 0, -0.8, 0.8, 0.0 },
        { "tempo not a number", set (Values { { "bpm", "abc" } }), 120.0f, 0, -0.8, 0.8, 0.0 },
        { "tempo not finite", set (Values { { "bpm", "inf" } }), 120.0f, 0, -0.8, 0.8, 0.0 },
        { "style and timing", set (Values { { "bpm", "133.5" }, { "preset", "58" }, { "timingMin", "-3" }, { "timingMax", "2.4" } }),
          133.5f, 58, -3.0, 2.4, 0.0 },
        { "style past the list", set (Values { { "preset", "500" } }), 120.0f, 88, -0.8, 0.8, 0.0 },
        { "no swing stored is straight", [] (quimber::RenderedTake& t) { t.controls.removeProperty ("swing", nullptr); },
          120.0f, 0, -0.8, 0.8, 0.0 },
        { "a swing", set (Values { { "swing", "28" } }), 120.0f, 0, -0.8, 0.8, 28.0 },
        { "live curves set the timing knobs", [set] (quimber::RenderedTake& t)
          {
              // The two places disagree on purpose: Controls say -3 to 2.4, the live curves say
              // -6.2 to 5, and the knobs must show the curves' range.
              set (Values { { "timingMin", "-3" }, { "timingMax", "2.4" } }) (t);
              t.liveCurves = juce::ValueTree ("LiveCurves", { { "timingMin", -6.2 }, { "timingMax", 5.0 } });
          }, 120.0f, 0, -6.2, 5.0, 0.0 },
        { "live curves without a range keep the Controls timing", [set] (quimber::RenderedTake& t)
          {
              // Here the curves have no timingMin and a timingMax that is not a number, so neither
              // end may replace the Controls' -3 and 2.4.
              set (Values { { "timingMin", "-3" }, { "timingMax", "2.4" } }) (t);
              t.liveCurves = juce::ValueTree ("LiveCurves", { { "timingMax", "nan" } });
          }, 120.0f, 0, -3.0, 2.4, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Between recalls the knobs move away, so that each value is really set by the recall.
        access.knob ("timingMin").setValue (-10.0, juce::dontSendNotification);
        // Without a notification the window's listeners do not run, so only the knob itself moves.
        access.knob ("timingMax").setValue (10.0, juce::dontSendNotification);
        access.knob ("swing").setValue (77.0, juce::dontSendNotification);
        access.bpm() = 150.0f;

        const auto take = variant (c.change);
        in.window.restoreTake (take);

        EXPECT_EQ (access.bpm(), c.bpm);
        EXPECT_EQ (access.tempoEditor().getText(), transport::tempoText (c.bpm));
        EXPECT_EQ (parameter (in.processor, "bpm"), c.bpm) << "Host Sync is off: the host follows";
        // Box ids are one above the style index, since a JUCE combo box keeps id 0 for "nothing
        // selected". Style 58 is therefore id 59.
        EXPECT_EQ (access.styleBox().getSelectedId(), c.styleIndex + 1);
        EXPECT_EQ (access.engine().getPatternIndex(), c.styleIndex);
        EXPECT_EQ ((int) parameter (in.processor, "pattern"), c.styleIndex);
        EXPECT_NEAR (access.knob ("timingMin").getValue(), c.timingMin, 1e-9);
        EXPECT_NEAR (access.knob ("timingMax").getValue(), c.timingMax, 1e-9);
        EXPECT_EQ (access.knob ("swing").getValue(), c.swing);
        EXPECT_EQ (access.engine().getSwing(), (float) c.swing);

        // The take plays and is shown; its controls are what the window now reads as unchanged.
        EXPECT_EQ (access.renderedWav(), take->wav);
        EXPECT_EQ (in.processor.getRenderWav(), take->wav);
        // Equal XML means that the window sees no difference between its controls and the take it
        // shows, so the recall does not count as an edit.
        EXPECT_EQ (access.lastRenderedControlsXml(), in.window.createControlsTree().toXmlString());
        EXPECT_FALSE (access.restoringState());
        EXPECT_EQ (access.autoRegenerateAtMs(), 0.0);
    }
}

// Covers what a recall takes from the take beyond the plain knobs, and what it must leave alone:
// Host Sync and Auto Remix belong to the window.
TEST_F (MainWindowRecall, RecallKeepsTheTakesOwnRhythmRatesAndRanges)
{
    const auto take = variant ([] (quimber::RenderedTake& t)
    {
        // The rhythm is a field of the take while its custom mark is a Controls property. The
        // panel has to end up with both.
        t.pattern = "1200120012001200";
        t.controls.setProperty ("custom", "1", nullptr);
        t.controls.setProperty ("varietyA", "6", nullptr);
        t.controls.setProperty ("varietyB", "2", nullptr);
        t.controls.setProperty ("rangeStart1", "0.25", nullptr);
        t.controls.setProperty ("rangeEnd1", "0.5", nullptr);
        t.controls.setProperty ("phraseBars", "2", nullptr);
        // Only A's rate is changed; B keeps the rate of the copied take, so 44100 is still
        // expected for it below.
        t.rateA = 48000.0;
    });
    // With Auto Remix off a due time of 0.0 would prove little, so it is switched on before the
    // recall.
    access.autoRemix() = true;
    const bool hostSync = access.hostSyncEnabled();
    in.window.restoreTake (take);

    EXPECT_EQ (access.panel().pattern, "1200120012001200");
    EXPECT_TRUE (access.panel().customPattern);
    EXPECT_EQ (access.engine().getSettings().varietyA, 6);
    EXPECT_EQ (access.engine().getSettings().varietyB, 2);
    EXPECT_EQ (access.selection (1).rangeStart, 0.25);
    EXPECT_EQ (access.eventCurves().phraseBars, 2);
    EXPECT_EQ (access.engine().getSources().getSampleRate (0), 48000.0);
    EXPECT_EQ (access.sourceRate (0), 48000.0);
    EXPECT_EQ (access.sourceRate (1), 44100.0);
    EXPECT_EQ (access.hostSyncEnabled(), hostSync) << "a recall never changes the flags";
    EXPECT_TRUE (access.autoRemix());
    EXPECT_EQ (access.autoRegenerateAtMs(), 0.0) << "and schedules nothing";
}

// Recall and CREATE each bring Source B to another rate; back at its own rate it is the decoded
// file again, and at the take's rate the same copy each time.
TEST_F (MainWindowRecall, ASourceBackAtItsOwnRateIsItsDecodedFile)
{
    // Two engines outside the window supply the expected audio: one holds Source B as decoded, the
    // other the same file brought down to 22050 Hz.
    RemixAudioProcessor decoded, lowered;
    ASSERT_TRUE (decoded.loadSource (sources.b, 1));
    ASSERT_TRUE (lowered.loadSource (sources.b, 1));
    ASSERT_TRUE (lowered.resampleSource (1, 22050.0));
    // Slice starts are sample positions and so belong to one rate: one second in is sample 44100
    // in the decoded file but 22050 here. The take must carry the list that fits its rate.
    const auto lower = variant ([&lowered] (quimber::RenderedTake& t)
    {
        t.rateB = 22050.0;
        t.slices[1] = lowered.getSlices (1);
    });
    // Asks the engine anew at each call, because a change of rate may replace the buffer. The
    // declared return type keeps it a reference instead of a copy of the audio.
    const auto& b = [this]() -> const juce::AudioBuffer<float>& { return *access.engine().getSources().getBuffer (1); };

    in.window.restoreTake (lower);
    ASSERT_EQ (access.engine().getSources().getSampleRate (1), 22050.0);
    EXPECT_TRUE (quimber::test::bitIdentical (b(), *lowered.getSources().getBuffer (1)));

    access.clickCreate(); // A is at 44.1 kHz: B follows
    EXPECT_EQ (access.sourceRate (1), 44100.0);
    // Bit identity rules out that B was converted up from the 22050 Hz copy, which has lost the
    // upper half of the spectrum.
    EXPECT_TRUE (quimber::test::bitIdentical (b(), *decoded.getSources().getBuffer (1)));
    EXPECT_EQ (access.engine().getSavedSlices (1).size(), decoded.getSavedSlices (1).size());
    for (size_t k = 0; k < decoded.getSavedSlices (1).size(); ++k)
        EXPECT_EQ (access.engine().getSavedSlices (1)[k].start, decoded.getSavedSlices (1)[k].start);

    // Going down a second time must give the same samples as the first, so repeated recalls do not
    // wear the audio. The last recall then goes back up without CREATE.
    in.window.restoreTake (lower);
    EXPECT_TRUE (quimber::test::bitIdentical (b(), *lowered.getSources().getBuffer (1)));
    in.window.restoreTake (base);
    EXPECT_EQ (access.sourceRate (1), 44100.0);
    EXPECT_TRUE (quimber::test::bitIdentical (b(), *decoded.getSources().getBuffer (1)));
}

TEST_F (MainWindowRecall, ATakeOfOtherSourcesIsNotRecalled)
{
    // 180 differs from the window's 120, so a recall that went through by mistake would show in
    // the tempo.
    const auto take = variant ([] (quimber::RenderedTake& t) { t.controls.setProperty ("bpm", "180", nullptr); });
    take->sourceGeneration += 1;
    const auto wav = access.renderedWav();
    in.window.restoreTake (take);
    EXPECT_EQ (access.bpm(), 120.0f);
    EXPECT_EQ (access.renderedWav(), wav);
    in.window.restoreTake (nullptr);
    EXPECT_EQ (access.renderedWav(), wav);
}

TEST_F (MainWindowRecall, FillEmptyTakesFillsOnlyTheEmptySlots)
{
    auto& panel = access.panel();
    // After CREATE the slots are still empty; clicking a card puts the current take in it. Slots 1
    // and 3 stay empty, hence two new takes and a history longer by two.
    panel.cardClicked (0);
    panel.cardClicked (2);
    const auto kept0 = panel.slots[0]->takeId, kept2 = panel.slots[2]->takeId;
    const auto history = panel.history.size();
    access.autoRemix() = true;

    in.window.fillEmptyTakes();

    EXPECT_EQ (access.status(), "Saved 2 new take(s). Existing takes kept. Click V1-V4 to compare.");
    EXPECT_EQ (panel.slots[0]->takeId, kept0);
    EXPECT_EQ (panel.slots[2]->takeId, kept2);
    ASSERT_NE (panel.slots[1], nullptr);
    ASSERT_NE (panel.slots[3], nullptr);
    EXPECT_NE (panel.slots[1]->seed, panel.slots[3]->seed) << "independent takes";
    EXPECT_NE (panel.slots[1]->wav, panel.slots[3]->wav);
    EXPECT_EQ (panel.history.size(), history + 2);
    EXPECT_FALSE (access.fillingEmptyTakes());
    EXPECT_EQ (access.autoRegenerateAtMs(), 0.0) << "nothing scheduled while filling";

    // Nothing empty: nothing happens.
    const auto status = access.status();
    in.window.fillEmptyTakes();
    EXPECT_EQ (panel.history.size(), history + 2);
    EXPECT_EQ (access.status(), status);

    // All four empty: four takes.
    panel.slots = {};
    in.window.fillEmptyTakes();
    EXPECT_EQ (access.status(), "Saved 4 new take(s). Existing takes kept. Click V1-V4 to compare.");
    for (const auto& slot : panel.slots)
        EXPECT_NE (slot, nullptr);
}

TEST_F (MainWindowRecall, FillEmptyTakesStopsWhenATakeCannotBeMade)
{
    auto& panel = access.panel();
    const auto history = panel.history.size();

    access.fillingEmptyTakes() = true; // already filling: nothing more
    in.window.fillEmptyTakes();
    EXPECT_EQ (panel.history.size(), history);
    // The flag must be cleared again, or the next call would stop at the guard before it reached
    // the tempo.
    access.fillingEmptyTakes() = false;

    // Written straight into the window's variable, past the 60 to 200 check of the tempo field.
    // Making the first take fails, and the fill ends with a count of 0 in the status line.
    access.bpm() = 500.0f; // no take at this tempo
    in.window.fillEmptyTakes();
    EXPECT_EQ (access.status(), "Saved 0 new take(s). Existing takes kept. Click V1-V4 to compare.");
    EXPECT_EQ (panel.history.size(), history);
    for (const auto& slot : panel.slots)
        EXPECT_EQ (slot, nullptr);

    // Without sources nothing happens and nothing is said.
    Instance empty;
    const auto status = empty.access.status();
    empty.window.fillEmptyTakes();
    EXPECT_EQ (empty.access.status(), status);
    EXPECT_TRUE (empty.access.panel().history.empty());
}

TEST_F (MainWindowRecall, UseSelectedStyleLeavesTheExactRhythm)
{
    access.selectStyle (31);
    access.panel().setPattern ("1111222211112222", true);
    access.autoRemix() = true;

    in.window.useSelectedStyle();
    EXPECT_EQ (access.panel().pattern, juce::String (access.engine().getPattern (31).roles));
    EXPECT_FALSE (access.panel().customPattern);
    // The due time lies 180 ms after the injected clock: 50000 + 180 = 50180.
    EXPECT_EQ (access.autoRegenerateAtMs(), now + 180.0);

    access.autoRegenerateAtMs() = 0.0;
    access.restoringState() = true;
    in.window.useSelectedStyle();
    EXPECT_EQ (access.autoRegenerateAtMs(), 0.0) << "nothing scheduled while a state is restored";
}

TEST_F (MainWindowRecall, TheAutoButtonsFollowTheSelectedStyle)
{
    access.selectStyle (58); // garage.uk.3
    // Called by hand, so that the tooltips are brought up to date without a message loop to run
    // the timer.
    in.window.timerCallback();
    EXPECT_EQ (access.autoButton (3).getTooltip(), "Delay the second eighth note. Auto sets 42% for UK Garage.");
    EXPECT_EQ (access.autoButton (0).getTooltip(), "Shape slice lengths. Auto sets 38% for UK Garage.");
    EXPECT_EQ (access.autoButton (1).getTooltip(), "Vary slice lengths. Auto sets 10 ms for UK Garage.");
    EXPECT_EQ (access.autoButton (2).getTooltip(), "Add fills in eligible style gaps. Auto sets 23% for UK Garage.");
    EXPECT_EQ (access.useSelectedStyleButton().getTooltip(), "Return to the selected style. Imported rhythms keep their exact rests.");

    // The two clicks take different routes, the button's own handler and the window's listener
    // method. Both must set the amount the tooltip names: 42 for swing, 23 for fills.
    access.autoButton (3).onClick();
    in.window.buttonClicked (&access.autoButton (2));
    EXPECT_EQ (access.knob ("swing").getValue(), 42.0);
    EXPECT_EQ (access.knob ("fills").getValue(), 23.0);

    access.selectStyle (5); // Deep House
    in.window.timerCallback();
    EXPECT_EQ (access.autoButton (3).getTooltip(), "Delay the second eighth note. Auto sets 2% for Deep House.");
}
