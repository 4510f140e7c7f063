/*
 * Checks applyLiveCurves, which takes a rendered take, live curves and a timing range in
 * milliseconds and returns an arrangement, its audio and a WAV. makeTake builds the input:
 * EventSpec rows become an arrangement with known audio per event, mixOf adds that audio up, and
 * the sum is encoded as the take's WAV. curvesWith and constantCurve bend one curve and leave the
 * others neutral, which keeps the effects apart. expectConsistent then confirms that the
 * arrangement, buffer and WAV of a result agree. When nothing is to change the take itself comes
 * back, and unusable input gives an empty result.
 */
#include <gtest/gtest.h>

#include "engine/curves/LiveCurveApplication.h"
#include "tests/unit/common/RecordsTestData.h"
#include "tests/unit/common/TestAudio.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using quimber::Arrangement;
using quimber::Curve;
using quimber::CurvePoint;
using quimber::Event;
using quimber::LiveCurves;
using quimber::RenderedTake;

namespace
{
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
// At 48000 Hz this lasts 200 ms. A curve is read at an event's start divided by the frames, so an
// event at 4800 gets the value at x = 0.5.
constexpr int fixtureFrames = 9600;
constexpr double fixtureRate = 48000.0;
constexpr std::uint32_t fixtureSeed = 0x12345678u;
constexpr float wavTolerance = 3.0e-7f; // a little over one 24-bit step

// Rows are filled by position, as in { 2, 2400 }, so the order of the fields is part of the tables
// below.
struct EventSpec
{
    std::int64_t id;
    int start;
    int length = 400;
    float velocity = 0.5f;
    float amplitude = 0.2f;
};

// Distinct, mostly non-zero audio per event; |sample| reaches amplitude exactly at k = 7.
float eventSample (std::int64_t id, int channel, int k, float amplitude)
{
    // This sample stands above the rest, which reach at most 0.6 of amplitude, so the peak of a
    // mix is known in advance. An event needs at least 8 samples to contain it.
    if (k == 7)
        return channel == 0 ? amplitude : -amplitude;

    // The id and channel shift the phase, so audio taken from the wrong event or side would not
    // match.
    const auto phase = 0.05 * k + 0.7 * (double) id + 1.3 * channel;
    return amplitude * 0.6f * (float) std::sin (phase);
}

// The order of specs is the generation order and need not follow start. Base and edit fields begin
// equal to the current ones, which lets the tests see which of them follow a change.
Arrangement makeArrangement (const std::vector<EventSpec>& specs, int frames, double rate, std::uint32_t seed)
{
    Arrangement a;
    a.frames = frames;
    a.rate = rate;
    a.bpm = 120.0;
    a.seed = seed;
    a.profileId = "techno.test";

    for (const auto& s : specs)
    {
        Event e;
        e.id = s.id;
        e.start = s.start;
        e.length = s.length;
        e.in = 100;
        e.out = 100 + s.length;
        e.gain = 1.0f;
        e.velocity = s.velocity;
        e.baseVelocity = s.velocity;
        e.baseStart = s.start;
        e.baseLength = s.length;
        e.editStart = s.start;
        e.editLength = s.length;
        // Holds channel 0 in full and then channel 1, so sample k of channel ch is at ch * length
        // + k.
        e.audio.resize ((size_t) s.length * 2);

        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < s.length; ++k)
                e.audio[(size_t) (ch * s.length + k)] = eventSample (s.id, ch, k, s.amplitude);

        a.events.push_back (std::move (e));
    }

    return a;
}

// The mix an arrangement's event audio describes.
juce::AudioBuffer<float> mixOf (const Arrangement& a)
{
    juce::AudioBuffer<float> mix (2, a.frames);
    // A new buffer's memory is not cleared, and the loop below only adds to it.
    mix.clear();

    // Overlapping events sum. Events have to end within frames, since addSample does not extend
    // the buffer.
    for (const auto& e : a.events)
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < e.length; ++k)
                mix.addSample (ch, e.start + k, e.audio[(size_t) (ch * e.length + k)]);

    return mix;
}

