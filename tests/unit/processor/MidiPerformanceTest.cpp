#include <gtest/gtest.h>

#include "tests/unit/common/AllocationCounter.h"
#include "tests/unit/common/PerformanceTestData.h"
#include "processor/MidiPerformance.h"

#include <cmath>
#include <limits>
#include <set>

using quimber::MidiPerformance;
using quimber::PerformanceStatus;
using quimber::test::performanceArrangement;
using quimber::test::performanceAsset;
using quimber::test::performanceEvent;

namespace
{
constexpr double rate = 48000.0;
constexpr int fade = 96; // 2 ms at 48 kHz
constexpr int padCount = 40;
constexpr int sliceLength = 1000;
constexpr int64_t firstId = 1000;

float padLevel (int i) { return 0.001f * (float) (i + 1); }
float loopLevel (int slot) { return 0.1f * (float) (slot + 1); }

struct Msg
{
    int at;
    juce::MidiMessage message;
};

juce::MidiMessage on (int note, int channel = 1, int velocity = 127)
{
    return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity);
}
juce::MidiMessage off (int note, int channel = 1) { return juce::MidiMessage::noteOff (channel, note); }
juce::MidiMessage cc (int number, int value, int channel = 1)
{
    return juce::MidiMessage::controllerEvent (channel, number, value);
}

// Slot 0: a constant loop (left 0.1, right 0.05) with 40 one-millisecond-ish slices, slice i at level
// 0.001 (i + 1) on the left and the negative on the right, sources alternating A, B.
// Slots 1..4: constant loops at 0.2 .. 0.5. Group 3 = events 3 and 7.
MidiPerformance::AssetSet makeSet (uint32_t seed = 9)
{
    std::vector<quimber::Event> events;
    for (int i = 0; i < padCount; ++i)
        events.push_back (performanceEvent (firstId + i, i * sliceLength, sliceLength, i % 2, padLevel (i), -padLevel (i)));
    auto arrangement = performanceArrangement (rate, 100000, seed, std::move (events));

    MidiPerformance::AssetSet set;
    set.assets[0] = performanceAsset (rate, 2, 100000, [] (int c, int) { return c == 0 ? 0.1f : 0.05f; }, arrangement);
    for (int s = 1; s < 5; ++s)
        set.assets[(size_t) s] = performanceAsset (rate, 2, 50000, [s] (int, int) { return loopLevel (s); });
    set.rebuildSliceGroups ({ firstId + 3, firstId + 7 });
    return set;
}

struct PerformanceFixture : ::testing::Test
{
    std::unique_ptr<MidiPerformance> engine = std::make_unique<MidiPerformance>();
    MidiPerformance::AssetSet set = makeSet();

    void SetUp() override
    {
        engine->prepare (rate);
        engine->install (set);
        run ({}, 1); // adopt the set
    }

    juce::AudioBuffer<float> run (std::initializer_list<Msg> messages, int samples = 64, bool active = true,
                                  float gain = 1.0f, int channels = 2)
    {
        juce::MidiBuffer midi;
        for (const auto& m : messages)
            midi.addEvent (m.message, m.at);
        juce::AudioBuffer<float> out (channels, samples);
        out.clear();
        engine->process (out, midi, active, gain);
        return out;
    }

    PerformanceStatus status() const { return (PerformanceStatus) engine->statusCode.load(); }
    MidiPerformance::VoiceView voice (int i) const { return engine->getVoice (i); }
};

// The note layout for base 60; other bases shift it.
enum class Action { stop, loop, random, pad, unmapped };
struct Mapped
{
    Action action;
    int index; // slot, group or pad
};

Mapped layoutFor (int note, int base)
{
    const int n = note - base + 60;
    if (n == 59) return { Action::stop, 0 };
    if (n == 60) return { Action::loop, 0 };
    if (n >= 36 && n <= 39) return { Action::loop, n - 35 };
    if (n >= 48 && n <= 51) return { Action::random, n - 48 };
    if (n >= 61 && n <= 92) return { Action::pad, n - 61 };
    return { Action::unmapped, 0 };
}
} // namespace

