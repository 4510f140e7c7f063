/*
 * Bends a rendered take by its live curves without rendering it again. The take's WAV is decoded
 * and checked against its arrangement, then the events are visited in order of start: each gets a
 * new start and a gain, and the mix is corrected by taking its old audio out and putting the new
 * audio in. Afterwards the mix is cleaned, scaled down if it exceeds full scale, and encoded. All
 * changes go to a copy of the arrangement and to the decoded buffer, so the take stays as it was.
 */
#include "engine/curves/LiveCurveApplication.h"

#include "engine/audio/StoredWavReader.h"
#include "engine/audio/WavEncoding.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <numeric>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
 #include <emmintrin.h>
#endif

namespace
{
constexpr double maxTimingMs = 20.0;
constexpr double rateTolerance = 0.01;
constexpr int wavBits = 24;

double finiteOrZero (double v) noexcept
{
    return std::isfinite (v) ? v : 0.0;
}

// A curve value inside its type's range; a value that is not finite counts as neutral, so a
// curve built in code that breaks the stored invariants cannot put NaN into the audio.
double curveValue (const quimber::Curve& curve, double x) noexcept
{
    const auto v = curve.valueAt (x);
    const auto neutral = quimber::Curve::neutralValueFor (curve.type);

    if (! std::isfinite (v))
        return neutral;

    return std::clamp (v, curve.getMinValue(), curve.getMaxValue());
}

// A fixed draw in 0..1 per seed and event id (the SplitMix64 finaliser), so a density value
// always keeps and drops the same events.
double keepDraw (std::uint32_t seed, std::int64_t id) noexcept
{
    // The seed fills the upper 32 bits, so small ids under different seeds start from different
    // values.
    auto h = ((std::uint64_t) seed << 32) ^ (std::uint64_t) id;
    h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ULL;
    h = (h ^ (h >> 27)) * 0x94d049bb133111ebULL;
    h = h ^ (h >> 31);
    // The top 53 bits times 2^-53 give a value from 0 to just below 1. With the caller's "less
    // than" test, density 1 therefore keeps every event and density 0 drops every one.
    return (double) (h >> 11) * 0x1.0p-53;
}

struct DecodedTake
{
    juce::AudioBuffer<float> audio;
    double wavRate = 0.0;
};

// The take's WAV as a stereo buffer, or false unless it matches the arrangement exactly.
bool decodeTakeWav (const quimber::RenderedTake& take, DecodedTake& decoded)
{
    const auto& wav = take.wav;
    const auto& arrangement = take.arrangement;

    quimber::StoredWavReader reader (wav);

    // remixEvent writes to channels 0 and 1 at event positions without bounds checks, so a WAV of
    // another length or channel count has to be refused here.
    if (! reader.isOpen() || reader.getLength() != (juce::int64) arrangement.frames
        || reader.getNumChannels() != 2 || ! std::isfinite (reader.getSampleRate())
        || std::abs (reader.getSampleRate() - arrangement.rate) > rateTolerance)
        return false;

    if (! reader.readAll (decoded.audio, false))
        return false;

    decoded.wavRate = reader.getSampleRate();
    return true;
}

// Moves and re-weights one event in the mix: its old audio out, its new audio in.
void remixEvent (const quimber::Event& before, quimber::Event& after, float gain, juce::AudioBuffer<float>& mix)
{
    // Event audio holds the whole left channel and then the whole right one: with length 1000, the
    // right channel starts at index 1000. Both the old and the new span must lie inside the mix.
    const auto length = (size_t) before.length;

    for (size_t k = 0; k < 2 * length; ++k)
        after.audio[k] = gain * before.audio[k];

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto* oldAudio = before.audio.data() + (size_t) ch * length;
        const auto* newAudio = after.audio.data() + (size_t) ch * length;
        auto* channel = mix.getWritePointer (ch);

        // For a moved event the two spans may overlap, which is harmless because the old audio is
        // fully subtracted before the new is added.
        if (after.start != before.start)
        {
            auto* oldPlace = channel + before.start;
            auto* newPlace = channel + after.start;

            for (size_t k = 0; k < length; ++k)
                oldPlace[k] -= oldAudio[k];

            for (size_t k = 0; k < length; ++k)
                newPlace[k] += newAudio[k];
        }
        else
        {
            auto* place = channel + before.start;

            // In place, only the difference is added: with gain 0.5 a sample of 0.4 adds 0.2 - 0.4
            // = -0.2, and gain 0 takes the event out.
            for (size_t k = 0; k < length; ++k)
                place[k] += newAudio[k] - oldAudio[k];
        }
    }
}