// The defaults give a WAV that matches the arrangement. Changing channels, extraFrames or rate
// makes a take whose WAV fails to fit in just that respect.
struct WavShape
{
    int channels = 2;
    int extraFrames = 0;
    double rate = 0.0; // 0: the arrangement's rate
    int bits = 24;
};

// The WAV holds the mix at 24 bits by default, so it differs from the sum of the event audio by
// rounding. That residue carries over into results and is why the tests compare them with a small
// tolerance.
std::shared_ptr<const RenderedTake> makeTake (const std::vector<EventSpec>& specs,
                                              std::uint32_t seed = fixtureSeed,
                                              WavShape shape = {})
{
    auto take = std::make_shared<RenderedTake>();
    take->arrangement = makeArrangement (specs, fixtureFrames, fixtureRate, seed);
    take->seed = seed;
    take->rate = fixtureRate;
    take->pattern = "1020102010201020";

    const auto mix = mixOf (take->arrangement);
    // Frames beyond the end of the mix are silent.
    const auto audio = quimber::test::makeAudio (shape.channels, fixtureFrames + shape.extraFrames, [&mix] (int ch, int i)
                                                 { return i < mix.getNumSamples() ? mix.getSample (ch, i) : 0.0f; });
    take->wav = quimber::test::makeWav (audio, shape.rate > 0.0 ? shape.rate : fixtureRate, shape.bits);
    return take;
}

// Four events, apart from each other.
std::vector<EventSpec> spacedEvents()
{
    // The starts fall at x = 0, 0.25, 0.5 and 0.75. At 400 frames each, the events leave silence
    // in between, and the last one ends at 7600.
    return { { 1, 0 }, { 2, 2400 }, { 3, 4800 }, { 4, 7200 } };
}

// The points are stored unchecked, which a later test uses for values outside the curve's range.
LiveCurves curvesWith (int type, std::vector<CurvePoint> points, int shape = Curve::linearShape)
{
    LiveCurves curves;
    curves.curves[(size_t) type].points = std::move (points);
    curves.curves[(size_t) type].shape = shape;
    return curves;
}

// Equal ends give the same value at each position, so it does not matter where an event starts.
LiveCurves constantCurve (int type, double y)
{
    return curvesWith (type, { { 0.0, y }, { 1.0, y } });
}

struct DecodedWav
{
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    int bits = 0;
};

// Returns false when the bytes are no readable WAV or the read fails, leaving it to the caller to
// assert.
bool decodeWav (const juce::MemoryBlock& bytes, DecodedWav& out)
{
    juce::WavAudioFormat format;
    // The reader takes over the stream and deletes it, and the last argument has it deleted when
    // opening fails too. The stream refers to bytes without copying them, so they must outlive the
    // reader, which ends with this function.
    std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (new juce::MemoryInputStream (bytes, false), true));

    if (reader == nullptr)
        return false;

    out.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    out.rate = reader->sampleRate;
    out.bits = (int) reader->bitsPerSample;
    return reader->read (&out.audio, 0, out.audio.getNumSamples(), 0, true, true);
}

// Buffers of different size have no meaningful difference. Infinity makes a check against a
// tolerance fail instead of passing on the part they share.
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return std::numeric_limits<float>::infinity();

    float worst = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return worst;
}

// All three parts have to be empty, so a result left half filled after a failure is caught.
bool isEmpty (const LiveRenderResult& r)
{
    return r.wav.isEmpty() && r.arrangement == nullptr && r.audio.getNumChannels() == 0;
}