//==============================================================================
TEST_F (PerformanceFixture, NoteMapOverTheWholeKeyboard)
{
    for (int base : { 24, 60, 95 })
    {
        engine->performanceBase = base;
        run ({}, 1);
        for (int note = 0; note < 128; ++note)
        {
            SCOPED_TRACE (testing::Message() << "base " << base << " note " << note);
            engine->resetVoices();
            engine->statusCode = 0;
            run ({ { 0, on (note) } }, 8);
            const auto m = layoutFor (note, base);
            const auto v0 = voice (0), v1 = voice (1);
            EXPECT_EQ (engine->lastNote.load(), note);

            switch (m.action)
            {
                case Action::stop:
                    EXPECT_EQ (status(), PerformanceStatus::triggered);
                    EXPECT_TRUE (engine->triggeredThisBlock);
                    EXPECT_EQ (engine->activeVoices.load(), 0);
                    break;
                case Action::loop:
                    EXPECT_EQ (status(), PerformanceStatus::triggered);
                    ASSERT_TRUE (v0.sounding);
                    EXPECT_EQ (v0.slot, m.index);
                    EXPECT_EQ (v0.eventIndex, -1);
                    EXPECT_EQ (engine->activeVoices.load(), 1);
                    break;
                case Action::random:
                {
                    EXPECT_EQ (status(), PerformanceStatus::triggered);
                    ASSERT_TRUE (v1.sounding);
                    EXPECT_EQ (v1.slot, 0);
                    const auto& group = set.groups[(size_t) m.index];
                    EXPECT_NE (std::find (group.begin(), group.end(), v1.eventIndex), group.end());
                    EXPECT_EQ (v1.eventId, firstId + v1.eventIndex);
                    break;
                }
                case Action::pad:
                    EXPECT_EQ (status(), PerformanceStatus::triggered);
                    ASSERT_TRUE (v1.sounding);
                    EXPECT_EQ (v1.eventIndex, set.assets[0]->padEvents[(size_t) m.index]);
                    break;
                case Action::unmapped:
                    EXPECT_EQ (status(), PerformanceStatus::notMapped);
                    EXPECT_FALSE (engine->triggeredThisBlock);
                    EXPECT_EQ (engine->activeVoices.load(), 0);
                    break;
            }
        }
    }
}

TEST_F (PerformanceFixture, ChannelFilterOverAllChannels)
{
    for (int wanted : { 0, 3, 16 })
        for (int channel = 1; channel <= 16; ++channel)
        {
            SCOPED_TRACE (testing::Message() << "wanted " << wanted << " channel " << channel);
            engine->performanceChannel = wanted;
            engine->resetVoices();
            const auto before = engine->noteOnCount.load();
            run ({ { 0, on (60, channel, 90) } }, 8);
            const bool accepted = wanted == 0 || wanted == channel;
            EXPECT_EQ (status(), accepted ? PerformanceStatus::triggered : PerformanceStatus::otherChannel);
            EXPECT_EQ (voice (0).sounding, accepted);
            EXPECT_EQ (voice (0).channel, accepted ? channel - 1 : 0);
            EXPECT_EQ (engine->lastChannel.load(), channel);
            EXPECT_EQ (engine->lastVelocity.load(), 90);
            EXPECT_EQ (engine->noteOnCount.load(), before + 1);
        }

    // Controllers on another channel than the wanted one are ignored.
    engine->performanceChannel = 3;
    run ({}, 8);
    run ({ { 0, on (60, 3) }, { 1, cc (123, 0, 1) }, { 2, cc (64, 127, 1) } }, 8);
    EXPECT_TRUE (voice (0).sounding);
    run ({ { 0, cc (64, 127, 3) }, { 1, off (60, 3) }, { 2, cc (64, 0, 1) } }, 8);
    EXPECT_TRUE (voice (0).sustained);
    EXPECT_FALSE (voice (0).releasing);
}