// Replaces samples that are not finite by 0 and returns the largest absolute sample. Finite
// means an exponent that is not all ones, tested on the bits, four samples at a time.
float cleanAndMeasurePeak (juce::AudioBuffer<float>& audio) noexcept
{
    float peak = 0.0f;

    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        auto* data = audio.getWritePointer (ch);
        const int n = audio.getNumSamples();
        int i = 0;

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
        const __m128i exponent = _mm_set1_epi32 (0x7f800000);
        const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        __m128 peaks = _mm_setzero_ps();
        for (; i + 4 <= n; i += 4)
        {
            const __m128 x = _mm_loadu_ps (data + i);
            const __m128i bits = _mm_castps_si128 (x);
            // The comparison marks lanes whose exponent is all ones; the xor inverts that, leaving
            // all bits set for finite lanes and none for the others.
            const __m128 finite = _mm_castsi128_ps (_mm_xor_si128 (_mm_cmpeq_epi32 (_mm_and_si128 (bits, exponent), exponent),
                                                                   _mm_set1_epi32 (-1)));
            // Masking comes before the maximum, so a NaN or infinity is already 0 when the peak is
            // taken.
            const __m128 cleaned = _mm_and_ps (x, finite);
            _mm_storeu_ps (data + i, cleaned);
            peaks = _mm_max_ps (peaks, _mm_and_ps (cleaned, magnitude));
        }
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, peaks);
        peak = std::max ({ peak, lanes[0], lanes[1], lanes[2], lanes[3] });
#endif

        // Takes the samples left over from the groups of four, or the whole channel without SSE2:
        // of 10 samples the vector loop handles 8 and this one 2.
        for (; i < n; ++i)
        {
            if (! std::isfinite (data[i]))
                data[i] = 0.0f;

            peak = std::max (peak, std::abs (data[i]));
        }
    }

    return peak;
}