// What every applied result must keep: a valid arrangement whose event audio adds up to the
// returned buffer, and a 24-bit stereo WAV of that buffer at the take's rate.
void expectConsistent (const LiveRenderResult& r)
{
    // A failed assertion here leaves only this helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE before they use the arrangement pointer.
    ASSERT_NE (r.arrangement, nullptr);
    EXPECT_TRUE (r.arrangement->isValid());
    EXPECT_EQ (r.audio.getNumChannels(), 2);
    EXPECT_EQ (r.audio.getNumSamples(), r.arrangement->frames);
    EXPECT_LT (largestDifference (r.audio, mixOf (*r.arrangement)), 1.0e-6f);

    DecodedWav decoded;
    ASSERT_TRUE (decodeWav (r.wav, decoded));
    EXPECT_EQ (decoded.bits, 24);
    EXPECT_EQ (decoded.rate, r.arrangement->rate);
    EXPECT_LT (largestDifference (decoded.audio, r.audio), wavTolerance);
}

// A dropped event stays in the list with velocity 0, so positions still match those in the take,
// and velocity tells what is heard. The ids come in list order.
std::vector<std::int64_t> audibleIds (const Arrangement& a)
{
    std::vector<std::int64_t> ids;
    for (const auto& e : a.events)
        if (e.velocity > 0.0f)
            ids.push_back (e.id);
    return ids;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Nothing to change: the take's own bytes and arrangement

TEST (LiveCurveApplication, NoEffectReturnsTheTakeItself)
{
    struct Case
    {
        const char* name;
        LiveCurves curves;
        double timingMin, timingMax;
    };

    // All three curves are far from neutral, so bypass alone has to hold them back.
    auto bypassed = constantCurve (Curve::accentType, 2.0);
    bypassed.curves[(size_t) Curve::densityType].points = { { 0.0, 0.0 }, { 1.0, 0.0 } };
    bypassed.curves[(size_t) Curve::timingType].points = { { 0.0, 1.0 }, { 1.0, 1.0 } };
    bypassed.bypass = true;

    // A range from 5 to -5 leaves no room for a move in either direction, and a range of NaN
    // counts as none, so a timing curve at 1 has no effect in both cases.
    const Case cases[] = {
        { "all neutral", LiveCurves(), -20.0, 20.0 },
        { "bypass", bypassed, -20.0, 20.0 },
        { "timing without range", constantCurve (Curve::timingType, -1.0), 0.0, 0.0 },
        { "range clamps to nothing", constantCurve (Curve::timingType, 1.0), 5.0, -5.0 },
        { "range not finite", constantCurve (Curve::timingType, 1.0), notANumber, notANumber },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto take = makeTake (spacedEvents());
        DecodedWav original;
        ASSERT_TRUE (decodeWav (take->wav, original));

        const auto r = applyLiveCurves (take, c.curves, c.timingMin, c.timingMax);

        EXPECT_EQ (r.wav, take->wav);
        // The address is that of the member inside the take, so the returned pointer has to keep
        // the whole take alive.
        EXPECT_EQ (r.arrangement.get(), &take->arrangement);
        // Shares ownership with the take rather than copying it.
        EXPECT_FALSE (r.arrangement.owner_before (take) || take.owner_before (r.arrangement));
        EXPECT_TRUE (quimber::test::bitIdentical (r.audio, original.audio));
    }
}

// ---------------------------------------------------------------------------------------------
// Timing

TEST (LiveCurveApplication, TimingMovesEventsWithinTheirLimits)
{
    struct Case
    {
        const char* name;
        LiveCurves curves;
        double timingMin, timingMax;
        std::vector<int> startsBefore; // in generation order
        std::vector<int> startsAfter;
    };

    // Before x = 0.5 the curve holds 0, from there on -1.
    const auto lateHalfEarlier = curvesWith (Curve::timingType, { { 0.0, 0.0 }, { 0.5, -1.0 }, { 1.0, -1.0 } }, Curve::stepShape);

    // In the first case 1000 would go to 1240 but stops at 1100, the next event's old start, and
    // 9200 is already 9600 - 400. In the earlier case 300 and 500 stop at frame 0, while 2000 and
    // 2100 move by the full 960. The event at 4900 would reach 3940 but stops at 4700, where its
    // predecessor stayed.
    const Case cases[] = {
        // 5 ms at 48 kHz is 240 samples; never past the next event's old start or frames - length.
        { "later", constantCurve (Curve::timingType, 1.0), -20.0, 5.0,
          { 0, 1000, 1100, 9200 }, { 240, 1100, 1340, 9200 } },
        { "later uses the maximum only", constantCurve (Curve::timingType, 0.5), -20.0, 10.0,
          { 1000, 5000 }, { 1240, 5240 } },
        { "maximum clamps to 20 ms", constantCurve (Curve::timingType, 1.0), 0.0, 30.0,
          { 1000, 5000 }, { 1960, 5960 } },
        // -30 ms clamps to -20 ms (960 samples); never before frame 0 or the previous new start.
        { "earlier", constantCurve (Curve::timingType, -1.0), -30.0, 0.0,
          { 300, 500, 2000, 2100 }, { 0, 0, 1040, 1140 } },
        { "earlier uses the minimum only", constantCurve (Curve::timingType, -1.0), -5.0, 20.0,
          { 1000, 5000 }, { 760, 4760 } },
        { "pushed against its predecessor", lateHalfEarlier, -20.0, 20.0,
          { 4700, 4900, 8000 }, { 4700, 4700, 7040 } },
        // Equal starts keep their generation order: only the last of them may move later.
        { "equal starts", constantCurve (Curve::timingType, 1.0), 0.0, 5.0,
          { 2000, 1000, 1000 }, { 2240, 1000, 1240 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<EventSpec> specs;
        for (size_t i = 0; i < c.startsBefore.size(); ++i)
            specs.push_back ({ (std::int64_t) i + 1, c.startsBefore[i] });

        const auto take = makeTake (specs);
        const auto r = applyLiveCurves (take, c.curves, c.timingMin, c.timingMax);
        ASSERT_NO_FATAL_FAILURE (expectConsistent (r));

        for (size_t i = 0; i < specs.size(); ++i)
        {
            SCOPED_TRACE ("event " + std::to_string (i));
            const auto& before = take->arrangement.events[i];
            const auto& after = r.arrangement->events[i];
            EXPECT_EQ (after.start, c.startsAfter[i]);
            // The edited position follows the move, while baseStart keeps the place before it.
            // Timing leaves velocity and audio alone.
            EXPECT_EQ (after.editStart, after.start);
            EXPECT_EQ (after.editLength, after.length);
            EXPECT_EQ (after.baseStart, before.baseStart);
            EXPECT_EQ (after.velocity, before.velocity);
            EXPECT_EQ (after.audio, before.audio);
        }
    }
}

TEST (LiveCurveApplication, EqualStartsKeepTheirGenerationOrder)
{
    // Five groups of eight events sharing a start, interleaved in generation order. Within a
    // group only the event generated last may move later; the others are held at the next
    // event's old start, which is their own.
    std::vector<EventSpec> specs;
    // The start is the same for i, i + 5 and so on, which spreads the groups over the list. Eight
    // events with one start also share the frame of their peak, and at amplitude 0.05 they add up
    // to 0.4, below full scale.
    for (int i = 0; i < 40; ++i)
        specs.push_back ({ i + 1, ((i * 7) % 5) * 1000, 400, 0.5f, 0.05f });

    const auto take = makeTake (specs);
    const auto r = applyLiveCurves (take, constantCurve (Curve::timingType, 1.0), 0.0, 5.0);
    ASSERT_NO_FATAL_FAILURE (expectConsistent (r));

    for (int i = 0; i < 40; ++i)
    {
        // Events 35 to 39 have no later event with the same start. The next group begins 1000
        // frames on, which leaves room for the full 240.
        const bool lastOfGroup = i + 5 >= 40;
        EXPECT_EQ (r.arrangement->events[(size_t) i].start, specs[(size_t) i].start + (lastOfGroup ? 240 : 0)) << "event " << i;
    }
}

// ---------------------------------------------------------------------------------------------
// Density

TEST (LiveCurveApplication, DensityKeepsTheSameEventsForASeed)
{
    // An event is kept when its draw lies below the density at its start. At 0.25 the draws
    // 0.2345, 0.2195 and 0.0895 pass, those of ids 2, 4 and 12. Raising the density only adds
    // events, as the draws stay the same, and 0.4985 against 0.4986 brackets the draw of id 1.
    struct Case
    {
        double density;
        std::vector<std::int64_t> kept;
    };

    // Draws for seed 0x12345678, ids 1..12 (worked out independently): 0.4985, 0.2345, 0.4686,
    // 0.2195, 0.7684, 0.5283, 0.6324, 0.4443, 0.2939, 0.4748, 0.7867, 0.0895.
    const Case cases[] = {
        { 0.0, {} },
        { 0.25, { 2, 4, 12 } },
        { 0.4985, { 2, 3, 4, 8, 9, 10, 12 } },
        { 0.4986, { 1, 2, 3, 4, 8, 9, 10, 12 } },
        { 1.0, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 } },
    };

    std::vector<EventSpec> specs;
    for (int i = 0; i < 12; ++i)
        specs.push_back ({ i + 1, i * 800 });

    const auto take = makeTake (specs);

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("density " + std::to_string (c.density));
        auto curves = constantCurve (Curve::densityType, c.density);
        // A curve at 1 everywhere changes nothing at all; bend it past the last event instead.
        if (c.density == 1.0)
            curves.curves[(size_t) Curve::densityType].points = { { 0.0, 1.0 }, { 0.99, 1.0 }, { 1.0, 0.5 } };

        const auto r = applyLiveCurves (take, curves, 0.0, 0.0);
        ASSERT_NO_FATAL_FAILURE (expectConsistent (r));
        // The case at density 1 must be computed like the others, so getting the take itself back
        // would prove nothing about the draws.
        ASSERT_NE (r.arrangement.get(), &take->arrangement);
        EXPECT_EQ (audibleIds (*r.arrangement), c.kept);

        // Dropped events are silenced in place, so the index still pairs them with the take. Kept
        // ones are compared exactly because density does not scale them.
        for (size_t i = 0; i < specs.size(); ++i)
        {
            const auto& before = take->arrangement.events[i];
            const auto& after = r.arrangement->events[i];
            const bool kept = std::find (c.kept.begin(), c.kept.end(), after.id) != c.kept.end();
            EXPECT_EQ (after.start, before.start);

            if (kept)
            {
                EXPECT_EQ (after.velocity, before.velocity);
                EXPECT_EQ (after.audio, before.audio);
            }
            else
            {
                EXPECT_EQ (after.velocity, 0.0f);
                EXPECT_TRUE (std::all_of (after.audio.begin(), after.audio.end(), [] (float s) { return s == 0.0f; }));
            }
        }
    }

    // With every event dropped only the rounding of the take's 24-bit WAV is left.
    const auto silent = applyLiveCurves (take, constantCurve (Curve::densityType, 0.0), 0.0, 0.0);
    EXPECT_LT (silent.audio.getMagnitude (0, fixtureFrames), wavTolerance);
}

TEST (LiveCurveApplication, DensityDrawUsesTheWholeSeedAndSignedId)
{
    struct Case
    {
        std::uint32_t seed;
        std::int64_t id;
        double draw; // worked out independently, rounded
    };

    // The negative ids and the seed with all bits set guard against losing the sign or high bits
    // on the way into the draw.
    const Case cases[] = {
        { 7u, -5, 0.66177 },
        { 0xffffffffu, -1, 0.54374 },
        { fixtureSeed, 1, 0.49852 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.seed) + " / " + std::to_string (c.id));
        const auto take = makeTake ({ { c.id, 1000 } }, c.seed);

        // The draws are rounded to five places, an error of at most 0.000005, so a density 0.00001
        // higher keeps the event and one 0.00001 lower drops it.
        const auto above = applyLiveCurves (take, constantCurve (Curve::densityType, c.draw + 0.00001), 0.0, 0.0);
        const auto below = applyLiveCurves (take, constantCurve (Curve::densityType, c.draw - 0.00001), 0.0, 0.0);
        ASSERT_NE (above.arrangement, nullptr);
        ASSERT_NE (below.arrangement, nullptr);
        EXPECT_GT (above.arrangement->events[0].velocity, 0.0f);
        EXPECT_EQ (below.arrangement->events[0].velocity, 0.0f);
    }
}