TEST_F (PerformanceFixture, PadPagesAndMissingAssets)
{
    struct Case { int page; int note; PerformanceStatus expected; int padIndex; };
    const Case cases[] = {
        { 0, 61, PerformanceStatus::triggered, 0 },
        { 0, 92, PerformanceStatus::triggered, 31 },
        { 1, 61, PerformanceStatus::triggered, 32 },
        { 1, 68, PerformanceStatus::triggered, 39 },
        { 1, 69, PerformanceStatus::noSlice, -1 }, // index 40 is beyond the 40 pads
        { 2, 61, PerformanceStatus::noSlice, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "page " << c.page << " note " << c.note);
        engine->performancePage = c.page;
        engine->resetVoices();
        run ({ { 0, on (c.note) } }, 8);
        EXPECT_EQ (status(), c.expected);
        EXPECT_EQ (voice (1).sounding, c.padIndex >= 0);
        if (c.padIndex >= 0)
        {
            EXPECT_EQ (voice (1).eventIndex, set.assets[0]->padEvents[(size_t) c.padIndex]);
        }
    }

    // Empty V2 slot, empty group, and no set at all.
    auto partial = set;
    partial.assets[2] = nullptr;
    partial.groups[3].clear();
    engine->install (partial);
    engine->performancePage = 0;
    run ({ { 0, on (37) } }, 8);
    EXPECT_EQ (status(), PerformanceStatus::noAsset);
    run ({ { 0, on (51) } }, 8);
    EXPECT_EQ (status(), PerformanceStatus::noSlice);

    MidiPerformance bare;
    bare.prepare (rate);
    juce::AudioBuffer<float> out (2, 8);
    const struct { int note; PerformanceStatus expected; } bareCases[] = {
        { 60, PerformanceStatus::noAsset }, { 36, PerformanceStatus::noAsset },
        { 48, PerformanceStatus::noSlice }, { 61, PerformanceStatus::noSlice } };
    for (const auto& c : bareCases)
    {
        juce::MidiBuffer midi;
        midi.addEvent (on (c.note), 0);
        bare.process (out, midi, true, 1.0f);
        EXPECT_EQ ((PerformanceStatus) bare.statusCode.load(), c.expected) << c.note;
    }
}

TEST_F (PerformanceFixture, InactiveReportsAndStaysSilent)
{
    run ({ { 0, on (60) } }, 64);
    ASSERT_EQ (engine->activeVoices.load(), 1);

    engine->stopRequested = true;
    const auto out = run ({ { 3, on (62, 2, 55) } }, 64, false);
    EXPECT_EQ (status(), PerformanceStatus::inactive);
    EXPECT_EQ (engine->lastNote.load(), 62);
    EXPECT_EQ (engine->lastChannel.load(), 2);
    EXPECT_EQ (engine->lastVelocity.load(), 55);
    EXPECT_EQ (engine->activeVoices.load(), 0);
    EXPECT_EQ (out.getMagnitude (0, 64), 0.0f);
    EXPECT_TRUE (engine->stopRequested.load()); // only consumed while active

    run ({}, 8);
    EXPECT_FALSE (engine->stopRequested.load());
}

TEST_F (PerformanceFixture, StopNoteAllNotesOffAndAllSoundOff)
{
    for (const auto& stopper : { on (59), cc (120, 0), cc (123, 0) })
    {
        run ({ { 0, on (60) }, { 0, on (61) } }, 128);
        ASSERT_EQ (engine->activeVoices.load(), 2);
        const auto out = run ({ { 10, stopper } }, 64);
        EXPECT_EQ (engine->activeVoices.load(), 0);
        EXPECT_EQ (engine->getTailRemaining(), 0);
        EXPECT_GT (std::abs (out.getSample (0, 9)), 0.1f);
        EXPECT_EQ (out.getMagnitude (10, 54), 0.0f); // silent at once, no tail
    }
    EXPECT_EQ (engine->position.load(), -1.0);
}

