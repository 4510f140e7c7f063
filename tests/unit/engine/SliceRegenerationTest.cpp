/*
 * Checks two in-place edits of a finished take: replaceEventSlice, which gives chosen events
 * another source slice, and rerenderChangedEvents, which renders chosen events again from the
 * phrase curves. A test loads sources, builds a take by generation or by hand, snapshots the
 * arrangement and the audio, makes an edit and compares. The arrangement and the mixed audio are
 * shared state that must agree: the take has to stay the sum of its events' own audio, so both are
 * passed to the engine together. Sources must be loaded before events are rendered, and curves set
 * before the re-render that should read them. Comparisons outside the edited frames are made on
 * bits, while sums and scaled levels get a small tolerance.
 */
#include <gtest/gtest.h>

#include "tests/unit/common/TakeChecks.h"
#include "tests/unit/common/TestAudio.h"
#include "tests/unit/common/ScratchFolder.h"
#include "engine/generation/RemixAudioProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

// Slice orders and density draws come from `take_reference.py regeneration`
// (tests/reference), a separate implementation of the candidate, shuffle and draw rules.

namespace
{
using quimber::Arrangement;
using quimber::Curve;
using quimber::Event;

using Span = std::pair<std::int64_t, std::int64_t>; // frames [first, second)

// The span is half-open, and start, end and length agree: slice (2000, 3000) has length 1000 and
// leaves frame 3000 to the next slice.
Slice slice (std::int64_t start, std::int64_t end)
{
    Slice s;
    s.start = start;
    s.end = end;
    s.length = end - start;
    return s;
}

// Each slice ends where the next one starts and the last ends at n, so starts { 0, 1000 } with n =
// 16000 give [0, 1000) and [1000, 16000). The starts must be ascending; an empty list gives no
// slices.
std::vector<Slice> slicesAt (const std::vector<std::int64_t>& starts, std::int64_t n)
{
    std::vector<Slice> out;
    for (size_t i = 0; i < starts.size(); ++i)
        out.push_back (slice (starts[i], i + 1 < starts.size() ? starts[i + 1] : n));
    return out;
}

// A repeatable signal that needs no random state. The remainder runs from 0 to 200, so samples lie
// within -100/128 and 100/128, about 0.78, and are exact in a float. The c * 11 term makes the
// channels differ, so swapped channels would show up.
float pattern (int c, int i)
{
    return (float) (((i * 37 + c * 11) % 201) - 100) / 128.0f;
}

// Stricter than ==: 0.0f and -0.0f count as different, and a NaN equals a NaN with the same bits.
// An untouched sample has to pass this, not merely a numeric comparison.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

// Integer fields are compared by value and floats by bits. The audio sizes are compared before
// memcmp, and && stops there when they differ, so memcmp does not read past the shorter buffer.
bool sameEvent (const Event& a, const Event& b)
{
    return a.id == b.id && a.revision == b.revision && a.start == b.start && a.length == b.length && a.source == b.source
           && a.in == b.in && a.out == b.out && a.fade == b.fade && sameBits (a.velocity, b.velocity) && sameBits (a.gain, b.gain)
           && sameBits (a.fadeAmount, b.fadeAmount) && a.fadeMode == b.fadeMode && a.gridStep == b.gridStep
           && a.baseStart == b.baseStart && a.baseLength == b.baseLength && a.editStart == b.editStart
           && a.editLength == b.editLength && sameBits (a.baseVelocity, b.baseVelocity) && a.ghost == b.ghost
           && a.audio.size() == b.audio.size()
           && std::memcmp (a.audio.data(), b.audio.data(), a.audio.size() * sizeof (float)) == 0;
}

// Order matters, since events are paired by index. A failed size check returns from this helper
// before the loop indexes b, but the calling test carries on.
void expectSameArrangement (const Arrangement& a, const Arrangement& b)
{
    ASSERT_EQ (a.events.size(), b.events.size());
    for (size_t i = 0; i < a.events.size(); ++i)
        EXPECT_TRUE (sameEvent (a.events[i], b.events[i])) << "event " << i;
}

// The end frame is excluded: with the span [1000, 1800), frame 1799 is inside and 1800 is not.
// With no spans the result is false for any frame.
bool inside (std::int64_t frame, const std::vector<Span>& spans)
{
    return std::any_of (spans.begin(), spans.end(), [frame] (const Span& s) { return frame >= s.first && frame < s.second; });
}

// Every sample outside the spans keeps its bits; returns how many samples inside them changed.
int expectSameOutside (const juce::AudioBuffer<float>& before, const juce::AudioBuffer<float>& after, const std::vector<Span>& spans)
{
    // Samples are counted, not frames, so a frame that changes in both channels adds 2. Counting
    // first and checking once gives a single failure message instead of one per sample. Both
    // buffers need two channels, and after must be at least as long as before.
    int changedInside = 0, changedOutside = 0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < before.getNumSamples(); ++i)
            if (! sameBits (before.getSample (c, i), after.getSample (c, i)))
                ++(inside (i, spans) ? changedInside : changedOutside);

    EXPECT_EQ (changedOutside, 0);
    return changedInside;
}