TEST (LiveCurveApplication, UnchangedEventsKeepTheirExactSamples)
{
    // Density 0 over the first half drops events 1 and 2; 3 and 4 are left alone.
    const auto curves = curvesWith (Curve::densityType, { { 0.0, 0.0 }, { 0.5, 1.0 }, { 1.0, 1.0 } }, Curve::stepShape);
    // Event 3 starts at 4800, which is x = 0.5 exactly, where the step already takes the value 1.
    const auto take = makeTake (spacedEvents());
    DecodedWav original;
    ASSERT_TRUE (decodeWav (take->wav, original));

    const auto r = applyLiveCurves (take, curves, 0.0, 0.0);
    ASSERT_NO_FATAL_FAILURE (expectConsistent (r));
    EXPECT_EQ (audibleIds (*r.arrangement), (std::vector<std::int64_t> { 3, 4 }));

    // From frame 4800 on only kept events sound, and the samples must equal the decoded take
    // exactly. A mix rebuilt from the event audio would lose the take's own rounding and fail
    // here.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 4800; i < fixtureFrames; ++i)
            ASSERT_EQ (r.audio.getSample (ch, i), original.audio.getSample (ch, i)) << "frame " << i;
}

// ---------------------------------------------------------------------------------------------
// Accent

TEST (LiveCurveApplication, AccentScalesEventsAndLimitsThePeak)
{
    struct Case
    {
        const char* name;
        double accent;
        float amplitude;
        float expectedScale;   // of each event's audio, after any peak limit
        float expectedPeak;    // of the mix
    };

    // In the last case the scale is 2 * 0.625 = 1.25, written as 1 / 0.8. The limit applies to the
    // mix as a whole, so the balance between events stays.
    const Case cases[] = {
        { "quieter", 0.5, 0.8f, 0.5f, 0.4f },
        { "louder, below full scale", 1.2, 0.5f, 1.2f, 0.6f },
        // 0.8 doubled peaks at 1.6: everything scales by 0.625.
        { "louder, limited", 2.0, 0.8f, 1.0f / 0.8f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Velocities differ while amplitudes are equal, which shows that the audio is scaled by
        // the curve and not by velocity. The third event has velocity 0 but non-zero samples, and
        // those scale as well.
        const auto take = makeTake ({ { 1, 0, 400, 0.4f, c.amplitude },
                                      { 2, 2400, 400, 0.7f, c.amplitude },
                                      { 3, 4800, 400, 0.0f, c.amplitude } });

        const auto r = applyLiveCurves (take, constantCurve (Curve::accentType, c.accent), 0.0, 0.0);
        ASSERT_NO_FATAL_FAILURE (expectConsistent (r));
        EXPECT_NEAR (r.audio.getMagnitude (0, fixtureFrames), c.expectedPeak, 1.0e-6f);

        for (size_t i = 0; i < 3; ++i)
        {
            SCOPED_TRACE ("event " + std::to_string (i));
            const auto& before = take->arrangement.events[i];
            const auto& after = r.arrangement->events[i];
            EXPECT_EQ (after.start, before.start);
            // Velocity takes the accent but not the peak limit: 0.7 * 2 is capped at 1, and 0.4 *
            // 2 stays 0.8 although the audio grows by 1.25 only.
            EXPECT_FLOAT_EQ (after.velocity, std::min (1.0f, before.velocity * (float) c.accent));
            EXPECT_EQ (after.baseVelocity, before.baseVelocity);

            for (size_t k = 0; k < before.audio.size(); ++k)
                ASSERT_NEAR (after.audio[k], before.audio[k] * c.expectedScale, 1.0e-6f) << "sample " << k;
        }
    }
}

TEST (LiveCurveApplication, CurveValuesOutsideTheirRangeAreHeldToIt)
{
    // Curves built in code need not keep the stored limits; the result must stay valid.
    const auto take = makeTake (spacedEvents());
    // Both runs use one take, so equal bytes show that an accent of 5 was treated as 2, the
    // highest value.
    const auto atLimit = applyLiveCurves (take, constantCurve (Curve::accentType, 2.0), 0.0, 0.0);
    const auto beyond = applyLiveCurves (take, constantCurve (Curve::accentType, 5.0), 0.0, 0.0);
    ASSERT_NO_FATAL_FAILURE (expectConsistent (beyond));
    EXPECT_EQ (beyond.wav, atLimit.wav);

    auto broken = constantCurve (Curve::accentType, 0.5);
    // Event 0 starts at x = 0 and so meets the NaN directly. It has to act as neutral there:
    // factor 1 for accent and no move for timing.
    broken.curves[(size_t) Curve::accentType].points[0].y = notANumber;
    broken.curves[(size_t) Curve::timingType].points = { { 0.0, notANumber }, { 1.0, notANumber } };
    const auto r = applyLiveCurves (take, broken, -20.0, 20.0);
    ASSERT_NO_FATAL_FAILURE (expectConsistent (r));
    EXPECT_EQ (r.arrangement->events[0].velocity, take->arrangement.events[0].velocity);
    EXPECT_EQ (r.arrangement->events[0].start, take->arrangement.events[0].start);
}

// ---------------------------------------------------------------------------------------------
// All curves together

TEST (LiveCurveApplication, AllCurvesTogetherLeaveTheTakeUntouchedAndRepeat)
{
    LiveCurves curves;
    curves.curves[(size_t) Curve::accentType].points = { { 0.0, 0.6 }, { 0.5, 1.8 }, { 1.0, 1.1 } };
    curves.curves[(size_t) Curve::timingType].points = { { 0.0, -0.7 }, { 0.4, 0.9 }, { 1.0, -0.2 } };
    curves.curves[(size_t) Curve::densityType].points = { { 0.0, 0.9 }, { 1.0, 0.4 } };

    std::vector<EventSpec> specs;
    // The last event starts at 200 + 11 * 760 = 8560 and ends at 9260, inside the 9600 frames. Ids
    // from 100 on keep id and index apart.
    for (int i = 0; i < 12; ++i)
        specs.push_back ({ 100 + i, 200 + i * 760, 700, 0.3f + 0.05f * (float) i, 0.35f }); // overlapping

    const auto take = makeTake (specs);
    // These are copies, since take is shared and a change made through it would otherwise alter
    // both sides of the later comparison.
    const auto wavBefore = take->wav;
    const auto arrangementBefore = take->arrangement;

    const auto first = applyLiveCurves (take, curves, -10.0, 10.0);
    // The same input must give the same bytes again, so the draws may not depend on state left by
    // the first run.
    const auto second = applyLiveCurves (take, curves, -10.0, 10.0);
    ASSERT_NO_FATAL_FAILURE (expectConsistent (first));
    EXPECT_EQ (first.wav, second.wav);
    EXPECT_TRUE (quimber::test::bitIdentical (first.audio, second.audio));

    EXPECT_EQ (take->wav, wavBefore);
    quimber::test::expectSameArrangement (take->arrangement, arrangementBefore);
    EXPECT_NE (first.arrangement.get(), &take->arrangement);

    // Guards against a pass in which nothing happened: timing has to shift at least one event.
    int moved = 0;
    for (size_t i = 0; i < specs.size(); ++i)
        moved += first.arrangement->events[i].start != take->arrangement.events[i].start ? 1 : 0;
    EXPECT_GT (moved, 0);
}

// ---------------------------------------------------------------------------------------------
// Audio cleaning

TEST (LiveCurveApplication, NonFiniteSamplesBecomeSilence)
{
    // makeTake returns a const take, so a copy is made whose WAV can be replaced.
    auto take = std::make_shared<RenderedTake> (*makeTake (spacedEvents()));
    DecodedWav original;
    ASSERT_TRUE (decodeWav (take->wav, original));
    // Both frames lie after the last event, so silence is their right value and no event sample is
    // lost with them.
    original.audio.setSample (0, 9000, std::numeric_limits<float>::infinity());
    original.audio.setSample (1, 9001, std::numeric_limits<float>::quiet_NaN());
    // At 32 bits the samples are stored as floats, which can hold infinity and NaN; 24-bit
    // integers cannot.
    take->wav = quimber::test::makeWav (original.audio, fixtureRate, 32);

    DecodedWav stored;
    ASSERT_TRUE (decodeWav (take->wav, stored));
    ASSERT_FALSE (std::isfinite (stored.audio.getSample (0, 9000))); // the fixture really holds them

    // An accent of 0.5 forces a new mix, since neutral curves would hand back the take's own WAV.
    // It also brings the peak from 0.2 to 0.1.
    const auto r = applyLiveCurves (take, constantCurve (Curve::accentType, 0.5), 0.0, 0.0);
    ASSERT_NO_FATAL_FAILURE (expectConsistent (r));
    EXPECT_EQ (r.audio.getSample (0, 9000), 0.0f);
    EXPECT_EQ (r.audio.getSample (1, 9001), 0.0f);
    // Only those samples go: the events are still there at half level.
    EXPECT_NEAR (r.audio.getMagnitude (0, fixtureFrames), 0.1f, 1.0e-6f);
}

// ---------------------------------------------------------------------------------------------
// Inputs that do not fit

TEST (LiveCurveApplication, MismatchedInputsGiveAnEmptyResult)
{
    struct Case
    {
        const char* name;
        std::shared_ptr<const RenderedTake> take;
    };

    // Only the WAV is exchanged; arrangement, rate and seed remain those of a usable take.
    auto withWav = [] (juce::MemoryBlock wav)
    {
        auto t = std::make_shared<RenderedTake> (*makeTake (spacedEvents()));
        t->wav = std::move (wav);
        return std::shared_ptr<const RenderedTake> (t);
    };

    // An arrangement without events is not valid, though the WAV beside it is unchanged.
    auto noEvents = std::make_shared<RenderedTake> (*makeTake (spacedEvents()));
    noEvents->arrangement.events.clear();

    auto truncated = makeTake (spacedEvents())->wav;
    // The cut is at the end, so the header stays readable and only the sample data falls short.
    truncated.setSize (truncated.getSize() - 100);

    const char garbage[] = "RIFF....WAVEnot a wav file at all";

    // The braced shapes list channels, extra frames, rate and bits. A rate of 0 takes the
    // arrangement's, and one field at a time departs from a match.
    const Case cases[] = {
        { "null take", nullptr },
        { "invalid arrangement", noEvents },
        { "one frame more", makeTake (spacedEvents(), fixtureSeed, { 2, 1, 0.0, 24 }) },
        { "mono", makeTake (spacedEvents(), fixtureSeed, { 1, 0, 0.0, 24 }) },
        { "wrong rate", makeTake (spacedEvents(), fixtureSeed, { 2, 0, 44100.0, 24 }) },
        { "no wav", withWav ({}) },
        { "truncated wav", withWav (truncated) },
        { "not a wav", withWav (juce::MemoryBlock (garbage, sizeof (garbage))) },
    };

    const LiveCurves withEffect = constantCurve (Curve::accentType, 1.5);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Both curve sets are tried because neutral ones take the short way of handing back the
        // take, and an unusable take has to be refused there too.
        EXPECT_TRUE (isEmpty (applyLiveCurves (c.take, withEffect, -10.0, 10.0)));
        EXPECT_TRUE (isEmpty (applyLiveCurves (c.take, LiveCurves(), -10.0, 10.0)));
    }

    // The same fixture with a matching WAV is accepted, so the cases above fail for their fault.
    EXPECT_FALSE (isEmpty (applyLiveCurves (makeTake (spacedEvents()), withEffect, -10.0, 10.0)));
}