TEST_F (PerformanceFixture, VoiceAllocationAndStealing)
{
    // Eight pads fill voices 1..8 in order.
    run ({ { 0, on (61) }, { 0, on (62) }, { 0, on (63) }, { 0, on (64) },
           { 0, on (65) }, { 0, on (66) }, { 0, on (67) }, { 0, on (68) } }, 128);
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ (voice (i).eventIndex, i - 1);
    EXPECT_FALSE (voice (0).sounding);

    // The ninth steals the oldest (voice 1, pad 0); its sound fades out over 2 ms.
    const auto out = run ({ { 32, on (69) } }, 64);
    EXPECT_EQ (voice (1).eventIndex, 8);
    EXPECT_EQ (voice (1).note, 69);
    EXPECT_EQ (engine->getTailRemaining(), fade - 32);
    float sum = 0.0f;
    for (int i = 0; i < 8; ++i)
        sum += padLevel (i);
    const float others = sum - padLevel (0);
    EXPECT_NEAR (out.getSample (0, 31), sum, 1e-6f);
    EXPECT_NEAR (out.getSample (0, 32), others + padLevel (0) + padLevel (8) / fade, 1e-6f);
    EXPECT_NEAR (out.getSample (0, 33), others + padLevel (0) * (fade - 1) / fade + padLevel (8) * 2 / fade, 1e-6f);
    EXPECT_NEAR (out.getSample (1, 32), -(others + padLevel (0) + padLevel (8) / fade), 1e-6f);

    // The next steal takes the next oldest.
    run ({ { 0, on (70) } }, 8);
    EXPECT_EQ (voice (2).eventIndex, 9);

    // The loop always uses voice 0 and restarts from the top.
    run ({ { 0, on (60) } }, 200);
    EXPECT_DOUBLE_EQ (voice (0).position, 200.0);
    run ({ { 0, on (60) } }, 10);
    EXPECT_DOUBLE_EQ (voice (0).position, 10.0);
    EXPECT_EQ (engine->activeVoices.load(), 9);
    EXPECT_GT (engine->getTailRemaining(), 0);
}

TEST_F (PerformanceFixture, SustainPedalHoldsReleasedNotes)
{
    run ({ { 0, on (60) }, { 10, cc (64, 127) }, { 20, off (60) } }, 64);
    EXPECT_TRUE (voice (0).sounding);
    EXPECT_TRUE (voice (0).sustained);
    EXPECT_FALSE (voice (0).releasing);

    run ({}, 2000);
    EXPECT_TRUE (voice (0).sounding);

    // A pedal on another channel releases nothing.
    run ({ { 0, cc (64, 0, 2) } }, 8);
    EXPECT_TRUE (voice (0).sustained);

    const auto out = run ({ { 5, cc (64, 0) } }, 64);
    EXPECT_TRUE (voice (0).releasing);
    EXPECT_FALSE (voice (0).sustained);
    EXPECT_NEAR (out.getSample (0, 4), loopLevel (0), 1e-6f);
    EXPECT_NEAR (out.getSample (0, 5), loopLevel (0), 1e-6f);
    EXPECT_NEAR (out.getSample (0, 6), loopLevel (0) * (fade - 1) / fade, 1e-6f);
    run ({}, fade - 59);
    EXPECT_EQ (engine->activeVoices.load(), 0);

    // Without the pedal a loop note-off fades at once.
    run ({ { 0, on (60) }, { 4, off (60) } }, 8);
    EXPECT_TRUE (voice (0).releasing);
}

TEST_F (PerformanceFixture, SliceGateDecidesWhatNoteOffDoes)
{
    for (bool gate : { false, true })
    {
        SCOPED_TRACE (gate ? "gate on" : "gate off");
        engine->sliceGate = gate;
        engine->resetVoices();
        run ({ { 0, on (61) }, { 150, off (61) } }, 200);
        EXPECT_EQ (voice (1).releasing, gate);
        run ({}, fade);
        EXPECT_EQ (voice (1).sounding, ! gate); // a gated slice is gone after 2 ms
        run ({}, sliceLength);
        EXPECT_FALSE (voice (1).sounding); // an ungated one plays to its end
    }
}

