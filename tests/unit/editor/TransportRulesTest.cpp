/*
 * Pins the decisions behind the transport display: button looks, tempo thresholds, regeneration
 * timing, playheads, the state signature, message holding and capture throttling. Times are passed
 * in as millisecond numbers instead of being read from a clock, so the tests can step through them
 * exactly and even run them backwards. StatusMessageHold and CaptureThrottle carry state from one
 * call to the next, so the order of the calls in their tests matters. The other checks hand plain
 * arguments to functions, mostly from tables.
 */
#include "editor/main/CaptureThrottle.h"
#include "editor/main/StatusMessageHold.h"
#include "editor/main/TransportRules.h"
#include "editor/main/TransportTexts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace transport;

TEST (TransportTexts, PlayButtonByPriority)
{
    const char* follow = "Transport follows your DAW. Stop the host transport to stop playback.";
    const char* audition = "Audition the rendered loop through the host audio output.";
    struct Case { bool take, hostShown; int voices; bool preview; const char* text; bool enabled; const char* tooltip; };
    // With neither host nor voices, preview picks STOP over PLAY, and a missing take disables
    // PLAY. The tooltip depends on the host alone: it changes in the last two rows and nowhere
    // else.
    const Case cases[] = {
        { false, false, 0, false, "PLAY", false, audition },
        { true, false, 0, false, "PLAY", true, audition },
        { true, false, 0, true, "STOP", true, audition },
        { true, false, 3, true, "STOP MIDI", true, audition },       // voices before the take's own state
        { true, true, 3, true, "HOST PLAYING", false, follow },      // the host before everything
        { false, true, 0, false, "HOST PLAYING", false, follow },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto look = playButtonLook (c.take, c.hostShown, c.voices, c.preview);
        EXPECT_EQ (look.text, c.text);
        EXPECT_EQ (look.enabled, c.enabled);
        EXPECT_EQ (look.tooltip, c.tooltip);
    }
}

TEST (TransportTexts, CreateFillAndSourceButtons)
{
    EXPECT_EQ (createButtonText (true), "UPDATE TAKE ALL");
    EXPECT_EQ (createButtonText (false), "NEW TAKE ALL");

    // The text depends only on the count of empty slots, while enabling needs both conditions:
    // with create false and 2 empty slots the wording stays but the button is disabled.
    struct Fill { bool create; int empty; const char* text; bool enabled; };
    for (const auto& c : { Fill { true, 4, "Fill empty takes", true }, Fill { true, 1, "Fill empty takes", true },
                           Fill { false, 2, "Fill empty takes", false }, Fill { true, 0, "4 takes saved", false } })
    {
        const auto look = fillEmptyButtonLook (c.create, c.empty);
        EXPECT_EQ (look.text, c.text) << c.empty;
        EXPECT_EQ (look.enabled, c.enabled) << c.create << " " << c.empty;
        EXPECT_EQ (look.tooltip, c.empty > 0 ? "Generate independent takes in free slots. Existing saved takes are kept."
                                             : "All slots are filled. Right-click a card to replace or clear it.");
    }

    // Zoom is judged before the range: at zoom 4 the range 0.2 to 0.6 still gives "Full", and only
    // at zoom 1 does it give "Part". The button is disabled in just one state, zoom 1 over the
    // whole range. An end of 0.999 already counts as a part, so there is no rounding up to the
    // whole.
    struct View { double zoom, start, end; const char* text; bool enabled; };
    for (const auto& c : { View { 1.0, 0.0, 1.0, "Full", false }, View { 2.0, 0.0, 1.0, "Full", true },
                           View { 1.0, 0.2, 0.6, "Part", true }, View { 4.0, 0.2, 0.6, "Full", true },
                           View { 1.0, 0.0, 0.999, "Part", true } })
    {
        const auto look = fullViewButtonLook (c.zoom, c.start, c.end);
        EXPECT_EQ (look.text, c.text) << c.zoom << " " << c.start << " " << c.end;
        EXPECT_EQ (look.enabled, c.enabled) << c.zoom << " " << c.start << " " << c.end;
    }

    EXPECT_EQ (sourcePlayButtonLook (true, true).text, "Stop");
    EXPECT_EQ (sourcePlayButtonLook (true, false).text, "Play");
    EXPECT_FALSE (sourcePlayButtonLook (false, false).enabled);
}