// Without spans each difference counts as outside, so the check that can fail is the one inside
// expectSameOutside; the count it returns here is 0.
void expectSameAudio (const juce::AudioBuffer<float>& before, const juce::AudioBuffer<float>& after)
{
    EXPECT_EQ (expectSameOutside (before, after, {}), 0);
}


// The predicate gets the index as well as the event, so a test can pick by position, such as each
// second event, or by content. The ids come back in take order.
std::vector<std::int64_t> idsWhere (const Arrangement& a, const std::function<bool (size_t, const Event&)>& pick)
{
    std::vector<std::int64_t> out;
    for (size_t i = 0; i < a.events.size(); ++i)
        if (pick (i, a.events[i]))
            out.push_back (a.events[i].id);
    return out;
}

// The pointer refers into the arrangement's own vector, so it is valid only until events are
// added, removed or reallocated. An id that is absent gives nullptr.
const Event* findEvent (const Arrangement& a, std::int64_t id)
{
    for (const auto& e : a.events)
        if (e.id == id)
            return &e;
    return nullptr;
}

// Two points of equal height at both ends of the phrase give the same value at each step, so an
// expected result does not depend on the event's grid step.
void setConstant (Curve& curve, double y)
{
    curve.points = { { 0.0, y }, { 1.0, y } };
}

// GoogleTest builds a new fixture for each test, so the engine and its curves start from their
// defaults there. Within one test they persist: a loop over cases has to set again what an earlier
// case changed.
class SliceRegenerationTest : public ::testing::Test
{
protected:
    void load (int index, const juce::AudioBuffer<float>& source)
    {
        // The counter gives each load a file name of its own, so loading the same index again in a
        // loop does not write over the file an earlier case used.
        const auto file = folder.getChildFile ("source" + juce::String (index) + "_" + juce::String (++files) + ".wav");
        const auto bytes = quimber::test::makeWav (source, 8000.0, 32);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        ASSERT_TRUE (engine.loadSource (file, index));
    }

    // The generation fixture: A (2 channels, 40,000 frames) and B (mono, 24,000 frames) at 8 kHz.
    void loadFixture()
    {
        // A has 2,000 silent frames inside its slice [30000, 33000), so that slice starts with
        // silence and ends with sound. B has a different pattern and a single channel.
        load (0, quimber::test::makeAudio (2, 40000, [] (int c, int i) { return i >= 30000 && i < 32000 ? 0.0f : pattern (c, i); }));
        load (1, quimber::test::makeAudio (1, 24000, [] (int, int i) { return (float) (((i * 53) % 151) - 75) / 128.0f; }));
        takeSlices = { slicesAt ({ 0, 2000, 4100, 6000, 9000, 12000, 15500, 20000, 24000, 30000, 33000, 36000 }, 40000),
                       slicesAt ({ 0, 1500, 3000, 6000, 9000, 13000, 18000 }, 24000) };
        // The engine gets the same lists that replace passes later, so an edit chooses among the
        // slices the take was restored with.
        engine.restoreSlicesFromTake (takeSlices);
    }

    // A one-bar take of the fixture with fills (ghost events) and both sources.
    void generateFixtureTake()
    {
        // The sources and slices have to be in place, and the settings below made, before
        // createRemix reads them. The seed is fixed so that each run works on the same take.
        loadFixture();
        engine.setPatternIndex (3); // "1020001010200010"
        engine.setSilenceProbability (0.3f);
        engine.setGrooveAndSpread (45.0f, 18.0f);
        engine.setSwing (30.0f);
        engine.setTimingRange (-2.0f, 3.0f);
        engine.setFills (0.5f);
        engine.setVariety (4, 10);

        // Kept in the fixture because replace passes them again: a new slice must be cut to the
        // selection the take was made with.
        selections = { SourceSelection { 0.0, 1.0, 1.5f }, SourceSelection { 0.1, 0.8, 1.0f } };
        auto take = engine.createRemix (120.0, 20240611u, selections);
        ASSERT_NE (take, nullptr);
        audio.makeCopyOf (*take);
        arrangement = engine.getArrangement();
        ASSERT_TRUE (arrangement.isValid());
        // Enough events that the tests picking by index, each second one or two of three, have
        // both edited and untouched events to compare.
        ASSERT_GE (arrangement.events.size(), 8u);
    }

    // An 8,000-frame take at 8 kHz, 120 BPM, with no events yet.
    void startTake (std::uint32_t seed = 1)
    {
        // Starting from a fresh Arrangement drops the events of an earlier case, and the cleared
        // buffer matches an arrangement without events. 8,000 frames are one second, or two beats
        // at 120 BPM.
        arrangement = Arrangement {};
        arrangement.frames = 8000;
        arrangement.rate = 8000.0;
        arrangement.bpm = 120.0;
        arrangement.seed = seed;
        audio.setSize (2, arrangement.frames);
        audio.clear();
    }