TEST_F (PerformanceFixture, ChangingBaseOrChannelReleasesEverything)
{
    run ({ { 0, on (60) }, { 0, on (61) }, { 1, cc (64, 127) } }, 64);
    engine->performanceBase = 62;
    run ({}, 8);
    EXPECT_TRUE (voice (0).releasing);
    EXPECT_TRUE (voice (1).releasing);
    run ({}, fade);
    EXPECT_EQ (engine->activeVoices.load(), 0);

    // The pedal flags were cleared too: a new loop note-off releases at once.
    run ({ { 0, on (62) }, { 5, off (62) } }, 8);
    EXPECT_TRUE (voice (0).releasing);
}

TEST_F (PerformanceFixture, RandomPickNeverRepeatsImmediately)
{
    auto draw = [this] (int note)
    {
        engine->resetVoices();
        run ({ { 0, on (note) } }, 1);
        return voice (1).eventId;
    };

    // Group 3 holds two events: they alternate.
    int64_t previous = 0;
    std::set<int64_t> seen;
    for (int i = 0; i < 200; ++i)
    {
        const auto id = draw (51);
        EXPECT_NE (id, previous);
        previous = id;
        seen.insert (id);
    }
    EXPECT_EQ (seen, (std::set<int64_t> { firstId + 3, firstId + 7 }));

    // Source A: twenty events, no immediate repeat, most of them come up.
    seen.clear();
    previous = 0;
    for (int i = 0; i < 300; ++i)
    {
        const auto id = draw (49);
        EXPECT_NE (id, previous);
        EXPECT_EQ ((id - firstId) % 2, 0);
        previous = id;
        seen.insert (id);
    }
    EXPECT_GE (seen.size(), 15u);

    // A group of one repeats its event.
    set.rebuildSliceGroups ({ firstId + 5 });
    engine->install (set);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (draw (51), firstId + 5);
}

TEST_F (PerformanceFixture, NewSeedRestartsTheRandomSequence)
{
    auto sequence = [this]
    {
        std::vector<int64_t> ids;
        for (int i = 0; i < 20; ++i)
        {
            engine->resetVoices();
            run ({ { 0, on (48) } }, 1);
            ids.push_back (voice (1).eventId);
        }
        return ids;
    };
    const auto first = sequence();
    engine->install (makeSet (77));
    run ({}, 1);
    const auto other = sequence();
    engine->install (makeSet (9));
    run ({}, 1);
    EXPECT_EQ (sequence(), first);
    EXPECT_NE (other, first);

    // Re-installing a set with the same seed keeps the sequence going.
    const auto continued = sequence();
    EXPECT_NE (continued, first);
}

TEST_F (PerformanceFixture, BlocksSplitExactlyAtMidiEvents)
{
    const float l = loopLevel (0);
    auto out = run ({ { 17, on (60) } }, 64);
    EXPECT_EQ (out.getMagnitude (0, 17), 0.0f);
    EXPECT_NEAR (out.getSample (0, 17), l / fade, 1e-7f);
    EXPECT_NEAR (out.getSample (0, 18), l * 2 / fade, 1e-7f);
    EXPECT_NEAR (out.getSample (1, 17), 0.05f / fade, 1e-7f);

    // A note-off ten samples into a block starts the release exactly there.
    run ({}, 128);
    out = run ({ { 10, off (60) } }, 64);
    EXPECT_NEAR (out.getSample (0, 9), l, 1e-7f);
    EXPECT_NEAR (out.getSample (0, 10), l, 1e-7f);
    EXPECT_NEAR (out.getSample (0, 11), l * (fade - 1) / fade, 1e-7f);

    // Note-on and note-off in one block, and an event past the block's end.
    engine->resetVoices();
    out = run ({ { 5, on (60) }, { 20, off (60) } }, 64);
    EXPECT_NEAR (out.getSample (0, 19), l * 15 / fade, 1e-6f);
    EXPECT_NEAR (out.getSample (0, 21), l * 17 / fade * (fade - 1) / fade, 1e-6f);

    engine->resetVoices();
    out = run ({ { 100, on (60) } }, 64);
    EXPECT_EQ (out.getMagnitude (0, 64), 0.0f);
    EXPECT_TRUE (voice (0).sounding);
    out = run ({}, 8);
    EXPECT_NEAR (out.getSample (0, 0), l / fade, 1e-7f);
}