TEST (TransportRules, ThresholdsOfTheHostTempoAndTheBpmParameter)
{
    // Following needs sync, a valid host tempo and a large enough difference from the shown one. A
    // host at 120.1 against 120.0 is still ignored, while 119.85 is followed, so the threshold
    // works in both directions. NaN must not be followed even with both flags set.
    struct Tempo { bool sync, valid; float shown; double host; bool follows; };
    const Tempo tempos[] = {
        { true, true, 120.0f, 120.05, false }, { true, true, 120.0f, 120.1, false }, { true, true, 120.0f, 120.2, true },
        { true, true, 120.0f, 119.85, true },  { true, true, 120.0f, 250.0, true },  { true, true, 120.0f, 40.0, true },
        { true, false, 120.0f, 130.0, false }, { false, true, 120.0f, 130.0, false },
        { true, true, 120.0f, std::numeric_limits<double>::quiet_NaN(), false },
    };
    for (const auto& c : tempos)
        EXPECT_EQ (followsHostTempo (c.sync, c.valid, c.shown, c.host), c.follows) << c.sync << c.valid << " " << c.host;

    // The tolerance is much finer than the one for the host: 0.005 either way is no move, 0.02
    // either way is one.
    EXPECT_FALSE (bpmParameterMoved (120.0f, 120.005f));
    EXPECT_FALSE (bpmParameterMoved (120.0f, 119.995f));
    EXPECT_TRUE (bpmParameterMoved (120.0f, 120.02f));
    EXPECT_TRUE (bpmParameterMoved (120.0f, 119.98f));

    // Halves go to the even neighbour.
    for (auto [value, index] : { std::pair { 2.5f, 2 }, { 3.5f, 4 }, { 2.49f, 2 }, { 2.51f, 3 }, { -0.5f, 0 }, { 88.0f, 88 } })
        EXPECT_EQ (patternIndex (value), index) << value;
}

TEST (TransportRules, RegenerationScheduleMovesWithEveryChange)
{
    // Changes at 0, 100 and 200 ms, ticks every 33 ms: one run, 180 ms after the last change.
    double scheduled = 0.0;
    std::vector<double> runs;
    // Time starts at 1000 rather than 0 because a schedule of 0 stands for none.
    for (int ms = 0; ms <= 1000; ++ms)
    {
        // Each change overwrites the schedule before it comes due: 1180 becomes 1280 at 100 ms,
        // and that becomes 1380 at 200 ms.
        if (ms == 0 || ms == 100 || ms == 200)
            scheduled = regenerationTime (1000.0 + ms);
        if (ms % 33 == 0 && regenerationDue (scheduled, 1000.0 + ms))
        {
            // Clearing the schedule is what keeps the result at one run; left in place, it would
            // be due again at every later tick.
            scheduled = 0.0;
            runs.push_back (ms);
        }
    }
    ASSERT_EQ (runs.size(), 1u);
    // The run can only fall on a tick, so it comes up to one tick late: the first multiple of 33
    // from 380 on is 396.
    EXPECT_GE (runs[0], 380.0);
    EXPECT_LT (runs[0], 380.0 + 33.0);

    EXPECT_FALSE (regenerationDue (0.0, 1.0e9)) << "0 means none";
}

TEST (TransportRules, PlayheadsAndHostPlaying)
{
    // The position is a fraction of the selected range, mapped onto the whole source: 0.2 + 0.5 *
    // (0.6 - 0.2) = 0.4.
    EXPECT_DOUBLE_EQ (sourcePlayhead (0.5, 0.2, 0.6), 0.4);
    EXPECT_DOUBLE_EQ (sourcePlayhead (0.0, 0.2, 0.6), 0.2);
    // A result of -1 means no playhead. NaN has to end there too, instead of passing through to
    // the drawing position.
    EXPECT_EQ (sourcePlayhead (-1.0, 0.2, 0.6), -1.0);
    EXPECT_EQ (sourcePlayhead (std::nan (""), 0.2, 0.6), -1.0);

    EXPECT_EQ (takePlayhead (true, 0.3, 0.7), -1.0);
    EXPECT_EQ (takePlayhead (false, 0.3, 0.7), 0.3);
    // A negative first position gives way to the second one; the flag in the first argument
    // overrules both.
    EXPECT_EQ (takePlayhead (false, -1.0, 0.7), 0.7);

    // This is the one combination that shows the host as playing. The loop flips one flag at a
    // time, so a condition that gets dropped from the rule fails at its own index.
    EXPECT_TRUE (hostPlayingShown (true, false, false, true, true));
    for (int off = 0; off < 5; ++off)
    {
        bool flags[] = { true, false, false, true, true };
        flags[off] = ! flags[off];
        EXPECT_FALSE (hostPlayingShown (flags[0], flags[1], flags[2], flags[3], flags[4])) << off;
    }
}