    // Adds an event as generation records it and mixes its audio into the take.
    Event& addEvent (std::int64_t id, int start, int length, int source, int in, int out, float velocity, int gridStep, bool ghost = false)
    {
        // The played, planned and editable positions start out equal, so a test can tell
        // afterwards which of them an edit moved. Events are appended unsorted: callers add them
        // in order of start, and start + length must stay within the take.
        Event e;
        e.id = id;
        e.start = e.baseStart = e.editStart = start;
        e.length = e.baseLength = e.editLength = length;
        e.source = source;
        e.in = in;
        e.out = out;
        // A quarter of the length, held between 1 and 80 frames: 800 frames would give 200 and are
        // held to 80, while 200 frames give 50.
        e.fade = std::min (std::max (length / 4, 1), 80);
        e.velocity = e.baseVelocity = velocity;
        e.gain = 1.0f;
        e.gridStep = gridStep;
        e.ghost = ghost;
        EXPECT_TRUE (engine.renderEventAudio (e));

        // The event's audio holds the left channel in full and then the right, so channel c begins
        // at c * length. It is added rather than copied, because events may overlap and the take
        // must be their sum.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                audio.getWritePointer (c)[start + i] += e.audio[(size_t) (c * length + i)];

        arrangement.events.push_back (std::move (e));
        // The reference lets a caller adjust the stored event, for example its revision. The next
        // addEvent may reallocate the vector and end its validity, so it should be used at once.
        return arrangement.events.back();
    }

    // Edits arrangement and audio in place; a test that needs the old state has to copy both
    // first. The result tells whether an event got a new slice.
    bool replace (const std::set<std::int64_t>& ids, std::uint32_t seed)
    {
        return engine.replaceEventSlice (arrangement, audio, ids, takeSlices, selections, seed);
    }

    // The limits are the millisecond range that the timing curve is scaled by; with 0 and 0 the
    // curve moves nothing, which leaves accent and density to be tested alone.
    bool rerender (const std::set<std::int64_t>& ids, double minMs, double maxMs)
    {
        return engine.rerenderChangedEvents (arrangement, audio, ids, minMs, maxMs);
    }

    // Members are initialised in this order, so scratch has to come before folder, which is read
    // from it. It is also destroyed after the engine, so the folder outlives the object that
    // loaded files from it.
    quimber::test::ScratchFolder scratch;
    juce::File folder = scratch.get();
    int files = 0;

    RemixAudioProcessor engine;
    Arrangement arrangement;
    juce::AudioBuffer<float> audio;
    std::array<std::vector<Slice>, 2> takeSlices;
    std::array<SourceSelection, 2> selections {};
};

//==============================================================================
// New slices

TEST_F (SliceRegenerationTest, NewSlicesChangeOnlyTheFramesOfTheChangedEvents)
{
    generateFixtureTake();
    const auto before = arrangement;
    juce::AudioBuffer<float> audioBefore;
    audioBefore.makeCopyOf (audio);

    // Odd positions only, so each edited event has an untouched neighbour that would reveal a
    // write beyond its own frames.
    const auto picked = idsWhere (arrangement, [] (size_t i, const Event&) { return i % 2 == 1; });
    const std::set<std::int64_t> ids (picked.begin(), picked.end());
    ASSERT_TRUE (replace (ids, 4711u));

    std::vector<Span> changedFrames;
    int changedEvents = 0;
    for (size_t i = 0; i < arrangement.events.size(); ++i)
    {
        const auto& was = before.events[i];
        const auto& now = arrangement.events[i];
        SCOPED_TRACE ("event " + std::to_string (i));

        // A picked event may also have kept its slice for want of an alternative. Its unchanged
        // revision shows that, and then the whole event must be unchanged too, not just its slice.
        if (ids.count (now.id) == 0 || now.revision == was.revision)
        {
            EXPECT_TRUE (sameEvent (was, now));
            continue;
        }

        ++changedEvents;
        changedFrames.emplace_back (now.start, now.start + now.length);
        EXPECT_EQ (now.revision, was.revision + 1);
        EXPECT_NE (now.in, was.in);
        EXPECT_EQ (now.start, was.start);
        EXPECT_EQ (now.length, was.length);
        EXPECT_EQ (now.velocity, was.velocity);

        // The new slice is one of the saved list, cut to the take's selection of its source.
        const auto& list = takeSlices[(size_t) now.source];
        // One matching edge is enough because the selection can cut the other. B's selection of
        // 0.1 to 0.8 is frames 2400 to 19200: the slice [1500, 3000) becomes [2400, 3000) and
        // keeps only its end, while [18000, 24000) becomes [18000, 19200) and keeps only its
        // start.
        EXPECT_TRUE (std::any_of (list.begin(), list.end(), [&] (const Slice& s) { return s.start == now.in || s.end == now.out; }));
    }

    EXPECT_GT (changedEvents, 0);
    EXPECT_GT (expectSameOutside (audioBefore, audio, changedFrames), 0);
    quimber::test::expectTakeIsSumOfEvents (audio, arrangement, 1.0e-5f);
    EXPECT_TRUE (arrangement.isValid());
}