TEST_F (PerformanceFixture, PadQueueFeedsTheAudioThread)
{
    engine->performanceChannel = 5;
    run ({}, 1);
    EXPECT_TRUE (engine->pushPadEvent ({ 61, 127, true }));
    auto out = run ({}, 64);
    EXPECT_EQ (voice (1).eventIndex, 0);
    EXPECT_EQ (engine->lastChannel.load(), 5);
    EXPECT_NEAR (out.getSample (0, 0), padLevel (0) / fade, 1e-7f);

    engine->sliceGate = true;
    EXPECT_TRUE (engine->pushPadEvent ({ 61, 127, false }));
    run ({}, 8);
    EXPECT_TRUE (voice (1).releasing);

    // Overflow: 63 fit; the 64th drops the queue and stops everything at the next block.
    run ({ { 0, on (60, 5) } }, 8);
    ASSERT_TRUE (voice (0).sounding);
    for (int i = 0; i < 63; ++i)
        EXPECT_TRUE (engine->pushPadEvent ({ 61 + i % 8, 127, true }));
    EXPECT_FALSE (engine->pushPadEvent ({ 61, 127, true }));
    EXPECT_TRUE (engine->flushPadQueue.load());
    EXPECT_TRUE (engine->stopRequested.load());

    out = run ({}, 64);
    EXPECT_EQ (engine->activeVoices.load(), 0);
    EXPECT_EQ (engine->getQueuedPadEvents(), 0);
    EXPECT_FALSE (engine->flushPadQueue.load());
    EXPECT_FALSE (engine->stopRequested.load());
    EXPECT_EQ (out.getMagnitude (0, 64), 0.0f);
    EXPECT_TRUE (engine->pushPadEvent ({ 62, 127, true }));
}

TEST_F (PerformanceFixture, HandOverKeepsTheLoopPosition)
{
    auto ramp = [] (int, int i) { return (float) i * 1e-6f; };
    for (int newLength : { 50000, 20000 })
    {
        SCOPED_TRACE (newLength);
        engine->resetVoices();
        run ({ { 0, on (37) } }, 30000); // V2 at sample 30,000
        ASSERT_DOUBLE_EQ (voice (0).position, 30000.0);

        auto next = set;
        next.assets[2] = performanceAsset (rate, 2, newLength, ramp);
        engine->install (next);
        const auto out = run ({}, 128);
        const int expectedStart = 30000 % newLength;
        EXPECT_DOUBLE_EQ (voice (0).position, expectedStart + 128.0);
        EXPECT_NEAR (out.getSample (0, 0), loopLevel (2), 1e-6f); // no step at the hand-over
        EXPECT_NEAR (out.getSample (0, 127), (float) (expectedStart + 127) * 1e-6f, 1e-6f);
        for (int i = 1; i < 128; ++i)
            EXPECT_LT (std::abs (out.getSample (0, i) - out.getSample (0, i - 1)), 0.01f) << i;
        engine->install (set);
        run ({}, 1);
    }
}

