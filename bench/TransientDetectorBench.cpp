// Slicing a 20-minute stereo 48 kHz drum-like source: the whole detection (onset function, picking,
// first-attack guard, features of every slice), next to aubio's onset detector (method "default",
// buffer 1,024, hop 512) on the mono mix of the same audio.

#include <benchmark/benchmark.h>

#include "engine/analysis/TransientDetector.h"

#include <aubio/aubio.h>

#include "BenchTiming.h"

#include <cmath>

namespace
{
constexpr double benchRate = 48000.0;
constexpr int benchFrames = 48000 * 60 * 20;

struct Noise
{
    uint32_t state = 0x12345678u;
    float next() noexcept
    {
        state = state * 1664525u + 1013904223u;
        return (float) (int32_t) state * (1.0f / 2147483648.0f);
    }
};

// Kick on every beat, snare on two and four, closed hats on sixteenths, varied accents,
// an open hat now and then and a faint noise floor, at 124 BPM.
const juce::AudioBuffer<float>& drumSource()
{
    static const juce::AudioBuffer<float> audio = []
    {
        juce::AudioBuffer<float> b (2, benchFrames);
        b.clear();
        Noise noise;
        float* left = b.getWritePointer (0);
        float* right = b.getWritePointer (1);

        for (int i = 0; i < benchFrames; ++i)
        {
            const float floor = 0.002f * noise.next();
            left[i] = floor;
            right[i] = floor;
        }

        const double stepFrames = benchRate * 60.0 / 124.0 / 4.0;
        const double twoPi = juce::MathConstants<double>::twoPi;
        for (int step = 0;; ++step)
        {
            const int at = (int) std::llround (step * stepFrames);
            if (at >= benchFrames)
                break;
            const float accent = 0.6f + 0.4f * std::abs (noise.next());

            auto add = [&] (int length, float pan, auto&& voice)
            {
                const int n = std::min (length, benchFrames - at);
                for (int j = 0; j < n; ++j)
                {
                    const float x = voice (j) * accent;
                    left[at + j] += x * (1.0f - pan);
                    right[at + j] += x * (1.0f + pan);
                }
            };

            if (step % 4 == 0) // kick: falling sine with a fast decay
            {
                double phase = 0.0;
                add (18000, 0.0f, [&] (int j)
                {
                    const double t = j / benchRate;
                    phase += twoPi * (48.0 + 90.0 * std::exp (-t * 30.0)) / benchRate;
                    return (float) (0.7 * std::exp (-t * 9.0) * std::sin (phase));
                });
            }
            if (step % 8 == 4) // snare: tone and noise
            {
                add (12000, 0.1f, [&] (int j)
                {
                    const double t = j / benchRate;
                    return (float) (std::exp (-t * 22.0) * (0.25 * std::sin (twoPi * 185.0 * t) + 0.35 * noise.next()));
                });
            }
            const bool open = step % 16 == 14;
            float last = 0.0f;
            add (open ? 9000 : 2400, -0.2f, [&] (int j) // hat: differentiated noise
            {
                const float white = noise.next();
                const float high = white - last;
                last = white;
                return (float) (0.18 * std::exp (-(j / benchRate) * (open ? 12.0 : 60.0)) * high);
            });
        }
        return b;
    }();
    return audio;
}

// aubio's onset detector over the mono mix, hop by hop; returns the number of onsets.
size_t aubioOnsets (const juce::AudioBuffer<float>& audio)
{
    constexpr uint_t bufferSize = 1024, hop = 512;
    const float* left = audio.getReadPointer (0);
    const float* right = audio.getReadPointer (1);
    aubio_onset_t* onset = new_aubio_onset ("default", bufferSize, hop, (uint_t) benchRate);
    fvec_t* in = new_fvec (hop);
    fvec_t* out = new_fvec (1);
    size_t onsets = 0;
    for (int p = 0; p + (int) hop <= audio.getNumSamples(); p += (int) hop)
    {
        for (uint_t j = 0; j < hop; ++j)
            in->data[j] = (left[p + (int) j] + right[p + (int) j]) * 0.5f;
        aubio_onset_do (onset, in, out);
        onsets += out->data[0] != 0.0f ? 1 : 0;
    }
    del_fvec (out);
    del_fvec (in);
    del_aubio_onset (onset);
    return onsets;
}

// The whole detection with automatic threads (wall time), on the calling thread alone (CPU time),
// and aubio's onset detector (method "default", buffer 1,024, hop 512) on the same audio, in the
// same repetition. Counters: see BenchTiming.h.
void BM_DetectSlicesAgainstAubio (benchmark::State& state)
{
    using namespace benchtiming;
    const auto& audio = drumSource();
    benchtiming::SideBySide totals;
    size_t slices = 0, oneThreadSlices = 0, onsets = 0;

    for (auto _ : state)
    {
        SideBySide one;
        TransientDetector automatic, single;
        single.setThreadCount (1);
        one.oursThreads = automatic.threadsFor (audio.getNumSamples());
        one.ours = withWorkers ([&] { slices = automatic.detectSlices (audio, benchRate, 0.5f, true).size(); });
        one.oursOneThread = onThisThread ([&] { oneThreadSlices = single.detectSlices (audio, benchRate, 0.5f, true).size(); });
        one.reference = onThisThread ([&] { onsets = aubioOnsets (audio); });
        totals.add (one);
        state.SetIterationTime (one.ours.wall);
    }

    if (slices != oneThreadSlices)
        state.SkipWithError ("one thread and many found different slices");
    state.counters["slices"] = (double) slices;
    state.counters["aubio_onsets"] = (double) onsets;
    reportSideBySide (state, totals);
}

// The onset function alone (the part that costs one FFT per hop), automatic threads and one.
void BM_OnsetFunction (benchmark::State& state)
{
    const auto& audio = drumSource();
    for (auto _ : state)
    {
        TransientDetector detector;
        detector.setThreadCount ((int) state.range (0));
        auto flux = detector.computeOnsetFunction (audio);
        benchmark::DoNotOptimize (flux.data());
    }
}
} // namespace

BENCHMARK (BM_DetectSlicesAgainstAubio)
    ->Unit (benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations (1)
    ->Repetitions (5)
    ->DisplayAggregatesOnly (true);
BENCHMARK (BM_OnsetFunction)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (3);
