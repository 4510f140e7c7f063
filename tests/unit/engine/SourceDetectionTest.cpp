/*
 * Checks that a detection object kept across calls gives the same slices as a detector built anew
 * for the same audio, rate and sensitivity. Synthetic buffers go through both, and the slices are
 * compared field by field with exact equality. The last test repeats this one level up, with WAV
 * files loaded into an engine slot and a second engine as the reference. The kept object lives
 * through a run of calls, since a stale result can only show on a later one.
 */
#include <gtest/gtest.h>

#include "engine/analysis/SourceDetection.h"
#include "engine/generation/RemixAudioProcessor.h"
#include "engine/audio/WavEncoding.h"

#include <cmath>
#include <functional>
#include <limits>
#include <tuple>

namespace
{
constexpr double rate = 44100.0;

// A linear congruential step, wrapping modulo 2^32, moves the caller's state on; read as signed
// and divided by 2^31 it gives a value from -1 to 1. The same seed repeats the same samples.
float noise (uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return (float) (int32_t) state / 2147483648.0f;
}

// Calls fn for all frames of channel 0 before those of channel 1, so a generator with shared
// state, such as the steady noise below, gives each channel different samples.
juce::AudioBuffer<float> make (int channels, int frames, const std::function<float (int, int)>& fn)
{
    juce::AudioBuffer<float> b (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, fn (c, i));
    return b;
}

// Kicks, snares and hats with varied accents over a noise floor, at the given level.
juce::AudioBuffer<float> drums (int channels, int frames, float level, int leadingSilence = 0)
{
    juce::AudioBuffer<float> b (channels, frames);
    // A new AudioBuffer holds undefined samples and the hits below are added, not set, so it has
    // to start from zero.
    b.clear();
    uint32_t state = 11;
    // A quarter of a beat at 131 beats per minute: 5049.6 frames, cut to 5049. A hit lasts up to
    // 7000 frames, so it runs 1951 frames into the next and the two are summed.
    const int step = (int) (rate * 60.0 / 131.0 / 4.0);
    for (int s = 0, at = leadingSilence; at < frames; ++s, at += step)
    {
        const float accent = 0.3f + 0.7f * std::abs (noise (state));
        for (int j = 0; j < 7000 && at + j < frames; ++j)
        {
            const double t = j / rate;
            float x = 0.0f;
            if (s % 4 == 0)
                x += (float) (0.9 * std::exp (-t * 12.0) * std::sin (juce::MathConstants<double>::twoPi * 52.0 * t));
            // Steps 3, 4, 10, 12, 17 and 20 are the first to get this burst. It draws extra noise
            // only on such steps, so a change to the condition also alters every later accent.
            if (s % 8 == 4 || s % 7 == 3)
                x += (float) (0.5 * std::exp (-t * 25.0)) * noise (state);
            x += (float) (0.2 * std::exp (-t * 70.0)) * noise (state);
            for (int c = 0; c < channels; ++c)
                b.addSample (c, at + j, level * x * accent * (c == 0 ? 1.0f : 0.8f));
        }
    }
    return b;
}

auto fields (const Slice& s)
{
    return std::make_tuple (s.start, s.end, s.length, s.index, s.energy, s.strength, s.density, s.brightness, s.crest,
                            s.low, s.mid, s.high, s.volume, s.pitch, s.reverse, s.source, s.rangeBoundary, s.manual);
}

// ASSERT leaves only this helper, and the calling test goes on. The size check comes first because
// the loop indexes expected with positions from actual.
void expectIdentical (const std::vector<Slice>& actual, const std::vector<Slice>& expected)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        ASSERT_EQ (fields (actual[i]), fields (expected[i])) << "slice " << i;
}

// One kept object takes these in order: small steps, jumps to both ends, 0.5 a second time, and
// NaN just before 0.7, whose result must not suffer from it.
const float sensitivities[] = { 0.5f, 0.51f, 0.52f, 0.9f, 1.0f, 0.0f, 0.05f, 0.099f, 0.3f, 0.5f,
                                std::numeric_limits<float>::quiet_NaN(), 0.7f, 0.69f, 0.2f };
} // namespace