TEST_F (PerformanceFixture, HandOverDuringAttackAppliesTheEnvelopeOnce)
{
    run ({ { 0, on (60) } }, 10); // ten samples into the 2 ms attack
    const float oldLevel = loopLevel (0), newLevel = -0.2f;
    auto next = set;
    next.assets[0] = performanceAsset (rate, 2, 100000, [] (int, int) { return -0.2f; }, set.assets[0]->arrangement);
    engine->install (next);
    const auto out = run ({}, 128);
    for (int s = 0; s < 128; ++s)
    {
        const float e = (float) std::min (11 + s, fade) / fade;
        const float k = (float) std::max (fade - s, 0) / fade;
        EXPECT_NEAR (out.getSample (0, s), (k * (oldLevel - newLevel) + newLevel) * e, 1e-6f) << s;
    }
    EXPECT_NEAR (out.getSample (0, 0), oldLevel * 11 / fade, 1e-6f); // what the old take would have played
}

TEST_F (PerformanceFixture, HandOverFollowsSlicesByEventId)
{
    run ({ { 0, on (63) }, { 0, on (64) } }, 200); // events 2 and 3 in voices 1 and 2

    // The new take keeps event 3 (at another index) and drops event 2.
    std::vector<quimber::Event> events;
    events.push_back (performanceEvent (firstId + 3, 0, sliceLength, 1, 0.5f, 0.5f));
    events.push_back (performanceEvent (firstId + 50, sliceLength, sliceLength, 0, 0.5f, 0.5f));
    auto next = set;
    next.assets[0] = performanceAsset (rate, 2, 100000, [] (int, int) { return 0.0f; },
                                       performanceArrangement (rate, 100000, 9, std::move (events)));
    engine->install (next);
    run ({}, 1);
    EXPECT_FALSE (voice (1).sounding);
    EXPECT_GT (engine->getTailRemaining(), 0);
    ASSERT_TRUE (voice (2).sounding);
    EXPECT_EQ (voice (2).eventIndex, 0);
    EXPECT_EQ (voice (2).eventId, firstId + 3);
    EXPECT_DOUBLE_EQ (voice (2).position, 201.0);
    EXPECT_TRUE (voice (2).crossfading);

    // A slot that became empty stops its voice with a declick.
    run ({ { 0, on (38) } }, 300);
    auto empty = next;
    empty.assets[3] = nullptr;
    engine->install (empty);
    const auto out = run ({}, 4);
    EXPECT_FALSE (voice (0).sounding);
    EXPECT_EQ (engine->getTailRemaining(), fade - 4);
    EXPECT_NEAR (out.getSample (0, 0), loopLevel (3) + 0.5f, 1e-5f); // the V3 loop fades out, no step
    EXPECT_NEAR (out.getSample (0, 1), loopLevel (3) * (fade - 1) / fade + 0.5f, 1e-5f);
}

TEST_F (PerformanceFixture, ReturnedSetsAreFreedByTheInstaller)
{
    auto a = set;
    a.assets[4] = performanceAsset (rate, 1, 100, [] (int, int) { return 0.3f; });
    std::weak_ptr<const MidiPerformance::Asset> onlyInA = a.assets[4];
    engine->install (a);
    a = {};
    run ({}, 1); // A is current
    EXPECT_FALSE (onlyInA.expired());

    auto b = set;
    b.assets[4] = performanceAsset (rate, 1, 100, [] (int, int) { return 0.4f; });
    std::weak_ptr<const MidiPerformance::Asset> onlyInB = b.assets[4];
    engine->install (b);
    b = {};
    run ({}, 1); // A goes back through the queue
    EXPECT_FALSE (onlyInA.expired());
    engine->freeReturnedSets();
    EXPECT_TRUE (onlyInA.expired());

    // Two installs before a block: the first is freed by the second, only the second is adopted.
    auto c = set;
    c.assets[4] = performanceAsset (rate, 1, 100, [] (int, int) { return 0.6f; });
    std::weak_ptr<const MidiPerformance::Asset> onlyInC = c.assets[4];
    engine->install (c);
    c = {};
    engine->install (set);
    EXPECT_TRUE (onlyInC.expired());
    EXPECT_FALSE (onlyInB.expired());
    const auto out = run ({ { 0, on (39) } }, 200);
    EXPECT_NEAR (out.getSample (0, 199), loopLevel (4), 1e-6f);
    engine->install (set); // frees B
    EXPECT_TRUE (onlyInB.expired());

    // Destruction frees what is current, pending and returned.
    auto d = set;
    d.assets[4] = performanceAsset (rate, 1, 100, [] (int, int) { return 0.7f; });
    std::weak_ptr<const MidiPerformance::Asset> onlyInD = d.assets[4];
    engine->install (d);
    d = {};
    engine.reset();
    EXPECT_TRUE (onlyInD.expired());
}