TEST_F (SliceRegenerationTest, SeedAndRevisionPickTheReferenceSliceOrder)
{
    // One draw from the reference. The event's current slice, the seed and the revision decide the
    // order of candidates; silentSlices then removes some from the front, so that a later one must
    // be taken.
    struct Case
    {
        const char* name;
        std::uint32_t seed;
        int revision;
        int in;                      // the event's current slice
        SourceSelection selection;
        std::set<int> silentSlices;  // thousands of frames of the source that are silent
        Span expected;
    };

    // Orders from the reference: seed 7 rev 0 -> 8000, 13000, 3000, ...; seed 7 rev 1 -> 5000, ...;
    // seed 7 rev 5 -> 8000, ...; seed 20240611 rev 0 -> 7000, ...; seed 4294967295 rev 3 -> 3000, ...;
    // in 4000 with the selection 0.2..0.55, seed 7 rev 2 -> [6000, 7000), [7000, 8000), [5000, 6000), ...
    const std::vector<Case> cases {
        { "seed 7, revision 0", 7u, 0, 0, {}, {}, { 8000, 9000 } },
        { "seed 7, revision 1", 7u, 1, 0, {}, {}, { 5000, 6000 } },
        { "seed 7, revision 5", 7u, 5, 0, {}, {}, { 8000, 9000 } },
        { "another seed", 20240611u, 0, 0, {}, {}, { 7000, 8000 } },
        { "largest seed", 4294967295u, 3, 0, {}, {}, { 3000, 4000 } },
        { "silent candidates are passed over", 7u, 0, 0, {}, { 8, 13 }, { 3000, 4000 } },
        { "selection cuts the spans", 7u, 2, 4000, { 0.2, 0.55, 1.0f }, {}, { 6000, 7000 } },
        { "selection, first two silent", 7u, 2, 4000, { 0.2, 0.55, 1.0f }, { 6, 7 }, { 5000, 6000 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Frame i belongs to thousand i / 1000, which matches the slices below. With 8 and 13
        // silent, the order 8000, 13000, 3000 has to fall through to 3000.
        load (0, quimber::test::makeAudio (2, 16000, [&] (int ch, int i) { return c.silentSlices.count (i / 1000) > 0 ? 0.0f : pattern (ch, i); }));
        takeSlices = { slicesAt ({ 0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 11000, 12000, 13000, 14000, 15000 }, 16000), {} };
        selections = { c.selection, SourceSelection {} };

        startTake();
        // The event's out point is the end of the selection: 0.55 of 16,000 frames gives 8800.
        const int out = (int) std::llround (16000.0 * c.selection.rangeEnd);
        // The id needs more than 32 bits, so it would not survive being narrowed to an int on its
        // way through the engine.
        addEvent (0x123456789ABCDEF0ll, 100, 800, 0, c.in, out, 0.8f, 0).revision = c.revision;

        ASSERT_TRUE (replace ({ 0x123456789ABCDEF0ll }, c.seed));
        const auto& e = arrangement.events[0];
        EXPECT_EQ (e.in, c.expected.first);
        EXPECT_EQ (e.out, c.expected.second);
        EXPECT_EQ (e.revision, c.revision + 1);

        // Without headroom trouble the event plays exactly the new slice.
        Event fresh = e;
        // Rendering a copy from the event's stored fields must reproduce its stored audio. A level
        // reduction applied to the audio would show here as a difference.
        ASSERT_TRUE (engine.renderEventAudio (fresh));
        for (size_t i = 0; i < e.audio.size(); ++i)
            ASSERT_NEAR (e.audio[i], fresh.audio[i], 1.0e-6f) << "sample " << i;
        quimber::test::expectTakeIsSumOfEvents (audio, arrangement, 1.0e-6f);
    }
}

TEST_F (SliceRegenerationTest, AskingAgainProposesTheNextSliceOfTheNextRevision)
{
    load (0, quimber::test::makeAudio (2, 16000, pattern));
    takeSlices = { slicesAt ({ 0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 11000, 12000, 13000, 14000, 15000 }, 16000), {} };
    startTake();
    addEvent (0x123456789ABCDEF0ll, 100, 800, 0, 0, 16000, 0.8f, 0);

    // Reference, seed 99: [11000, 12000) at revision 0, then [14000, 15000) at revision 1.
    ASSERT_TRUE (replace ({ 0x123456789ABCDEF0ll }, 99u));
    EXPECT_EQ (arrangement.events[0].in, 11000);
    EXPECT_EQ (arrangement.events[0].revision, 1);

    // Same id and same seed: only the revision, raised to 1 by the first call, differs. That is
    // what leads to another slice instead of the same one again.
    ASSERT_TRUE (replace ({ 0x123456789ABCDEF0ll }, 99u));
    EXPECT_EQ (arrangement.events[0].in, 14000);
    EXPECT_EQ (arrangement.events[0].out, 15000);
    EXPECT_EQ (arrangement.events[0].revision, 2);
}

TEST_F (SliceRegenerationTest, EventsWithoutAnAlternativeKeepTheirSlice)
{
    load (0, quimber::test::makeAudio (2, 16000, pattern));

    // changes is both the expected return value and the choice of checks: either the slice at 4000
    // is taken, or the arrangement and the audio stay as they were to the bit.
    struct Case
    {
        const char* name;
        std::vector<Slice> slices;
        float velocity;
        bool ghost;
        double density;
        bool changes;
    };

    // The selection ends at 0.6 of 16,000 frames, which is 9600, so a slice at 12000 lies outside
    // it. In the last case end is 0 but length is still 1000, so the slice must be read as 4000 +
    // 1000 = 5000.
    const std::vector<Case> cases {
        { "the only slice is the event's own", { slice (2000, 3000) }, 0.8f, false, 1.0, false },
        { "slices outside the selection", { slice (2000, 3000), slice (12000, 13000) }, 0.8f, false, 1.0, false },
        { "velocity 0", { slice (2000, 3000), slice (4000, 5000) }, 0.0f, false, 1.0, false },
        { "fill where the density curve is 0", { slice (2000, 3000), slice (4000, 5000) }, 0.8f, true, 0.0, false },
        { "fill where the density curve plays", { slice (2000, 3000), slice (4000, 5000) }, 0.8f, true, 0.3, true },
        { "an end of 0 reads start + length", { slice (2000, 3000), [] { auto s = slice (4000, 5000); s.end = 0; return s; }() }, 0.8f, false, 1.0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        takeSlices = { c.slices, {} };
        selections = { SourceSelection { 0.0, 0.6, 1.0f }, SourceSelection {} };
        // Set for each case, as the engine is shared by the loop and would otherwise keep the
        // density of the case before.
        setConstant (engine.eventCurves.curves[Curve::densityType], c.density);

        startTake();
        addEvent (42, 500, 900, 0, 2000, 9600, c.velocity, 3, c.ghost);
        const auto before = arrangement;
        juce::AudioBuffer<float> audioBefore;
        audioBefore.makeCopyOf (audio);

        EXPECT_EQ (replace ({ 42 }, 5u), c.changes);
        if (c.changes)
        {
            EXPECT_EQ (arrangement.events[0].in, 4000);
            EXPECT_EQ (arrangement.events[0].out, 5000);
        }
        else
        {
            expectSameArrangement (before, arrangement);
            expectSameAudio (audioBefore, audio);
        }
    }
}

TEST_F (SliceRegenerationTest, ALoudNewSliceIsScaledToKeepTheTakeWithinFullScale)
{
    // The first slice is at a hundredth of the level of the rest, so the event starts almost
    // silent and its replacement is far louder.
    load (0, quimber::test::makeAudio (2, 16000, [] (int c, int i) { return i < 1000 ? 0.01f * pattern (c, i) : pattern (c, i); }));
    takeSlices = { slicesAt ({ 0, 1000 }, 16000), {} };
    startTake();
    addEvent (7, 100, 800, 0, 0, 16000, 1.0f, 0);

    // Something else already plays loud under the event.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.getWritePointer (c)[i] += 0.6f;

    // A copy, not a reference, because replace rewrites the event in place and the old audio is
    // needed for the difference below.
    const auto before = arrangement.events[0];
    juce::AudioBuffer<float> audioBefore;
    audioBefore.makeCopyOf (audio);

    ASSERT_TRUE (replace ({ 7 }, 1u));
    const auto& e = arrangement.events[0];
    EXPECT_EQ (e.in, 1000);

    // The source reaches about 0.78, which on top of the constant 0.6 would give about 1.38 at
    // full level. The new audio must therefore be scaled to fit the 0.4 that is left, and the peak
    // is taken over the mixed take, not over the event alone.
    float peak = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < e.length; ++i)
        {
            const float was = audioBefore.getSample (c, e.start + i), now = audio.getSample (c, e.start + i);
            peak = std::max (peak, std::abs (now));
            // The take moved by exactly what the event's own audio moved.
            ASSERT_NEAR (now - was, e.audio[(size_t) (c * e.length + i)] - before.audio[(size_t) (c * e.length + i)], 1.0e-6f);
        }

    EXPECT_LE (peak, 1.0f + 1.0e-6f);
    EXPECT_NEAR (peak, 1.0f, 1.0e-5f); // the scale is the largest that fits
    expectSameOutside (audioBefore, audio, { { e.start, e.start + e.length } });
}

//==============================================================================
// Re-rendering with the phrase curves

TEST_F (SliceRegenerationTest, NeutralCurvesChangeNothingAndSaySo)
{
    generateFixtureTake();
    const auto before = arrangement;
    juce::AudioBuffer<float> audioBefore;
    audioBefore.makeCopyOf (audio);

    const auto all = idsWhere (arrangement, [] (size_t, const Event&) { return true; });
    const std::set<std::int64_t> ids (all.begin(), all.end());

    // With the timing curve at its neutral value the offset is zero whatever the range, so a range
    // of 20 ms either way must do as little as an empty one.
    for (const auto& [minMs, maxMs] : { std::pair { 0.0, 0.0 }, std::pair { -20.0, 20.0 } })
    {
        EXPECT_FALSE (rerender (ids, minMs, maxMs)) << minMs << ".." << maxMs;
        expectSameArrangement (before, arrangement);
        expectSameAudio (audioBefore, audio);
    }
}

TEST_F (SliceRegenerationTest, CurvesReRenderOnlyInsideTheChangedEventsWindows)
{
    generateFixtureTake();
    const auto before = arrangement;
    juce::AudioBuffer<float> audioBefore;
    audioBefore.makeCopyOf (audio);

    auto& curves = engine.eventCurves.curves;
    // Accent runs from quieter to louder, and timing changes sign, so the take has events pulled
    // both ways. With the limits -4 and 6 ms at 8 kHz the largest shifts are 0.8 x 6 ms, about 38
    // frames later, and 0.6 x 4 ms, about 19 frames earlier.
    curves[Curve::accentType].points = { { 0.0, 0.4 }, { 1.0, 1.6 } };
    curves[Curve::timingType].points = { { 0.0, 0.8 }, { 0.5, -0.6 }, { 1.0, 0.3 } };

    const auto picked = idsWhere (arrangement, [] (size_t i, const Event&) { return i % 3 != 1; });
    const std::set<std::int64_t> ids (picked.begin(), picked.end());
    ASSERT_TRUE (rerender (ids, -4.0, 6.0));

    std::vector<Span> windows;
    for (size_t i = 0; i < arrangement.events.size(); ++i)
    {
        const auto& was = before.events[i];
        const auto& now = arrangement.events[i];
        SCOPED_TRACE ("event " + std::to_string (i));

        if (ids.count (now.id) == 0)
        {
            EXPECT_TRUE (sameEvent (was, now));
            continue;
        }

        // The window after the edit is used, because an earlier start may have widened it. It
        // covers both the frames the old audio left and those the new audio fills.
        if (now.revision != was.revision)
            windows.emplace_back (now.editStart, now.editStart + now.editLength);

        // Moved only inside the window and never onto or past a neighbour.
        EXPECT_GE (now.start, now.editStart);
        EXPECT_LE (now.start + now.length, now.editStart + now.editLength);
        if (i > 0)
        {
            // Neighbours are compared at their new positions, since they may have moved in the
            // same call. The comparison is strict: two events must not end up on one start frame.
            EXPECT_GT (now.start, arrangement.events[i - 1].start);
        }
        if (i + 1 < arrangement.events.size())
        {
            EXPECT_LT (now.start, arrangement.events[i + 1].start);
        }
        // The planned position and level stay as generated, so that a further re-render starts
        // from the plan and shifts do not add up.
        EXPECT_EQ (now.baseStart, was.baseStart);
        EXPECT_EQ (now.baseVelocity, was.baseVelocity);
        EXPECT_EQ (now.in, was.in);
    }

    EXPECT_FALSE (windows.empty());
    EXPECT_GT (expectSameOutside (audioBefore, audio, windows), 0);
    quimber::test::expectTakeIsSumOfEvents (audio, arrangement, 1.0e-5f);
    EXPECT_TRUE (arrangement.isValid());
}

TEST_F (SliceRegenerationTest, TimingMovesTheEventFromItsPlannedPositionWithinItsWindow)
{
    load (0, quimber::test::makeAudio (2, 16000, pattern));

    // start and length are what is played; editStart and editLength are the frames the event may
    // occupy. previousLength is also the previous event's end, because that event starts at 0.
    struct Case
    {
        const char* name;
        double curve, minMs, maxMs;
        int previousLength; // the event before starts at 0
        int nextStart;      // the event after
        bool changes;
        int start, length, editStart, editLength;
    };

    // The event: start 1000, 800 frames, window [1000, 1800). 1 ms is 8 frames; the offset is
    // llround ((|min| when the curve is below 0, else max) x curve x 8).
    const std::vector<Case> cases {
        { "later, free", 0.5, -30.0, 10.0, 900, 5000, true, 1040, 760, 1000, 800 },
        { "later, held before the next event", 0.5, -30.0, 10.0, 900, 1030, true, 1029, 771, 1000, 800 },
        { "earlier, the window widens into free room", -0.5, -10.0, 30.0, 900, 5000, true, 960, 800, 960, 840 },
        { "earlier, widened only to the previous event's end", -0.5, -10.0, 30.0, 990, 5000, true, 990, 800, 990, 810 },
        { "earlier, the previous event reaches the window", -0.5, -10.0, 30.0, 1000, 5000, false, 1000, 800, 1000, 800 },
        { "halves round away from zero", 0.3125, 0.0, 1.0, 900, 5000, true, 1003, 797, 1000, 800 }, // 2.5 frames
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setConstant (engine.eventCurves.curves[Curve::timingType], c.curve);
        startTake();
        addEvent (11, 0, c.previousLength, 0, 0, 16000, 0.7f, 0);
        addEvent (22, 1000, 800, 0, 4000, 16000, 0.7f, 4);
        addEvent (33, c.nextStart, 200, 0, 9000, 16000, 0.7f, 8);
        juce::AudioBuffer<float> audioBefore;
        audioBefore.makeCopyOf (audio);

        EXPECT_EQ (rerender ({ 22 }, c.minMs, c.maxMs), c.changes);
        const auto& e = arrangement.events[1];
        EXPECT_EQ (e.start, c.start);
        EXPECT_EQ (e.length, c.length);
        EXPECT_EQ (e.editStart, c.editStart);
        EXPECT_EQ (e.editLength, c.editLength);
        EXPECT_EQ (e.baseStart, 1000);
        // An event that could not move keeps revision 0, so the revision tells real changes from
        // attempts.
        EXPECT_EQ (e.revision, c.changes ? 1 : 0);
        // Moving later shortens the event, and a fade longer than what remains would not fit in
        // it.
        EXPECT_LE (e.fade, e.length);

        expectSameOutside (audioBefore, audio, { { e.editStart, e.editStart + e.editLength } });
        quimber::test::expectTakeIsSumOfEvents (audio, arrangement, 1.0e-6f);
        EXPECT_TRUE (arrangement.isValid());
    }
}

TEST_F (SliceRegenerationTest, DensityMutesTheSameFillsEveryTime)
{
    load (0, quimber::test::makeAudio (2, 16000, pattern));
    setConstant (engine.eventCurves.curves[Curve::densityType], 0.5);
    startTake (777u);

    // Reference draws for take seed 777: 101 0.533, 202 0.442, 303 0.764, 404 0.970, 505 0.496,
    // 606 0.292, 707 0.153, 808 0.216. A fill is muted when its draw is at least 0.5.
    const std::vector<std::int64_t> ids { 101, 202, 303, 404, 505, 606, 707, 808 };
    for (size_t i = 0; i < ids.size(); ++i)
        addEvent (ids[i], (int) i * 1000, 500, 0, (int) i * 1000, 16000, 0.5f, (int) i * 2 + 1, true);

    // A played step is never muted by density.
    addEvent (909, 8 * 900 + 100, 500, 0, 0, 16000, 0.5f, 0, false);

    // The played step 909 goes into the call with the fills, so that its staying audible is due to
    // its ghost flag and not to being left out.
    const std::set<std::int64_t> all (ids.begin(), ids.end());
    std::set<std::int64_t> selected = all;
    selected.insert (909);
    ASSERT_TRUE (rerender (selected, 0.0, 0.0));

    // These are the draws of at least 0.5. Event 505, with 0.496, is just below and must still
    // play.
    const std::set<std::int64_t> muted { 101, 303, 404 };
    for (const auto& e : arrangement.events)
    {
        SCOPED_TRACE ("event " + std::to_string (e.id));
        const bool shouldMute = muted.count (e.id) > 0;
        EXPECT_EQ (e.velocity == 0.0f, shouldMute);
        // Fills that pass the draw were selected too, yet their revision stays 0: being selected
        // does not count as a change.
        EXPECT_EQ (e.revision, shouldMute ? 1 : 0);
        if (shouldMute)
        {
            EXPECT_TRUE (std::all_of (e.audio.begin(), e.audio.end(), [] (float x) { return x == 0.0f; }));
        }
    }
    quimber::test::expectTakeIsSumOfEvents (audio, arrangement, 1.0e-6f);

    // The decision does not change on the next call.
    EXPECT_FALSE (rerender (selected, 0.0, 0.0));
}

TEST_F (SliceRegenerationTest, AStoredEventWithoutBaseVelocityKeepsItsLevel)
{
    load (0, quimber::test::makeAudio (2, 16000, pattern));

    // Takes stored without "baseVelocity" read -1 there while "baseStart" is set; taking -1 as
    // the planned level muted the event.
    for (const double accent : { 1.0, 0.5 })
    {
        // Accent 1.0 asks for no change, so it shows whether the missing value alone causes one;
        // accent 0.5 shows which level the curve is applied to.
        SCOPED_TRACE ("accent " + std::to_string (accent));
        setConstant (engine.eventCurves.curves[Curve::accentType], accent);
        startTake();
        addEvent (5, 1000, 800, 0, 4000, 16000, 0.6f, 4).baseVelocity = -1.0f;
        ASSERT_TRUE (arrangement.isValid());

        // The planned level falls back to the event's velocity of 0.6, so accent 0.5 gives 0.3.
        // With accent 1.0 the call returns false, yet baseVelocity must still read 0.6 afterwards.
        EXPECT_EQ (rerender ({ 5 }, 0.0, 0.0), accent != 1.0);
        const auto& e = arrangement.events[0];
        EXPECT_EQ (e.velocity, (float) (0.6f * accent));
        EXPECT_EQ (e.baseVelocity, 0.6f);
        EXPECT_TRUE (std::any_of (e.audio.begin(), e.audio.end(), [] (float x) { return std::abs (x) > 0.01f; }));
    }
}

TEST_F (SliceRegenerationTest, AFailedReRenderRestoresThatEventAndGoesOn)
{
    generateFixtureTake();
    setConstant (engine.eventCurves.curves[Curve::accentType], 0.5);

    const auto* onA = &*std::find_if (arrangement.events.begin(), arrangement.events.end(), [] (const Event& e) { return e.source == 0; });
    const auto* onB = &*std::find_if (arrangement.events.begin(), arrangement.events.end(), [] (const Event& e) { return e.source == 1; });
    // Copied before the source is cleared, as the event in the arrangement is what the call works
    // on.
    const Event bBefore = *onB;
    const float aVelocity = onA->velocity;

    // The take already holds B's audio, so clearing the source affects only a new rendering.
    // Unlike replace, which refuses the whole call, the re-render skips the event of B, still
    // halves that of A and returns true.
    engine.clearSource (1);
    ASSERT_TRUE (rerender ({ onA->id, onB->id }, 0.0, 0.0));

    EXPECT_TRUE (sameEvent (*findEvent (arrangement, bBefore.id), bBefore));
    EXPECT_EQ (findEvent (arrangement, onA->id)->velocity, (float) (aVelocity * 0.5));
    quimber::test::expectTakeIsSumOfEvents (audio, arrangement, 1.0e-5f);
}

//==============================================================================
// Refusals

TEST_F (SliceRegenerationTest, AnUnloadedSourceRefusesBeforeAnyEventChanges)
{
    generateFixtureTake();

    // An event of A comes first in the take, so a call that worked event by event would
    // already have changed it when it meets the event of B.
    const auto firstA = std::find_if (arrangement.events.begin(), arrangement.events.end(), [] (const Event& e) { return e.source == 0; });
    // The search starts at firstA, so the event of B is certain to come after it. The order is
    // what makes a partly done call visible.
    const auto laterB = std::find_if (firstA, arrangement.events.end(), [] (const Event& e) { return e.source == 1; });
    ASSERT_NE (laterB, arrangement.events.end());
    const std::set<std::int64_t> ids { firstA->id, laterB->id };

    engine.clearSource (1);
    const auto before = arrangement;
    juce::AudioBuffer<float> audioBefore;
    audioBefore.makeCopyOf (audio);

    EXPECT_FALSE (replace (ids, 4711u));
    expectSameArrangement (before, arrangement);
    expectSameAudio (audioBefore, audio);

    // The event of A alone still gets its new slice.
    EXPECT_TRUE (replace ({ firstA->id }, 4711u));
}

TEST_F (SliceRegenerationTest, UnknownIdsAndTakesThatDoNotFitChangeNothing)
{
    generateFixtureTake();
    const auto someId = arrangement.events[0].id;
    auto& curves = engine.eventCurves.curves;
    // Curves far from neutral, so a re-render that was not refused would change the event and fail
    // the comparison.
    setConstant (curves[Curve::accentType], 0.5);
    setConstant (curves[Curve::timingType], 0.5);

    // spoil damages a fresh copy of the generated take in one respect, and ids then names the
    // events to ask for. The spoiled cases use an id that does exist, so the refusal must come
    // from the damage.
    struct Case
    {
        const char* name;
        std::function<void (Arrangement&, juce::AudioBuffer<float>&)> spoil;
        std::set<std::int64_t> ids;
    };

    const std::vector<Case> cases {
        { "ids not in the take", [] (auto&, auto&) {}, { 1, -1, 0x7FFFFFFFFFFFFFFFll } },
        { "no ids", [] (auto&, auto&) {}, {} },
        { "invalid arrangement", [] (auto& a, auto&) { a.events.back().id = 0; }, { someId } },
        { "mono take", [] (auto&, auto& b) { b.setSize (1, b.getNumSamples(), true); }, { someId } },
        { "take one frame short", [] (auto&, auto& b) { b.setSize (2, b.getNumSamples() - 1, true); }, { someId } },
    };

    const auto generated = arrangement;
    juce::AudioBuffer<float> generatedAudio;
    generatedAudio.makeCopyOf (audio);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Both are restored for each case, because spoil changes them and one case must not carry
        // its damage into the next.
        arrangement = generated;
        audio.makeCopyOf (generatedAudio);
        c.spoil (arrangement, audio);
        const auto before = arrangement;
        juce::AudioBuffer<float> audioBefore;
        audioBefore.makeCopyOf (audio);

        EXPECT_FALSE (replace (c.ids, 4711u));
        EXPECT_FALSE (rerender (c.ids, -5.0, 5.0));
        expectSameArrangement (before, arrangement);
        // expectSameAudio reads two channels and would not suit the mono case, so the shape is
        // compared first and then each channel that exists.
        ASSERT_EQ (audio.getNumChannels(), audioBefore.getNumChannels());
        ASSERT_EQ (audio.getNumSamples(), audioBefore.getNumSamples());
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            EXPECT_EQ (std::memcmp (audio.getReadPointer (ch), audioBefore.getReadPointer (ch), sizeof (float) * (size_t) audio.getNumSamples()), 0);
    }
}

TEST_F (SliceRegenerationTest, TimingOffsetFollowsTheCurveAtTheStep)
{
    auto& timing = engine.eventCurves.curves[Curve::timingType];
    // The two ends differ, -1 at 0 and 0 at 1, so step 16 shows whether the phrase wraps to its
    // start or stops at its end: wrapping gives -1 and an offset of -144 frames, stopping would
    // give 0.
    timing.points = { { 0.0, -1.0 }, { 0.5, 1.0 }, { 1.0, 0.0 } };

    // A value of the curve below 0 is scaled by |minMs|, otherwise by maxMs. Step 12 gives 0.5 x
    // 0.625 ms x 8 frames = 2.5, which rounds to 3, and step 2 mirrors it to -3.
    struct Case
    {
        int step;
        double rate, minMs, maxMs;
        std::int64_t expected;
    };

    // Step 4: x 0.25, v 0; step 8: x 0.5, v 1; step 0 and 16: v -1; step 2: v -0.5; step 12: v 0.5.
    const std::vector<Case> cases {
        { 8, 48000.0, -3.0, 2.0, 96 },     // 2 ms
        { 0, 48000.0, -3.0, 2.0, -144 },   // |min| x -1 = -3 ms
        { 16, 48000.0, 3.0, 2.0, -144 },   // the phrase repeats every 16 steps; |min| even when positive
        { 2, 8000.0, -0.3125, 9.0, -1 },   // -1.25 frames
        { 12, 8000.0, -9.0, 0.625, 3 },    // 2.5 frames: away from zero
        { 2, 8000.0, -0.625, 9.0, -3 },    // -2.5 frames: away from zero
        { 4, 48000.0, -3.0, 2.0, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (engine.timingOffsetSamples (c.step, c.rate, c.minMs, c.maxMs), c.expected) << "step " << c.step << " at " << c.rate;
}
} // namespace