// Every kind of material the detector adapts to, at a run of sensitivities as a knob would send
// them: each result equals a fresh whole detection, field for field.
TEST (SourceDetection, EverySensitivityGivesTheSlicesOfAWholeDetection)
{
    struct Material { const char* what; juce::AudioBuffer<float> audio; };
    uint32_t state = 3;
    const Material materials[] = {
        { "drums", drums (2, (int) rate * 12, 1.0f) },
        { "loud drums", drums (2, (int) rate * 6, 3.0f) },
        { "quiet drums", drums (1, (int) rate * 6, 0.008f) },
        { "drums after silence", drums (3, (int) rate * 6, 0.7f, (int) rate) },
        { "steady noise", make (2, (int) rate * 4, [&] (int, int) { return 0.3f * noise (state); }) },
        { "steady tone", make (1, (int) rate * 4, [] (int, int i) { return 0.5f * (float) std::sin (0.05 * i); }) },
        { "silence", make (2, (int) rate * 2, [] (int, int) { return 0.0f; }) },
        { "shorter than a frame", make (1, 700, [] (int, int i) { return i > 100 ? 0.5f : 0.0f; }) },
    };

    for (const auto& m : materials)
    {
        SCOPED_TRACE (m.what);
        SourceDetection kept;
        for (float s : sensitivities)
        {
            SCOPED_TRACE (s);
            const auto expected = TransientDetector().detectSlices (m.audio, rate, s, true);
            expectIdentical (kept.detect (m.audio, rate, s), expected);
        }
    }
}

TEST (SourceDetection, ANewBufferRateOrForgottenChangeIsDetectedAfresh)
{
    auto audio = drums (2, (int) rate * 6, 1.0f);
    SourceDetection kept;
    expectIdentical (kept.detect (audio, rate, 0.6f), TransientDetector().detectSlices (audio, rate, 0.6f, true));

    // Another buffer, and the same buffer at another rate.
    const auto other = drums (1, (int) rate * 5, 0.4f, 5000);
    expectIdentical (kept.detect (other, rate, 0.6f), TransientDetector().detectSlices (other, rate, 0.6f, true));
    expectIdentical (kept.detect (audio, 48000.0, 0.6f), TransientDetector().detectSlices (audio, 48000.0, 0.6f, true));

    // Samples changed in place: after forget the new audio counts.
    audio.applyGain (0, 0, (int) rate * 3, 0.0f);
    // Buffer object, size, rate and sensitivity all equal those of the previous call, so nothing
    // in the arguments shows that the samples differ.
    kept.forget();
    expectIdentical (kept.detect (audio, 48000.0, 0.6f), TransientDetector().detectSlices (audio, 48000.0, 0.6f, true));

    EXPECT_TRUE (kept.detect (juce::AudioBuffer<float>(), rate, 0.5f).empty());
    EXPECT_TRUE (kept.detect (audio, 0.0, 0.5f).empty());
    expectIdentical (kept.detect (audio, rate, 0.5f), TransientDetector().detectSlices (audio, rate, 0.5f, true));
}

// The engine keeps one per source: a knob's worth of re-detections, a load into the same slot and
// a conversion all end where a fresh engine would.
TEST (SourceDetection, TheEngineReDetectsAsAFreshEngineWould)
{
    const auto folder = juce::File::createTempFile ("detection");
    ASSERT_TRUE (folder.createDirectory());
    const auto first = folder.getChildFile ("first.wav"), second = folder.getChildFile ("second.wav");
    ASSERT_TRUE (quimber::writeWavFile (first, drums (2, (int) rate * 8, 1.0f), rate, 24));
    ASSERT_TRUE (quimber::writeWavFile (second, drums (2, (int) rate * 8, 0.5f, 3000), rate, 24));

    // The reference engine reaches the same state by the shortest way: one load, a conversion only
    // if convertTo is above zero, and one detection.
    const auto expectLikeFresh = [&] (RemixAudioProcessor& engine, const juce::File& file, float sensitivity, double convertTo)
    {
        RemixAudioProcessor fresh;
        ASSERT_TRUE (fresh.loadSource (file, 1));
        if (convertTo > 0.0)
        {
            ASSERT_TRUE (fresh.resampleSource (1, convertTo));
        }
        ASSERT_TRUE (fresh.redetectSlices (1, sensitivity));
        expectIdentical (engine.getSlices (1), fresh.getSlices (1));
        expectIdentical (engine.getSavedSlices (1), fresh.getSavedSlices (1));
    };

    RemixAudioProcessor engine;
    ASSERT_TRUE (engine.loadSource (first, 1));
    for (float s : { 0.51f, 0.52f, 0.8f, 0.0f, 0.35f })
    {
        ASSERT_TRUE (engine.redetectSlices (1, s));
        expectLikeFresh (engine, first, s, 0.0);
    }

    // The loop ended at 0.35 and both files share length, channel count and rate, so only the
    // reload sets this detection apart from the last one. Slices kept from the first file would
    // fail here.
    ASSERT_TRUE (engine.loadSource (second, 1));
    ASSERT_TRUE (engine.redetectSlices (1, 0.35f));
    expectLikeFresh (engine, second, 0.35f, 0.0);

    ASSERT_TRUE (engine.resampleSource (1, 48000.0));
    ASSERT_TRUE (engine.redetectSlices (1, 0.6f));
    expectLikeFresh (engine, second, 0.6f, 48000.0);

    engine.clearSource (1);
    EXPECT_FALSE (engine.redetectSlices (1, 0.6f));
    folder.deleteRecursively();
}