TEST_F (PerformanceFixture, PublishesPosition)
{
    run ({ { 0, on (60) } }, 64);
    EXPECT_DOUBLE_EQ (engine->position.load(), 64.0 / 100000.0);
    run ({ { 0, on (66) } }, 64); // slice 5 starts at 5,000; voice 1 is now the highest slot-0 voice
    EXPECT_DOUBLE_EQ (engine->position.load(), (5000.0 + 64.0) / 100000.0);
    engine->resetVoices();
    run ({ { 0, on (36) } }, 64); // V1 is not the current take
    EXPECT_EQ (engine->position.load(), -1.0);
}

TEST_F (PerformanceFixture, OutputLayoutsGainAndClamp)
{
    auto out = run ({ { 0, on (60) } }, 200, true, 1.0f, 1);
    EXPECT_NEAR (out.getSample (0, 199), (0.1f + 0.05f) / 2, 1e-6f);

    out = run ({}, 8, true, 1.0f, 3);
    EXPECT_NEAR (out.getSample (1, 7), 0.05f, 1e-6f);
    EXPECT_NEAR (out.getSample (2, 7), 0.05f, 1e-6f);

    // A non-finite gain ramps to 0 over 5 ms (240 samples).
    out = run ({}, 480, true, std::numeric_limits<float>::quiet_NaN());
    EXPECT_NEAR (out.getSample (0, 119), 0.05f, 1e-3f);
    EXPECT_EQ (out.getMagnitude (0, 240, 240), 0.0f);

    // Loud material is clamped to -1..1.
    auto loud = set;
    loud.assets[1] = performanceAsset (rate, 2, 1000, [] (int c, int) { return c == 0 ? 3.0f : -3.0f; });
    engine->install (loud);
    engine->prepare (rate); // the gain jumps back to its target
    run ({}, 1, true, 1.0f);
    out = run ({ { 0, on (36) } }, 200);
    EXPECT_EQ (out.getSample (0, 199), 1.0f);
    EXPECT_EQ (out.getSample (1, 199), -1.0f);
}

TEST_F (PerformanceFixture, ProcessAllocatesNothing)
{
    juce::MidiBuffer notes, offs, none;
    notes.addEvent (on (60), 0);
    for (int i = 0; i < 9; ++i)
        notes.addEvent (on (61 + i), 3 + i); // the ninth steals
    notes.addEvent (on (48), 20);
    notes.addEvent (cc (64, 127), 30);
    offs.addEvent (off (60), 1);
    offs.addEvent (cc (64, 0), 40);
    offs.addEvent (cc (123, 0), 60);
    juce::AudioBuffer<float> out (2, 64);
    auto next = makeSet (4);

    auto counted = [&] (const juce::MidiBuffer& midi)
    {
        quimber::test::AllocationCounter counter;
        engine->process (out, midi, true, 0.7f);
        return counter.allocations() + counter.frees();
    };
    EXPECT_EQ (counted (notes), 0);
    EXPECT_EQ (engine->activeVoices.load(), 9);
    EXPECT_EQ (counted (none), 0);
    engine->install (next);
    EXPECT_EQ (counted (none), 0); // adoption with crossfades, old set returned
    engine->pushPadEvent ({ 70, 127, true });
    EXPECT_EQ (counted (none), 0);
    EXPECT_EQ (counted (offs), 0);
    engine->stopRequested = true;
    EXPECT_EQ (counted (notes), 0);
}