TEST (TransportRules, StateSignatureNamesEveryPart)
{
    const auto base = stateSignature ("<Controls/>", 3, 12, true, false, true);
    EXPECT_EQ (base, "<Controls/>3:12HmA");
    // From here on each call differs from the base in one argument, so a part left out of the
    // signature is caught by its own line.
    EXPECT_NE (stateSignature ("<Controls a=\"1\"/>", 3, 12, true, false, true), base);
    EXPECT_NE (stateSignature ("<Controls/>", 4, 12, true, false, true), base);
    EXPECT_NE (stateSignature ("<Controls/>", 3, 13, true, false, true), base);
    EXPECT_NE (stateSignature ("<Controls/>", 3, 12, false, false, true), base);
    EXPECT_NE (stateSignature ("<Controls/>", 3, 12, true, true, true), base);
    EXPECT_NE (stateSignature ("<Controls/>", 3, 12, true, false, false), base);
    // The separator keeps a generation and a counter apart: 31:2 is not 3:12.
    EXPECT_NE (stateSignature ("<Controls/>", 31, 2, true, false, true), base);
}

TEST (StatusMessageHold, KeepsAForeignMessageForItsHoldTimeOnly)
{
    StatusMessageHold hold;
    hold.wrote ("120.0 BPM / Stopped");
    // The arguments are the text now on the line, the time, and the source being auditioned, with
    // -1 for none. Text equal to what wrote was given is not a message, and neither is an empty
    // line.
    EXPECT_FALSE (hold.keepsMessage ("120.0 BPM / Stopped", 0.0, -1)) << "its own text is no message";
    EXPECT_FALSE (hold.keepsMessage ("", 0.0, -1));

    // The first call that sees a message starts its hold, here at 1000. The end is exclusive: one
    // millisecond short of holdMs still keeps it, exactly holdMs does not.
    EXPECT_TRUE (hold.keepsMessage ("Export failed", 1000.0, -1));
    EXPECT_TRUE (hold.keepsMessage ("Export failed", 1000.0 + StatusMessageHold::holdMs - 1.0, -1));
    EXPECT_FALSE (hold.keepsMessage ("Export failed", 1000.0 + StatusMessageHold::holdMs, -1));

    // Another message restarts the hold; the clock going backwards ends it.
    EXPECT_TRUE (hold.keepsMessage ("Could not render", 6000.0, -1));
    // 3000 ms after this message appeared; counted from the earlier message at 1000 it would be
    // 8000.
    EXPECT_TRUE (hold.keepsMessage ("Could not render", 9000.0, -1));
    EXPECT_FALSE (hold.keepsMessage ("Could not render", 5000.0, -1));

    // Once the line was rewritten, the same message coming back is held again.
    hold.wrote ("120.0 BPM / Stopped");
    EXPECT_TRUE (hold.keepsMessage ("Export failed", 20000.0, -1));
    EXPECT_TRUE (hold.keepsMessage ("Export failed", 23000.0, -1));

    // A source audition that starts or stops ends the hold at once, whichever way it goes; one
    // that already ran when the message came holds it as any other state does.
    struct Case { int whenWritten, now; };
    for (const auto& c : { Case { -1, 0 }, Case { 0, -1 }, Case { 0, 1 }, Case { 1, -1 } })
    {
        SCOPED_TRACE (juce::String (c.whenWritten) + " to " + juce::String (c.now));
        // A new object for each row, so no hold or audition state leaks in from the row before.
        StatusMessageHold fresh;
        fresh.wrote ("120.0 BPM / Stopped");
        EXPECT_TRUE (fresh.keepsMessage ("Export failed", 1000.0, c.whenWritten));
        EXPECT_TRUE (fresh.keepsMessage ("Export failed", 1033.0, c.whenWritten));
        // Only 66 ms after the message came, far inside the hold, so the changed source alone can
        // end it. The call at 1033 kept the source as it was and had to hold.
        EXPECT_FALSE (fresh.keepsMessage ("Export failed", 1066.0, c.now));
    }
}

TEST (CaptureThrottle, FirstChangeAtOnceThenAtMostFourASecond)
{
    CaptureThrottle throttle;
    EXPECT_TRUE (throttle.allows (0.0));
    // The interval counts from the time given here: blocked at that time and one millisecond
    // before the end, open again exactly at minimumIntervalMs.
    throttle.captured (1000.0);
    EXPECT_FALSE (throttle.allows (1000.0));
    EXPECT_FALSE (throttle.allows (1000.0 + CaptureThrottle::minimumIntervalMs - 1.0));
    EXPECT_TRUE (throttle.allows (1000.0 + CaptureThrottle::minimumIntervalMs));
    EXPECT_TRUE (throttle.allows (500.0)) << "a clock that went backwards never blocks";
}
