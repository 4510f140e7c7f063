/*
 * Checks take generation from single random draws up to whole audio takes. The first tests call
 * the draw functions, candidateSlices and buildStepPlan directly, with hand-made slices. The later
 * ones go through RemixAudioProcessor: they load WAV sources, put fixed slices in place, set the
 * controls, call createRemix, and then read the arrangement and the returned buffer. Controls stay
 * in the engine between takes, so a test sets what it depends on before createRemix. Most results
 * are compared exactly, so a change in the number or order of draws, or in rounding, makes a test
 * fail.
 */
#include <gtest/gtest.h>

#include "tests/unit/common/TakeChecks.h"
#include "tests/unit/common/TestAudio.h"
#include "tests/unit/common/ScratchFolder.h"
#include "engine/generation/GenerationDraws.h"
#include "engine/generation/RemixAudioProcessor.h"
#include "engine/generation/StepPlan.h"
#include "engine/styles/StyleProfiles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <vector>

// Expected values of the draws and of the two fixture takes come from
// tests/reference/take_reference.py, a separate implementation of the generation rules.

namespace
{
using quimber::Curve;
using quimber::CurvePoint;

//==============================================================================
// Draw procedures

TEST (GenerationDraws, GeneratorAndUnitDrawsMatchTheReferenceSequence)
{
    // These are the raw 32-bit outputs that the draws below are built from, so a failure here
    // means the generator differs and the later expectations cannot hold.
    std::mt19937 raw (1);
    EXPECT_EQ (quimber::nextDraw (raw), 1791095845u);
    EXPECT_EQ (quimber::nextDraw (raw), 4282876139u);
    EXPECT_EQ (quimber::nextDraw (raw), 3093770124u);

    std::mt19937 g (1);
    // Each unit draw spends one output and divides it by 2^32 in float: 1791095845 / 4294967296
    // gives 0.41702199.
    EXPECT_EQ (quimber::unitDraw (g), 0.4170219898223877f);
    EXPECT_EQ (quimber::unitDraw (g), 0.9971847534179688f);
    EXPECT_EQ (quimber::unitDraw (g), 0.7203244566917419f);

    std::mt19937 fine (1);
    // A fine draw spends two outputs, and the second one forms the high part. The first result,
    // 0.99718481, is therefore close to 4282876139 / 2^32, while 1791095845 only affects the low
    // digits. Swapping the halves would give about 0.417 instead.
    EXPECT_EQ (quimber::fineUnitDraw (fine), 0.9971848082302655);
    EXPECT_EQ (quimber::fineUnitDraw (fine), 0.9325573613681654);
    EXPECT_EQ (quimber::fineUnitDraw (fine), 0.12812444777230592);
}

TEST (GenerationDraws, IntegerDrawsMatchTheReferenceIncludingRejections)
{
    // Each case replays one draw function from a fresh seed. It pins the values and also how many
    // raw outputs were spent, since one extra output would shift each later draw of a take.
    struct Case
    {
        const char* name;
        std::uint32_t seed;
        std::function<std::int64_t (std::mt19937&)> draw;
        std::vector<std::int64_t> expected;
        int outputsUsed; // raw outputs consumed, rejections included
    };

    // The two rejection cases share seed 5, whose first output is 953453411, but map it
    // differently. The shuffle draw takes the remainder, so the output stays as it is below
    // 0xC0000000. The bounded draw scales it by three quarters to 715090058 and adds INT32_MIN,
    // giving -1432393590. They also reject different outputs, hence 11 against 12 used for eight
    // results. The spread draw works on pairs: 22 outputs are 11 pairs for eight results, so three
    // pairs were turned down.
    const std::vector<Case> cases {
        { "bounded small", 1, [] (auto& g) { return quimber::boundedDraw (g, -16, 24); }, { 1, 24, 13, 22 }, 4 },
        { "bounded with rejections", 5, [] (auto& g) { return quimber::boundedDraw (g, INT32_MIN, (1 << 30) - 1); },
          { -1432393590, -1969736038, 657341427, 530410765, -1481594644, -975805096, 1007529526, -176918739 }, 11 },
        { "bounded full range", 1, [] (auto& g) { return quimber::boundedDraw (g, INT32_MIN, INT32_MAX); },
          { -356387803, 2135392491 }, 2 },
        { "shuffle small", 1, [] (auto& g) { return (std::int64_t) quimber::shuffleDraw (g, 7); }, { 0, 3, 4, 3 }, 4 },
        { "shuffle with rejections", 5, [] (auto& g) { return (std::int64_t) quimber::shuffleDraw (g, 0xC0000000u); },
          { 953453411, 236996814, 887852006, 1562238070, 2097710088, 385778404, 2627419879, 1703970750 }, 12 },
        { "spread", 1, [] (auto& g) { return (std::int64_t) quimber::spreadDraw (g, 144); },
          { 7, -27, -38, -57, -57, -7, 6, -36 }, 22 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::mt19937 g (c.seed);
        std::vector<std::int64_t> got;
        for (size_t i = 0; i < c.expected.size(); ++i)
            got.push_back (c.draw (g));
        EXPECT_EQ (got, c.expected);

        // Comparing the whole generator state with one advanced by a known count catches a missing
        // or surplus output even when the values happen to agree.
        std::mt19937 after (c.seed);
        after.discard ((unsigned long long) c.outputsUsed);
        EXPECT_TRUE (g == after) << "draw count differs";
    }
}

TEST (GenerationDraws, StepImportanceByPositionAndRole)
{
    // The digits are roles per sixteenth step, and any digit other than 0 earns the 0.1 bonus. The
    // base depends on the position alone: 1.0 on the downbeat, 0.9 on a quarter, 0.8 on an eighth
    // and 0.6 on the remaining sixteenths.
    const std::string roles = "1000200010002000";
    const std::vector<std::pair<int, float>> cases {
        { 0, 1.0f },  // downbeat, capped at 1
        { 4, 1.0f },  // quarter 0.9 + role
        { 8, 1.0f },
        { 12, 0.9f + 0.1f },
        { 2, 0.8f },  // eighth, rest
        { 1, 0.6f },  // sixteenth, rest
        { 16, 1.0f }, // beyond the string: no role bonus, still a downbeat
        { 20, 0.9f },
    };

    for (const auto& [step, expected] : cases)
        EXPECT_EQ (quimber::stepImportance (step, roles), expected) << "step " << step;

    // The expected value is written as a sum because the comparison is exact: in float, 0.6f +
    // 0.1f comes out one step above 0.7f.
    EXPECT_EQ (quimber::stepImportance (3, "0002000000000000"), 0.6f + 0.1f);
}

TEST (GenerationDraws, RoundingIsHalfAwayFromZero)
{
    EXPECT_EQ (quimber::roundHalfAway (2.5), 3);
    EXPECT_EQ (quimber::roundHalfAway (-2.5), -3);
    EXPECT_EQ (quimber::roundHalfAway (74.5), 75);
    // Converting NaN or an out-of-range double to an integer is undefined in C++, so both need a
    // defined result. The ceiling of 9.0e18 lies just below the largest 64-bit value, about
    // 9.22e18.
    EXPECT_EQ (quimber::roundHalfAway (std::nan ("")), 0);
    EXPECT_EQ (quimber::roundHalfAway (1.0e300), (std::int64_t) 9.0e18);
}

//==============================================================================
// Candidate slices

Slice slice (std::int64_t start, std::int64_t length, float energy = 0.5f)
{
    // Start, length and end are kept consistent here, and the remaining fields keep the defaults
    // of Slice. The energy of 0.5 serves as a marker that shows later whether a slice was copied
    // from the list or newly made.
    Slice s;
    s.start = start;
    s.length = length;
    s.end = start + length;
    s.energy = energy;
    return s;
}

std::vector<std::pair<std::int64_t, std::int64_t>> spans (const std::vector<Slice>& list)
{
    // Reducing slices to start and end pairs lets a whole list be compared with a table in one
    // expectation.
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (const auto& s : list)
        out.emplace_back (s.start, s.end);
    return out;
}

TEST (GenerationCandidates, SelectionCutsTheSliceList)
{
    const std::vector<Slice> list { slice (0, 100), slice (100, 150), slice (250, 250), slice (500, 500) };
    using Spans = std::vector<std::pair<std::int64_t, std::int64_t>>;

    // The selection holds start and end as fractions of n frames, followed by a gain. With n =
    // 1000, 0.2 to 0.6 means frames 200 up to but not including 600.
    struct Case
    {
        const char* name;
        std::int64_t n;
        SourceSelection selection;
        Spans expected;
    };

    // A slice survives only if part of it lies inside the selection. From 200, the slice 100 to
    // 250 is cut to 200 to 250. From 250, the same slice would be empty and is dropped. An end
    // before the start is moved to one frame after it, so 0.3 to 0.1 still leaves 300 to 301. A
    // negative n means that fractions cannot be turned into frames, so the selection is ignored.
    const std::vector<Case> cases {
        { "whole source keeps the list", 1000, { 0.0, 1.0, 1.0f }, { { 0, 100 }, { 100, 250 }, { 250, 500 }, { 500, 1000 } } },
        { "no buffer keeps the list", -1, { 0.3, 0.4, 1.0f }, { { 0, 100 }, { 100, 250 }, { 250, 500 }, { 500, 1000 } } },
        { "start between onsets clips the slice it cuts", 1000, { 0.2, 0.6, 1.0f }, { { 200, 250 }, { 250, 500 }, { 500, 600 } } },
        { "start on an onset drops earlier slices", 1000, { 0.25, 0.6, 1.0f }, { { 250, 500 }, { 500, 600 } } },
        { "reversed range is one frame", 1000, { 0.3, 0.1, 1.0f }, { { 300, 301 } } },
        { "start past the end is held on the last frame", 1000, { 1.5, 2.0, 1.0f }, { { 999, 1000 } } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (spans (quimber::candidateSlices (list, c.n, c.selection, 1)), c.expected) << c.name;

    // Clipped copies keep their features.
    const auto clipped = quimber::candidateSlices (list, 1000, { 0.2, 0.6, 1.0f }, 1);
    EXPECT_EQ (clipped[0].energy, 0.5f);
    // The length has to be recomputed after clipping: 250 - 200 is 50, where the uncut slice had
    // 150.
    EXPECT_EQ (clipped[0].length, 50);
}

TEST (GenerationCandidates, SelectionWithoutSlicesGivesOneSliceCoveringIt)
{
    const std::vector<Slice> list { slice (0, 100) };
    // The single slice ends at frame 100, and the selection covers 400 to 450, so nothing
    // overlaps. A new slice over the selection is returned instead of an empty list, which would
    // leave the source without anything to play.
    const auto got = quimber::candidateSlices (list, 1000, { 0.4, 0.45, 1.0f }, 1);

    ASSERT_EQ (got.size(), 1u);
    EXPECT_EQ (got[0].start, 400);
    EXPECT_EQ (got[0].end, 450);
    EXPECT_EQ (got[0].length, 50);
    EXPECT_EQ (got[0].source, 1);
    EXPECT_EQ (got[0].index, 1);
    // Zero energy, not the 0.5 that the helper sets, shows that this slice was built from neutral
    // values and not copied from the list.
    EXPECT_EQ (got[0].energy, 0.0f);
    EXPECT_EQ (got[0].volume, 1.0f);
    EXPECT_EQ (got[0].pitch, 1.0f);
    EXPECT_FALSE (got[0].rangeBoundary || got[0].manual || got[0].reverse);
}

//==============================================================================
// Step plan

struct PlanSetup
{
    std::vector<Slice> listA, listB;
    quimber::EventCurves curves;
    quimber::StepPlanInputs in;

    explicit PlanSetup (const std::string& roles, int candidates = 10)
    {
        for (int i = 0; i < candidates; ++i)
        {
            // The starts of B are 5 frames off those of A, so sliceStart alone tells which source
            // a step was taken from.
            listA.push_back (slice (i * 10000, 10000));
            listB.push_back (slice (i * 10000 + 5, 10000));
        }

        in.roles = roles;
        in.candidates = { &listA, &listB };
        in.available = { true, true };
        in.groove = 0.5f;
        in.variety = { 1, 1 };
        // A step of 6,000 frames matches a sixteenth at 120 BPM and 48 kHz: 60 / 120 / 4 x 48,000.
        in.stepSamples = 6000;
        in.minLength = 960;
        in.maxLength = 9600;
        in.framesPerStep = 6000;
        in.curves = &curves;
    }
};

TEST (GenerationStepPlan, DrawCountsFollowTheControls)
{
    // Each control that is switched on adds its own draws to the one for the gain: silence and
    // variety one each, spread a pair. A control at its neutral value must not draw, or takes made
    // with it off would change.
    struct Case
    {
        const char* name;
        float silence;
        int variety;
        int spread;
        int expectedG; // outputs of G for one role step; F is never touched without fills
    };

    // Seed 3 needs no rejection in its first polar pair.
    const std::vector<Case> cases {
        { "gain only", 0.0f, 1, 0, 1 },
        { "silence draw", 0.5f, 1, 0, 2 },
        { "variety draw", 0.0f, 4, 0, 2 },
        { "spread pair", 0.0f, 1, 300, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PlanSetup setup ("1000000000000000");
        setup.in.silenceProbability = c.silence;
        setup.in.variety = { c.variety, c.variety };
        setup.in.spreadSamples = c.spread;

        // Keep the silence draw from silencing the step: find a seed where it plays.
        std::uint32_t seed = 3;
        quimber::StepPlan plan;
        std::mt19937 g, f;
        // Both generators are seeded again on each pass, so draws spent on a rejected seed do not
        // count. With silence at 0 the step plays at once and seed 3 is kept; only the silence
        // case may move on to a later seed.
        for (;; ++seed)
        {
            g.seed (seed);
            f.seed (seed ^ 0x43555256u);
            plan = quimber::buildStepPlan (setup.in, g, f);
            if (plan.steps[0].source == 0)
                break;
        }

        std::mt19937 expectedG (seed), expectedF (seed ^ 0x43555256u);
        expectedG.discard ((unsigned long long) c.expectedG);
        EXPECT_TRUE (g == expectedG);
        // F must still be in its freshly seeded state. Having two generators means that the fill
        // draws cannot shift the sequence used for the role steps.
        EXPECT_TRUE (f == expectedF);
    }
}

TEST (GenerationStepPlan, RoleStepsFallBackToTheOtherSource)
{
    PlanSetup setup ("1200120012001200");
    // Role 1 normally belongs to A and role 2 to B. With A unavailable, both roles must give
    // source 1, while rests keep -1.
    setup.in.available = { false, true };
    std::mt19937 g (9), f (9);
    const auto plan = quimber::buildStepPlan (setup.in, g, f);

    for (size_t k = 0; k < plan.steps.size(); ++k)
        EXPECT_EQ (plan.steps[k].source, setup.in.roles[k] == '0' ? -1 : 1) << "step " << k;

    EXPECT_EQ (plan.steps[0].sliceStart, 5); // first candidate of B at variety 1
}

TEST (GenerationStepPlan, VarietyChoicesAreSpreadOverTheWholeList)
{
    struct Case
    {
        int variety;
        int count;
        std::set<std::int32_t> allowed;
    };

    // The choices are spread evenly from the first to the last candidate. Variety 3 over 10
    // candidates spans 9 gaps, giving indexes 0, 4.5 rounded down to 4, and 9, which start at 0,
    // 40000 and 90000. A variety above the count is capped by it, so 10 over 3 simply allows all
    // three.
    const std::vector<Case> cases {
        { 1, 10, { 0 } },
        { 3, 10, { 0, 40000, 90000 } },
        { 4, 4, { 0, 10000, 20000, 30000 } },
        { 10, 3, { 0, 10000, 20000 } },
    };

    for (const auto& c : cases)
    {
        PlanSetup setup ("1111111111111111", c.count);
        setup.in.variety = { c.variety, c.variety };

        std::set<std::int32_t> seen;
        // Forty seeds over 16 playing steps give 640 picks, enough for each allowed start to turn
        // up. Because the sets are compared for equality, a start that is never picked fails just
        // like one that should not occur.
        for (std::uint32_t seed = 0; seed < 40; ++seed)
        {
            std::mt19937 g (seed), f (seed);
            for (const auto& step : quimber::buildStepPlan (setup.in, g, f).steps)
                seen.insert (step.sliceStart);
        }

        EXPECT_EQ (seen, c.allowed) << "variety " << c.variety << " over " << c.count;
    }
}

TEST (GenerationStepPlan, StyleFillsOnlyInTheFillPeriodAndOnMaskSteps)
{
    // techno.minimal.3: fill period 2 bars, mask 0x8000 (step 15 only).
    const auto* profile = getStyleProfile (41 - 29);
    // Style profiles start at pattern index 29, so pattern 41 is profile 12. The period is checked
    // first because the expected steps below are worked out from it.
    ASSERT_NE (profile, nullptr);
    ASSERT_EQ (profile->fillPeriodBars, 2);

    for (const int bars : { 4, 1 })
    {
        std::string roles;
        // The plan reads one role per step of the phrase, so the 16 roles of the profile are
        // repeated for each bar: four bars make 64 steps.
        for (int i = 0; i < bars; ++i)
            roles += profile->roles;

        PlanSetup setup (roles);
        setup.curves.phraseBars = bars;
        // At full strength an allowed fill is expected to play, which makes both the presence and
        // the absence of a fill testable.
        setup.in.fills = 1.0f;
        setup.in.profile = profile;

        std::mt19937 g (21), f (21 ^ 0x43555256u);
        const auto plan = quimber::buildStepPlan (setup.in, g, f);

        for (size_t k = 0; k < roles.size(); ++k)
        {
            if (roles[k] != '0')
                continue;

            // With one bar the period becomes 1, so every bar qualifies.
            const bool allowed = k % 16 == 15 && (bars == 1 || (k / 16) % 2 == 1);
            EXPECT_EQ (plan.steps[k].source >= 0, allowed) << bars << " bars, step " << k;

            if (allowed)
            {
                EXPECT_GE (plan.steps[k].gain, 0.12f);
            }
        }
    }
}

//==============================================================================
// Whole takes

juce::AudioBuffer<float> patternAudio (int channels, int frames, const std::function<float (int, int)>& fn)
{
    return quimber::test::makeAudio (channels, frames, fn);
}

// Source A and B of the reference fixture, exactly representable in 32-bit float WAV files.
float fixtureA (int c, int i)
{
    if (i >= 30000 && i < 32000)
        return 0.0f;
    // The values run from -100 to 100 before the division by 128, so the peak is 0.78125, and
    // dividing by a power of two loses no bits. The offset of 11 per channel makes left and right
    // differ, so swapped or merged channels would be noticed.
    return (float) (((i * 37 + c * 11) % 201) - 100) / 128.0f;
}

float fixtureB (int, int i)
{
    return (float) (((i * 53) % 151) - 75) / 128.0f;
}

std::vector<Slice> slicesAt (const std::vector<std::int64_t>& starts, std::int64_t n)
{
    // Each slice runs to the next start and the last one to n, so the starts must be ascending.
    // For example, starts 0 and 8000 with n = 40000 give 0 to 8000 and 8000 to 40000.
    std::vector<Slice> out;
    for (size_t i = 0; i < starts.size(); ++i)
        out.push_back (slice (starts[i], (i + 1 < starts.size() ? starts[i + 1] : n) - starts[i]));
    return out;
}

// Gives each test a fresh engine and its own folder for source files. Tests load sources first,
// then restore slices, then set controls and create takes.
class GenerationTest : public ::testing::Test
{
protected:
    juce::File writeWav (const juce::String& name, const juce::AudioBuffer<float>& audio, double rate)
    {
        const auto f = folder.getChildFile (name);
        const auto bytes = quimber::test::makeWav (audio, rate, 32);
        // EXPECT is needed here because the ASSERT macros return without a value and so do not
        // compile in a function that returns a file.
        EXPECT_TRUE (f.replaceWithData (bytes.getData(), bytes.getSize()));
        return f;
    }

    void load (int index, const juce::AudioBuffer<float>& audio, double rate)
    {
        // A failed ASSERT leaves only this helper, so the calling test goes on and is likely to
        // report follow-up failures too.
        ASSERT_TRUE (engine.loadSource (writeWav ("source" + juce::String (index) + ".wav", audio, rate), index));
    }

    // The reference fixture: A (2 channels, 40,000 frames) and B (mono, 24,000 frames) at
    // 8 kHz with fixed slices that detection cannot move.
    void loadFixture()
    {
        load (0, patternAudio (2, 40000, fixtureA), 8000.0);
        load (1, patternAudio (1, 24000, fixtureB), 8000.0);
        // The slice of A from 30000 to 33000 starts with the silent stretch, so an event of up to
        // 2,000 frames taken from its start contains nothing but zeros. The reference takes rely
        // on this.
        engine.restoreSlicesFromTake ({ slicesAt ({ 0, 2000, 4100, 6000, 9000, 12000, 15500, 20000, 24000, 30000, 33000, 36000 }, 40000),
                                        slicesAt ({ 0, 1500, 3000, 6000, 9000, 13000, 18000 }, 24000) });
    }

    // Plain controls: no silence, fills, spread, timing, swing or presets.
    void plainControls()
    {
        // The pattern and the event curves are not touched. A test that needs one control away
        // from neutral must set it after this call, since an earlier value would be overwritten.
        engine.setSilenceProbability (0.0f);
        engine.setFills (0.0f);
        engine.setGrooveAndSpread (50.0f, 0.0f);
        engine.setTimingRange (0.0f, 0.0f);
        engine.setSwing (0.0f);
        engine.setVariety (1, 1);
    }

    std::array<SourceSelection, 2> whole {};

    // The order of these members matters: folder is initialised from scratch, and the engine,
    // declared last, is destroyed before either of them.
    quimber::test::ScratchFolder scratch;
    juce::File folder = scratch.get();

    RemixAudioProcessor engine;
};

// One row of a reference take. The base values are those before the event curves are applied;
// start and velocity include them. With neutral curves the two agree, as in the first fixture.
struct ExpectedEvent
{
    int gridStep, start, length, source, in, out, fade, baseStart;
    bool ghost;
    float velocity, baseVelocity, gain;
    std::int64_t id;
    double audioSum; // left then right, summed in double
};

void expectEvents (const quimber::Arrangement& arrangement, const std::vector<ExpectedEvent>& expected)
{
    // Both lists are indexed together below, so a different count has to stop here.
    ASSERT_EQ (arrangement.events.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = arrangement.events[i];
        const auto& x = expected[i];
        SCOPED_TRACE ("event " + std::to_string (i) + ", step " + std::to_string (x.gridStep));

        EXPECT_EQ (e.gridStep, x.gridStep);
        EXPECT_EQ (e.start, x.start);
        EXPECT_EQ (e.length, x.length);
        EXPECT_EQ (e.source, x.source);
        EXPECT_EQ (e.in, x.in);
        EXPECT_EQ (e.out, x.out);
        EXPECT_EQ (e.fade, x.fade);
        EXPECT_EQ (e.baseStart, x.baseStart);
        EXPECT_EQ (e.ghost, x.ghost);
        EXPECT_EQ (e.velocity, x.velocity);
        EXPECT_EQ (e.baseVelocity, x.baseVelocity);
        EXPECT_EQ (e.gain, x.gain);
        EXPECT_EQ (e.id, x.id);
        EXPECT_EQ (e.revision, 0);
        // A newly created event has not been edited, so its revision is 0 and its edit position
        // and length equal the generated ones.
        EXPECT_EQ (e.baseLength, e.length);
        EXPECT_EQ (e.editStart, e.start);
        EXPECT_EQ (e.editLength, e.length);

        // The buffer holds two channels of e.length samples each, also for the mono source B. The
        // sum is taken in double and in stored order, because float addition in another order
        // would round differently.
        ASSERT_EQ (e.audio.size(), (size_t) (2 * e.length));
        double sum = 0.0;
        for (float a : e.audio)
            sum += a;
        EXPECT_DOUBLE_EQ (sum, x.audioSum);
    }
}


TEST_F (GenerationTest, BuiltInStyleFixtureMatchesTheReferenceEventByEvent)
{
    loadFixture();
    engine.setPatternIndex (3); // "Break Beat" 1020001010200010
    engine.setSilenceProbability (0.3f);
    engine.setGrooveAndSpread (45.0f, 18.0f);
    // Swing of 30 delays the late sixteenths of each beat by 0.5 s x 8,000 x 30 / 600 = 200
    // frames. Step 2 would thus sit at 2,200, and spread moves it on to 2,221.
    engine.setSwing (30.0f);
    engine.setTimingRange (-2.0f, 3.0f);
    engine.setFills (0.5f);
    engine.setVariety (4, 10);

    // The selection of B covers 0.1 to 0.8 of its 24,000 frames, which is why its events carry
    // 19200 as out. The gain of 1.5 for A is also what pushes the mix above full scale, so this
    // fixture exercises normalising.
    const std::array<SourceSelection, 2> selections { SourceSelection { 0.0, 1.0, 1.5f }, SourceSelection { 0.1, 0.8, 1.0f } };
    const auto take = engine.createRemix (120.0, 20240611u, selections);
    ASSERT_NE (take, nullptr);

    const auto& arrangement = engine.getArrangement();
    EXPECT_EQ (take->getNumChannels(), 2);
    // One bar at 120 BPM lasts 2 seconds, or 16,000 frames at 8 kHz, which makes each step 1,000
    // frames.
    EXPECT_EQ (take->getNumSamples(), 16000);
    EXPECT_EQ (arrangement.frames, 16000);
    EXPECT_EQ (arrangement.rate, 8000.0);
    EXPECT_EQ (arrangement.bpm, 120.0);
    EXPECT_EQ (arrangement.seed, 20240611u);
    EXPECT_EQ (arrangement.profileId, "legacy.3");
    EXPECT_EQ (engine.getTakeSampleRate(), 8000.0);
    EXPECT_TRUE (arrangement.isValid());

    // The mix peaked at 1.2295508; the take, the gains and the event audio were scaled by 0.98 / peak.
    expectEvents (arrangement, {
        { 0, 11, 1000, 0, 36000, 40000, 80, 11, false, 0.9396958351135254f, 0.9396958351135254f, 1.1955585479736328f, -6988564786694161387ll, 0.450262593687512 },
        { 1, 1012, 1000, 0, 36000, 40000, 80, 1012, true, 0.4270642399787903f, 0.4270642399787903f, 1.1955585479736328f, 4420893890258991146ll, 0.20463114563608542 },
        { 2, 2221, 1000, 1, 3000, 19200, 80, 2221, false, 0.8150652647018433f, 0.8150652647018433f, 0.7970390319824219f, -2624835730028923841ll, -0.1566999516217038 },
        { 6, 6206, 1000, 0, 20000, 40000, 80, 6206, false, 0.994171142578125f, 0.994171142578125f, 1.1955585479736328f, 5958417275790386323ll, -1.1993845052784309 },
        { 7, 7202, 1000, 0, 0, 40000, 80, 7202, true, 0.5327080488204956f, 0.5327080488204956f, 1.1955585479736328f, -1112647317194547032ll, 0.7008208231418394 },
        { 8, 8003, 1000, 0, 36000, 40000, 80, 8003, false, 0.9945281147956848f, 0.9945281147956848f, 1.1955585479736328f, -8158376937482462019ll, 0.47653565974906087 },
        { 9, 8991, 974, 1, 13000, 19200, 80, 8991, true, 0.41517212986946106f, 0.41517212986946106f, 0.7970390319824219f, 3395179610238408914ll, -0.005041222088038921 },
        { 10, 10205, 1000, 1, 18000, 19200, 80, 10205, false, 0.8323276042938232f, 0.8323276042938232f, 0.7970390319824219f, -3650481840328583961ll, 0.029541808180510998 },
        { 11, 11207, 1000, 0, 20000, 40000, 80, 11207, true, 0.5321559309959412f, 0.5321559309959412f, 1.1955585479736328f, 7758976836624568572ll, -0.6420017474447377 },
        { 13, 12990, 1000, 1, 6000, 19200, 80, 12990, true, 0.44523656368255615f, 0.44523656368255615f, 0.7970390319824219f, -6468170960681645786ll, -0.029734473442658782 },
        { 14, 14186, 1000, 0, 36000, 40000, 80, 14186, false, 0.972967267036438f, 0.972967267036438f, 1.1955585479736328f, 4932841534234903867ll, 0.4662048990139738 },
    });

    quimber::test::expectTakeIsSumOfEvents (*take, arrangement);
    EXPECT_NEAR (take->getMagnitude (0, take->getNumSamples()), 0.98f, 1.0e-6f);
}

TEST_F (GenerationTest, StyleProfileFixtureWithPresetsAndCurvesMatchesTheReferenceEventByEvent)
{
    loadFixture();
    engine.setPatternIndex (42); // "techno.detroit.3"
    engine.setSilenceProbability (0.2f);
    engine.setGrooveAndSpread (24.0f, 6.0f);
    engine.setSwing (20.0f);
    engine.setTimingRange (-1.5f, 2.5f);
    engine.setFills (0.6f);
    engine.setVariety (10, 3);

    // This must be a reference, since the settings have to reach the engine before createRemix
    // reads them.
    auto& curves = engine.eventCurves;
    curves.phraseBars = 2;
    curves.curveMode = { 3, 2, 1, 1 };
    curves.curveAmount = { 0.6f, 0.5f, 0.4f, 0.7f };
    // The accent curve multiplies the velocity and runs over one bar. Step 2 lies at one eighth of
    // the bar, where the curve is 1.2 - 0.4 / 8 = 1.15, so its base velocity of 0.4919 becomes
    // 0.5657.
    curves.curves[0].points = { { 0.0, 1.2 }, { 1.0, 0.8 } };
    // Positive timing values scale the upper timing limit and negative ones the lower: 2.5 ms is
    // 20 frames, 1.5 ms is 12. At step 8 the curve is 0.6, so the event moves 12 frames late, from
    // 7208 to 7220. At step 14 it is -0.15, which gives -1.8, rounded to 2 frames early, from
    // 12832 to 12830.
    curves.curves[1].points = { { 0.0, 0.0 }, { 0.5, 0.6 }, { 1.0, -0.4 } };
    curves.curves[2].points = { { 0.0, 1.5 }, { 0.5, 0.3 }, { 1.0, 1.2 } };

    const std::array<SourceSelection, 2> selections { SourceSelection { 0.0, 1.0, 1.0f }, SourceSelection { 0.1, 0.8, 0.8f } };
    const auto take = engine.createRemix (133.0, 987654321u, selections);
    ASSERT_NE (take, nullptr);

    const auto& arrangement = engine.getArrangement();
    // A sixteenth at 133 BPM is about 902.26 frames, and 32 of them round to 28,872. The total
    // comes from the unrounded step: 32 x 902 would give only 28,864.
    EXPECT_EQ (take->getNumSamples(), 28872);
    EXPECT_EQ (arrangement.frames, 28872);
    EXPECT_EQ (arrangement.profileId, "techno.detroit.3");
    EXPECT_TRUE (arrangement.isValid());

    // Lengths below 902 have two causes here. Events from 2400 are 600 frames long because the
    // selection cuts that slice of B to 2400 to 3000. Step 31 starts at 28167 and has just 705
    // frames left before the end of the take.
    expectEvents (arrangement, {
        { 0, 0, 902, 0, 4100, 40000, 80, 0, false, 0.8055551052093506f, 0.6712959408760071f, 1.0f, -6563696253722788843ll, -0.028924027807079256 },
        { 2, 1997, 902, 1, 6000, 19200, 80, 1994, false, 0.5657088756561279f, 0.49192073941230774f, 0.800000011920929f, -2272059838028614593ll, -0.14145977707812563 },
        { 3, 2912, 902, 0, 24000, 40000, 80, 2907, false, 0.6850137114524841f, 0.6089010834693909f, 1.0f, 4756802127109156948ll, -0.03806565294507891 },
        { 4, 3620, 902, 0, 20000, 40000, 80, 3614, false, 0.834965169429779f, 0.7590592503547668f, 1.0f, 3299740147728542825ll, -0.22951975197065622 },
        { 6, 5598, 902, 1, 18000, 19200, 80, 5589, false, 0.7258224487304688f, 0.691259503364563f, 0.800000011920929f, 7591446794727941267ll, 0.1354508337099105 },
        { 8, 7220, 902, 0, 36000, 40000, 80, 7208, false, 0.7940066456794739f, 0.7940066456794739f, 1.0f, -5391601276467389251ll, 0.5862715289695188 },
        { 10, 9209, 902, 1, 6000, 19200, 80, 9202, false, 0.47958070039749146f, 0.50482177734375f, 0.800000011920929f, -667568169254955801ll, -0.11992298984841909 },
        { 11, 10106, 902, 1, 18000, 19200, 80, 10101, false, 0.654458224773407f, 0.7075223922729492f, 0.800000011920929f, 5784834143091020028ll, 0.12213317770510912 },
        { 12, 10838, 902, 0, 4100, 40000, 80, 10836, false, 0.7638719081878662f, 0.8487465381622314f, 1.0f, 3607179730656709905ll, -0.02742738724919036 },
        { 14, 12830, 902, 1, 6000, 19200, 80, 12832, false, 0.43639299273490906f, 0.5134035348892212f, 0.800000011920929f, 9195868232196375867ll, -0.10912340070353821 },
        { 16, 14451, 902, 0, 6000, 40000, 80, 14451, false, 0.9761959314346313f, 0.8134965896606445f, 1.0f, -4940028913277321883ll, -0.21737275552004576 },
        { 18, 16442, 600, 1, 2400, 19200, 80, 16439, false, 0.7674031853675842f, 0.6673071384429932f, 0.800000011920929f, -8880992407625714289ll, 0.09291482961270958 },
        { 19, 17344, 902, 0, 24000, 40000, 80, 17339, false, 0.7666367292404175f, 0.6814548969268799f, 1.0f, 7389257779582710180ll, -0.04260139632970095 },
        { 20, 18037, 902, 0, 6000, 40000, 80, 18031, false, 0.513363242149353f, 0.7028221487998962f, 1.0f, -4588441765192913479ll, -0.11431216116761789 },
        { 22, 20033, 600, 1, 2400, 19200, 80, 20024, false, 0.624741792678833f, 0.5949921607971191f, 0.800000011920929f, 875254254501176803ll, 0.07564171991543844 },
        { 24, 21676, 902, 0, 6000, 40000, 80, 21664, false, 0.7563644647598267f, 0.7563644647598267f, 1.0f, 5311023433277382157ll, -0.16842219873797148 },
        { 26, 23655, 902, 1, 6000, 19200, 80, 23648, false, 0.451474666595459f, 0.4752365052700043f, 0.800000011920929f, -7707983186451818953ll, -0.11289469937037211 },
        { 27, 24542, 902, 0, 0, 40000, 80, 24537, false, 0.2936098575592041f, 0.31741607189178467f, 1.0f, 8417008870343676492ll, 0.17817696458951104 },
        { 28, 25268, 902, 0, 15500, 40000, 80, 25266, false, 0.5598850250244141f, 0.622094452381134f, 1.0f, -2984018815895990687ll, 0.43427500722464174 },
        { 30, 27265, 600, 1, 2400, 19200, 80, 27267, false, 0.5274165272712708f, 0.6204900145530701f, 0.800000011920929f, 1326826617691244171ll, 0.06385791982756928 },
        { 31, 28167, 705, 1, 18000, 19200, 80, 28170, true, 0.1343502253293991f, 0.16284875571727753f, 0.800000011920929f, -274332966169116000ll, 0.022266700689215213 },
    });

    quimber::test::expectTakeIsSumOfEvents (*take, arrangement);

    // Headroom keeps every sample within [-1, 1] without normalising.
    EXPECT_LE (take->getMagnitude (0, take->getNumSamples()), 1.0f);
}

// The preset modes the two fixtures above leave out, in a compact form.
TEST_F (GenerationTest, OtherPresetModesMatchTheReference)
{
    struct CompactEvent
    {
        int gridStep, start, length, source, in;
        float velocity;
        double audioSum;
    };

    // Rows are filled by position, and the long run of floats would still compile if two fields
    // changed places. Keep the order of the fields and of the values in step.
    struct Case
    {
        const char* name;
        int pattern, phraseBars;
        double bpm;
        std::uint32_t seed;
        float silence, shape, spread, swing, timingMin, timingMax, fills;
        int varietyA, varietyB;
        // As the case names show, the modes are ordered timing, accent, density, fade. The curves
        // in the engine are ordered accent, timing, density, so an index from one array does not
        // fit the other.
        std::array<std::int32_t, 4> modes;
        std::array<float, 4> amounts;
        std::vector<CurvePoint> accent, timing, density;
        std::array<SourceSelection, 2> selections;
        int frames;
        std::vector<CompactEvent> events;
    };

    // Accent and density curves are factors and rest at 1, while a timing curve is an offset and
    // rests at 0.
    const std::vector<CurvePoint> neutralOne { { 0.0, 1.0 }, { 1.0, 1.0 } }, neutralZero { { 0.0, 0.0 }, { 1.0, 0.0 } };

    const std::vector<Case> cases {
        { "Samba: timing mode 1, accent mode 1, density mode 3, fade mode 2", 22, 4, 100.0, 4242u,
          0.1f, 60.0f, 10.0f, 0.0f, -4.0f, 1.0f, 0.8f, 5, 2, { 1, 1, 3, 2 }, { 0.8f, 0.7f, 0.9f, 1.0f },
          neutralOne, neutralZero, { { 0.0, 0.2 }, { 0.75, 1.8 }, { 1.0, 1.0 } },
          { SourceSelection { 0.05, 0.9, 0.9f }, SourceSelection { 0.0, 1.0, 1.1f } }, 76800, {
          { 0, 0, 1200, 0, 33000, 0.8216273188591003f, -0.1906431997922482 },
          { 1, 1112, 1200, 1, 18000, 0.6223132610321045f, 0.33803384567727335 },
          { 2, 2285, 1200, 0, 12000, 0.6376185417175293f, 0.19570853387131137 },
          { 3, 3473, 1200, 1, 18000, 0.7141461372375488f, 0.3879164000318269 },
          { 4, 4795, 1200, 0, 12000, 0.5457804203033447f, 0.16752002704060942 },
          { 6, 7072, 1200, 1, 0, 0.7274477481842041f, 0.34422227507911884 },
          { 7, 8295, 1200, 0, 2000, 0.5707912445068359f, 0.7403523678367492 },
          { 8, 9604, 1200, 0, 6000, 0.6684573292732239f, 0.8029230063475552 },
          { 9, 10704, 1200, 1, 0, 0.8708693981170654f, 0.412088269337346 },
          { 10, 11888, 1200, 0, 2000, 0.6480822563171387f, 0.840604093427828 },
          { 11, 13093, 1200, 1, 18000, 0.5780790448188782f, 0.31400632206350565 },
          { 12, 14369, 1200, 0, 6000, 0.8492875695228577f, 1.0201286171213724 },
          { 14, 16706, 1200, 1, 18000, 0.5367457866668701f, 0.2915544902498368 },
          { 15, 17894, 1200, 0, 20000, 0.8335554599761963f, -0.8123112942121224 },
          { 16, 19172, 1200, 0, 20000, 0.5969516634941101f, -0.581737806336605 },
          { 17, 20290, 1200, 1, 18000, 0.5455679893493652f, 0.29634645726764575 },
          { 18, 21491, 1200, 0, 2000, 0.9943224787712097f, 1.2896993886161 },
          { 19, 22683, 1200, 1, 18000, 0.57608562707901f, 0.3129235553278704 },
          { 20, 23986, 1200, 0, 6000, 0.5292528867721558f, 0.6357163555112493 },
          { 22, 26312, 1200, 1, 0, 0.6126528978347778f, 0.28990215245858053 },
          { 23, 27490, 1200, 0, 20000, 0.6023192405700684f, -0.5869686332225683 },
          { 24, 28777, 1200, 0, 20000, 0.8923745155334473f, -0.8696314218977932 },
          { 25, 29894, 1200, 1, 18000, 0.4994139075279236f, 0.27127625200955663 },
          { 26, 31107, 1200, 0, 2000, 0.5371283292770386f, 0.6966896810367871 },
          { 27, 32305, 1200, 1, 18000, 0.9081425070762634f, 0.49329332100751344 },
          { 28, 33606, 1200, 0, 20000, 0.5962184071540833f, -0.5810231385257794 },
          { 30, 35884, 1200, 1, 18000, 0.9221773743629456f, 0.5009168448013952 },
          { 31, 37111, 1200, 0, 12000, 0.524724006652832f, 0.1610571122478177 },
          { 32, 38378, 1200, 0, 12000, 0.5297905802726746f, 0.1626121644953855 },
          { 33, 39472, 1200, 1, 18000, 0.8095701932907104f, 0.4397498884500237 },
          { 34, 40685, 1200, 0, 12000, 0.5835186839103699f, 0.17910332737756107 },
          { 35, 41900, 1200, 1, 0, 0.5605846047401428f, 0.26526405902222905 },
          { 36, 43189, 1200, 0, 33000, 0.8449696898460388f, -0.1960594460979337 },
          { 37, 44278, 1200, 1, 0, 0.3467889130115509f, 0.1640975354459897 },
          { 38, 45478, 1200, 1, 18000, 0.551854133605957f, 0.2997611625032732 },
          { 39, 46710, 1200, 0, 20000, 0.7956014275550842f, -0.7753245552012231 },
          { 40, 47974, 1200, 0, 20000, 0.6221006512641907f, -0.6062457442094455 },
          { 41, 49105, 1200, 1, 18000, 0.6072026491165161f, 0.32982602534320904 },
          { 42, 50284, 1200, 0, 33000, 0.771796703338623f, -0.17908082739450037 },
          { 43, 51511, 1200, 1, 0, 0.4953285753726959f, 0.2343852920480458 },
          { 44, 52768, 1200, 0, 33000, 0.5359354019165039f, -0.12435383028787328 },
          { 46, 55076, 1200, 1, 0, 0.6252550482749939f, 0.2958653866749046 },
          { 47, 56307, 1200, 0, 20000, 0.6433983445167542f, -0.6270005777696497 },
          { 48, 57599, 1200, 0, 2000, 0.8397205471992493f, 1.0891708578001271 },
          { 49, 58672, 1200, 1, 18000, 0.5401683449745178f, 0.29341358512465376 },
          { 50, 59902, 1200, 0, 20000, 0.63834547996521f, -0.6220767527120188 },
          { 51, 61110, 1200, 1, 18000, 0.8466484546661377f, 0.459890459140297 },
          { 52, 62376, 1200, 0, 20000, 0.659274160861969f, -0.6424719973510946 },
          { 54, 64706, 1200, 1, 0, 0.8700500726699829f, 0.41170063709068927 },
          { 55, 65896, 1200, 0, 12000, 0.6788402199745178f, 0.2083608748835104 },
          { 56, 67168, 1200, 0, 33000, 0.5634766221046448f, -0.13074417710595299 },
          { 57, 68308, 1200, 1, 18000, 0.8775661587715149f, 0.4766843723045895 },
          { 58, 69483, 1200, 0, 6000, 0.5733200907707214f, 0.6886480506072985 },
          { 59, 70705, 1200, 1, 18000, 0.6351777911186218f, 0.34502166537276935 },
          { 60, 71992, 1200, 0, 12000, 0.7503339648246765f, 0.2303051092253554 },
          { 61, 73098, 1200, 0, 20000, 0.3619920015335083f, -0.3527663391723763 },
          { 62, 74287, 1200, 1, 0, 0.48488181829452515f, 0.22944183024492304 },
          { 63, 75501, 1200, 0, 2000, 0.8141024112701416f, 1.0559424791999845 },
          } },
        // Step 0 picks the silent stretch of A and is left out.
        { "Goa: timing mode 2, accent mode 3, density mode 2, fade mode 3, early timing curve", 70, 1, 145.0, 31337u,
          0.0f, 22.0f, 4.0f, 10.0f, -3.0f, 2.0f, 0.9f, 7, 7, { 2, 3, 2, 3 }, { 1.0f, 0.6f, 0.5f, 0.5f },
          neutralOne, { { 0.0, -0.9 }, { 0.4, 0.2 }, { 1.0, -0.5 } }, neutralOne,
          { SourceSelection { 0.0, 1.0, 1.0f }, SourceSelection { 0.3, 0.6, 1.0f } }, 13241, {
          { 1, 926, 827, 1, 7200, 0.37469482421875f, 0.14523540434311144 },
          { 2, 1830, 827, 0, 36000, 0.5715023875236511f, -0.15224176493939012 },
          { 3, 2658, 827, 1, 7200, 0.6360219120979309f, 0.2465282758930698 },
          { 4, 3305, 827, 0, 20000, 0.5161274671554565f, -0.22597025823779404 },
          { 5, 4246, 827, 1, 13000, 0.48154282569885254f, -0.018627985438797623 },
          { 6, 5123, 827, 1, 9000, 0.5074257850646973f, -0.008959212551417295 },
          { 7, 5961, 827, 1, 13000, 0.5377989411354065f, -0.020804317595320754 },
          { 8, 6620, 827, 0, 0, 0.5690562725067139f, 0.38545220595551655 },
          { 9, 7568, 827, 1, 9000, 0.6831538677215576f, -0.012061924469890073 },
          { 10, 8457, 827, 0, 6000, 0.5985649228096008f, 0.7447996468399651 },
          { 11, 9273, 827, 1, 13000, 0.6109070777893066f, -0.023632349402760155 },
          { 12, 9912, 827, 0, 6000, 0.772708535194397f, 0.9614878275315277 },
          { 13, 10851, 827, 1, 7200, 0.4937337636947632f, 0.1913760312672821 },
          { 14, 11736, 827, 1, 9000, 0.4489037096500397f, -0.007925978847197257 },
          { 15, 12557, 684, 1, 9000, 0.7657353281974792f, 0.09233689063694328 },
          } },
    };

    loadFixture();

    // The cases share one engine, so each pass sets every control listed in the row. A control
    // left out would keep its value from the case before.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        engine.setPatternIndex (c.pattern);
        engine.setSilenceProbability (c.silence);
        engine.setGrooveAndSpread (c.shape, c.spread);
        engine.setSwing (c.swing);
        engine.setTimingRange (c.timingMin, c.timingMax);
        engine.setFills (c.fills);
        engine.setVariety (c.varietyA, c.varietyB);
        engine.eventCurves.phraseBars = c.phraseBars;
        engine.eventCurves.curveMode = c.modes;
        engine.eventCurves.curveAmount = c.amounts;
        engine.eventCurves.curves[0].points = c.accent;
        engine.eventCurves.curves[1].points = c.timing;
        engine.eventCurves.curves[2].points = c.density;

        const auto take = engine.createRemix (c.bpm, c.seed, c.selections);
        ASSERT_NE (take, nullptr);
        EXPECT_EQ (take->getNumSamples(), c.frames);

        const auto& arrangement = engine.getArrangement();
        EXPECT_TRUE (arrangement.isValid());
        ASSERT_EQ (arrangement.events.size(), c.events.size());

        for (size_t i = 0; i < c.events.size(); ++i)
        {
            const auto& e = arrangement.events[i];
            const auto& x = c.events[i];
            SCOPED_TRACE ("step " + std::to_string (x.gridStep));
            EXPECT_EQ (e.gridStep, x.gridStep);
            EXPECT_EQ (e.start, x.start);
            EXPECT_EQ (e.length, x.length);
            EXPECT_EQ (e.source, x.source);
            EXPECT_EQ (e.in, x.in);
            EXPECT_EQ (e.velocity, x.velocity);

            double sum = 0.0;
            for (float a : e.audio)
                sum += a;
            EXPECT_DOUBLE_EQ (sum, x.audioSum);
        }

        quimber::test::expectTakeIsSumOfEvents (*take, arrangement);
    }
}

juce::MemoryBlock wav24 (const juce::AudioBuffer<float>& take, double rate)
{
    // Takes are compared as 24-bit files, so equality here means equal bytes in the format
    // written, not just similar samples.
    return quimber::test::makeWav (take, rate, 24);
}

TEST_F (GenerationTest, SameSeedGivesTheSameWavAndAnotherSeedAnotherTake)
{
    loadFixture();
    engine.setPatternIndex (57); // breaks.classic.3
    engine.eventCurves.phraseBars = 4;

    const auto first = engine.createRemix (128.0, 77u, whole);
    ASSERT_NE (first, nullptr);
    // The events are captured as a tree before the next take replaces the arrangement in the
    // engine.
    const auto firstEvents = engine.getArrangement().toValueTree();

    const auto again = engine.createRemix (128.0, 77u, whole);
    ASSERT_NE (again, nullptr);
    EXPECT_TRUE (wav24 (*first, 8000.0) == wav24 (*again, 8000.0));
    EXPECT_TRUE (engine.getArrangement().toValueTree().isEquivalentTo (firstEvents));

    const auto other = engine.createRemix (128.0, 78u, whole);
    ASSERT_NE (other, nullptr);
    EXPECT_FALSE (wav24 (*first, 8000.0) == wav24 (*other, 8000.0));

    // Events are identified by step and seed, never twice in a take.
    std::set<std::int64_t> ids;
    // Inserting reports false for an id that is already in the set, so a duplicate fails at once.
    // The arrangement read here belongs to the last take, the one with seed 78.
    for (const auto& e : engine.getArrangement().events)
        EXPECT_TRUE (ids.insert (e.id).second);
}

TEST_F (GenerationTest, RefusalsLeaveTheEngineAsItWas)
{
    // No source loaded.
    EXPECT_EQ (engine.createRemix (120.0, 1u, whole), nullptr);

    loadFixture();
    const auto good = engine.createRemix (120.0, 5u, whole);
    ASSERT_NE (good, nullptr);
    const auto before = engine.getArrangement().toValueTree();

    // NaN compares false with both limits, so a check for values outside 40 to 300 would let it
    // through unless it is written to refuse it. Infinity and a negative tempo are refused by the
    // range itself.
    for (const double bpm : { 39.99, 300.01, std::nan (""), HUGE_VAL, -120.0 })
    {
        EXPECT_EQ (engine.createRemix (bpm, 5u, whole), nullptr) << bpm;
        EXPECT_TRUE (engine.getArrangement().toValueTree().isEquivalentTo (before));
    }

    // The tempo limits themselves are accepted.
    EXPECT_NE (engine.createRemix (40.0, 5u, whole), nullptr);
    EXPECT_NE (engine.createRemix (300.0, 5u, whole), nullptr);
}

TEST_F (GenerationTest, NoSlicesGivesASilentTakeAndKeepsTheArrangement)
{
    loadFixture();
    ASSERT_NE (engine.createRemix (120.0, 5u, whole), nullptr);
    // This snapshot comes from seed 5. The silent take below uses seed 6, so an arrangement
    // replaced by mistake would differ from it.
    const auto before = engine.getArrangement().toValueTree();

    // An empty argument clears the slices of both sources while their audio stays loaded. That is
    // not a refusal: the call still returns a buffer of the full length.
    engine.restoreSlicesFromTake ({});
    const auto take = engine.createRemix (120.0, 6u, whole);

    ASSERT_NE (take, nullptr);
    EXPECT_EQ (take->getNumSamples(), 16000);
    EXPECT_EQ (take->getMagnitude (0, take->getNumSamples()), 0.0f);
    EXPECT_TRUE (engine.getArrangement().toValueTree().isEquivalentTo (before));
}

TEST_F (GenerationTest, OnlySourceBPlaysTheRolesOfA)
{
    // Index 0 stays empty, so B must both supply the audio and take over the role steps of A.
    load (1, patternAudio (1, 24000, fixtureB), 8000.0);
    engine.restoreSlicesFromTake ({ std::vector<Slice> {}, slicesAt ({ 0, 6000, 12000 }, 24000) });
    plainControls();
    engine.setPatternIndex (4); // "Minimal Tech" 1000100010001000: Source A roles only

    ASSERT_NE (engine.createRemix (120.0, 3u, whole), nullptr);
    const auto& events = engine.getArrangement().events;
    // The pattern has four playing steps, so a count of four shows that none was dropped for lack
    // of its own source.
    ASSERT_EQ (events.size(), 4u);
    for (const auto& e : events)
        EXPECT_EQ (e.source, 1);
}

TEST_F (GenerationTest, SwingMovesTheLateSixteenthsOfEachBeat)
{
    // A steady tone leaves no silent stretch in the slices, so all 16 steps produce an event that
    // can be checked.
    load (0, patternAudio (2, 96000, [] (int, int i) { return 0.25f * std::sin ((float) i * 0.01f); }), 48000.0);
    engine.restoreSlicesFromTake ({ slicesAt ({ 0, 24000, 48000 }, 96000), {} });
    plainControls();
    ASSERT_TRUE (engine.setCustomPattern ("1111111111111111"));
    engine.setSwing (50.0f);

    ASSERT_NE (engine.createRemix (120.0, 11u, whole), nullptr);
    const auto& events = engine.getArrangement().events;
    ASSERT_EQ (events.size(), 16u);

    // llround (0.5 s x 48,000 x 50 / 600) = 2,000 frames.
    for (const auto& e : events)
        EXPECT_EQ (e.baseStart, e.gridStep * 6000 + (e.gridStep % 4 >= 2 ? 2000 : 0)) << "step " << e.gridStep;
}

TEST_F (GenerationTest, CustomPatternTurnsOffStyleRulesButKeepsTheProfileId)
{
    loadFixture();
    plainControls();
    engine.setPatternIndex (59); // garage.twostep.3: micro-timing 3.8 ms, accents
    // The custom pattern repeats the roles of the profile itself, so a difference from the normal
    // style can only come from its rules being switched off.
    const std::string roles = getStyleProfile (59 - 29)->roles;
    ASSERT_TRUE (engine.setCustomPattern (roles));

    ASSERT_NE (engine.createRemix (120.0, 4u, whole), nullptr);
    const auto& arrangement = engine.getArrangement();
    EXPECT_EQ (arrangement.profileId, "garage.twostep.3");
    // Without this check, an empty arrangement would pass the loop below untested.
    ASSERT_FALSE (arrangement.events.empty());

    for (const auto& e : arrangement.events)
    {
        EXPECT_EQ (e.baseStart, e.gridStep * 1000) << "no micro-timing";
        // Unscaled role gains: A 0.75..1, B 0.70..0.95.
        EXPECT_GE (e.velocity, e.source == 0 ? 0.75f : 0.70f);
    }
}

TEST_F (GenerationTest, PhraseBarsRepeatThePatternOverALongerTake)
{
    loadFixture();
    plainControls();
    engine.setPatternIndex (4); // 1000100010001000
    // Two bars double the take from 16,000 to 32,000 frames, and the second bar plays the same
    // pattern 16 steps later.
    engine.eventCurves.phraseBars = 2;

    const auto take = engine.createRemix (120.0, 3u, whole);
    ASSERT_NE (take, nullptr);
    EXPECT_EQ (take->getNumSamples(), 32000);

    std::vector<int> steps;
    for (const auto& e : engine.getArrangement().events)
        steps.push_back (e.gridStep);
    EXPECT_EQ (steps, (std::vector<int> { 0, 4, 8, 12, 16, 20, 24, 28 }));
}

TEST_F (GenerationTest, LastStepEndsOnTheLastFrame)
{
    load (0, patternAudio (2, 96000, [] (int, int i) { return 0.25f * std::sin ((float) i * 0.01f); }), 48000.0);
    engine.restoreSlicesFromTake ({ slicesAt ({ 0, 48000 }, 96000), {} });
    plainControls();
    engine.setSwing (100.0f); // step 15 moves 4,000 frames late
    ASSERT_TRUE (engine.setCustomPattern ("0000000000000001"));

    ASSERT_NE (engine.createRemix (120.0, 8u, whole), nullptr);
    const auto& arrangement = engine.getArrangement();
    ASSERT_EQ (arrangement.events.size(), 1u);
    const auto& e = arrangement.events[0];
    // Step 15 starts at 15 x 6,000 = 90,000, and full swing adds 4,000. Only 2,000 of its 6,000
    // frames fit before the take ends at 96,000, so the event is shortened instead of running past
    // the end.
    EXPECT_EQ (e.start, 94000);
    EXPECT_EQ (e.length, 2000);
    EXPECT_TRUE (arrangement.isValid());
}

TEST_F (GenerationTest, SelectionGainThatIsNotPositiveMeansUnity)
{
    // Quiet enough that no gain here makes the take normalise.
    load (0, patternAudio (2, 40000, [] (int, int i) { return 0.01f * (float) ((i % 64) - 32) / 32.0f; }), 8000.0);
    engine.restoreSlicesFromTake ({ slicesAt ({ 0, 8000 }, 40000), {} });
    plainControls();
    engine.setPatternIndex (4);

    // Zero, negative, NaN and infinite gains fall back to 1, and a usable gain such as 2.5 is
    // kept. The signal peaks at 0.01, so even 2.5 times that stays far below full scale and the
    // recorded gain is not rescaled.
    const std::vector<std::pair<float, float>> cases { { 0.0f, 1.0f }, { -2.0f, 1.0f }, { std::nanf (""), 1.0f },
                                                       { HUGE_VALF, 1.0f }, { 2.5f, 2.5f } };

    for (const auto& [gain, expected] : cases)
    {
        std::array<SourceSelection, 2> selections {};
        selections[0].gain = gain;
        ASSERT_NE (engine.createRemix (120.0, 3u, selections), nullptr);
        ASSERT_FALSE (engine.getArrangement().events.empty());
        for (const auto& e : engine.getArrangement().events)
            EXPECT_EQ (e.gain, expected) << "selection gain " << gain;
    }
}

TEST_F (GenerationTest, SilentStretchesAreNotRecorded)
{
    // A is silent from 30,000 to 32,000; only that slice is offered.
    load (0, patternAudio (2, 40000, fixtureA), 8000.0);
    engine.restoreSlicesFromTake ({ slicesAt ({ 30000 }, 32000), {} });
    plainControls();
    engine.setPatternIndex (4);

    // The selection ends at 0.8 x 40,000 = 32,000, exactly where the silent stretch ends, so no
    // event can read into the sound after it. The take still has its full length, but the silent
    // events are left out of the arrangement.
    const auto take = engine.createRemix (120.0, 3u, { SourceSelection { 0.0, 0.8, 1.0f }, SourceSelection {} });
    ASSERT_NE (take, nullptr);
    EXPECT_TRUE (engine.getArrangement().events.empty());
    EXPECT_EQ (take->getMagnitude (0, take->getNumSamples()), 0.0f);
}

TEST_F (GenerationTest, MismatchedRatesAreConvertedToTheFirstSource)
{
    load (0, patternAudio (2, 40000, fixtureA), 8000.0);
    load (1, patternAudio (1, 48000, fixtureB), 16000.0);
    // The slices of B are given in frames at 16 kHz, the rate of its file.
    engine.restoreSlicesFromTake ({ slicesAt ({ 0, 8000 }, 40000), slicesAt ({ 0, 16000 }, 48000) });
    plainControls();

    ASSERT_NE (engine.createRemix (120.0, 3u, whole), nullptr);
    EXPECT_EQ (engine.getTakeSampleRate(), 8000.0);
    EXPECT_EQ (engine.getArrangement().rate, 8000.0);
    EXPECT_EQ (engine.getSources().getSampleRate (1), 8000.0);
    // Halving the rate halves the buffer from 48,000 to 24,000 frames, and the slice start has to
    // follow from 16,000 to 8,000. A start left as it was would point to a later place in the
    // sound.
    EXPECT_EQ (engine.getSources().getBuffer (1)->getNumSamples(), 24000);
    EXPECT_EQ (engine.getSlices (1)[1].start, 8000);
}
} // namespace