LiveRenderResult apply (const std::shared_ptr<const quimber::RenderedTake>& take,
                        const quimber::LiveCurves& curves,
                        double timingMinMs,
                        double timingMaxMs)
{
    if (take == nullptr || ! take->arrangement.isValid())
        return {};

    // A bound that is not finite becomes 0, which switches off shifts in that direction.
    const auto timingMin = std::clamp (finiteOrZero (timingMinMs), -maxTimingMs, 0.0);
    const auto timingMax = std::clamp (finiteOrZero (timingMaxMs), 0.0, maxTimingMs);

    const auto& original = take->arrangement;
    DecodedTake decoded;

    if (! decodeTakeWav (*take, decoded))
        return {};

    LiveRenderResult result;

    if (! curves.hasEffect (timingMin, timingMax))
    {
        result.wav = take->wav;
        // This pointer refers to the arrangement inside the take but shares ownership of the take
        // itself, so the take lives as long as the result needs it.
        result.arrangement = std::shared_ptr<const quimber::Arrangement> (take, &take->arrangement);
        result.audio = std::move (decoded.audio);
        return result;
    }

    auto bent = std::make_shared<quimber::Arrangement> (original);
    auto& mix = decoded.audio;

    const auto numEvents = original.events.size();
    // Sorts indices instead of events, so the copy keeps the list order of the original. Events
    // with equal starts stay in list order.
    std::vector<size_t> order (numEvents);
    std::iota (order.begin(), order.end(), size_t (0));
    std::stable_sort (order.begin(), order.end(), [&original] (size_t a, size_t b)
                      { return original.events[a].start < original.events[b].start; });

    const auto& accentCurve = curves.curves[(size_t) quimber::Curve::accentType];
    const auto& timingCurve = curves.curves[(size_t) quimber::Curve::timingType];
    const auto& densityCurve = curves.curves[(size_t) quimber::Curve::densityType];
    const auto frames = (std::int64_t) original.frames;
    std::int64_t cursor = 0;

    for (size_t n = 0; n < numEvents; ++n)
    {
        const auto& before = original.events[order[n]];
        auto& after = bent->events[order[n]];

        // The curves are read at the original start, so an event's values do not depend on how far
        // earlier events moved.
        const auto x = (double) before.start / (double) frames;
        const auto accent = curveValue (accentCurve, x);
        const auto timing = curveValue (timingCurve, x);
        const auto density = curveValue (densityCurve, x);

        // Negative timing scales with the lower bound, positive with the upper. At 48000 Hz,
        // timing -0.5 with a bound of -20 ms gives -10 ms, or -480 frames.
        const auto range = timing < 0.0 ? std::abs (timingMin) : timingMax;
        const auto shift = (std::int64_t) std::llround (timing * range * original.rate * 0.001);

        const auto nextStart = n + 1 < numEvents ? (std::int64_t) original.events[order[n + 1]].start : frames;
        // An event may not pass the next one's original start or run over the end of the mix: from
        // 1000 with a shift of 480 and the next event at 1200, it lands on 1200.
        const auto limit = std::min (frames - before.length, nextStart);
        // The cursor keeps starts from falling behind the previous event. Where it exceeds the
        // limit, the limit wins, because clamping needs ordered bounds.
        const auto lower = std::min (cursor, limit);
        const auto newStart = std::clamp ((std::int64_t) before.start + shift, lower, limit);
        cursor = newStart;

        after.start = (std::int32_t) newStart;
        after.editStart = after.start;
        after.editLength = after.length;

        // A dropped event stays in the arrangement with silent audio and velocity 0, and still
        // takes part in the ordering.
        const bool audible = keepDraw (original.seed, before.id) < density;
        const auto gain = audible ? (float) accent : 0.0f;

        // Velocity stops at 1 although the audio takes the full gain: 0.8 with gain 1.5 stores
        // 1.0.
        after.velocity = std::min (1.0f, before.velocity * gain);

        // Skipping unchanged events leaves their samples free of rounding from a needless
        // subtraction and addition.
        if (after.start != before.start || gain != 1.0f)
            remixEvent (before, after, gain, mix);
    }

    const auto peak = cleanAndMeasurePeak (mix);

    // Event audio is scaled with the mix so that it keeps describing what the mix holds.
    if (peak > 1.0f)
    {
        // A peak of 1.25 gives a scale of 0.8; quieter mixes are not raised.
        const auto scale = (float) (1.0 / (double) peak);
        mix.applyGain (scale);

        for (auto& event : bent->events)
            juce::FloatVectorOperations::multiply (event.audio.data(), scale, (int) event.audio.size());
    }

    // The WAV header holds the take WAV's own whole-number rate, which lies within 0.01 Hz of
    // the arrangement's.
    result.wav = quimber::encodeWav (mix, decoded.wavRate, wavBits);
    if (result.wav.isEmpty())
        return {};

    // Moved only after encoding, since mix still refers to the decoded buffer that encodeWav
    // reads.
    result.arrangement = std::move (bent);
    result.audio = std::move (mix);
    return result;
}
} // namespace

LiveRenderResult applyLiveCurves (const std::shared_ptr<const quimber::RenderedTake>& take,
                                  const quimber::LiveCurves& curves,
                                  double timingMinMs,
                                  double timingMaxMs)
{
    try
    {
        return apply (take, curves, timingMinMs, timingMaxMs);
    }
    catch (const std::bad_alloc&)
    {
        juce::Logger::writeToLog ("Live curves: not enough memory to re-render the take");
        return {};
    }
}
