// Slicing a 20-minute stereo 48 kHz drum-like source: the whole detection (onset function, picking,
// first-attack guard, features of every slice), next to aubio's onset detector (method "default",
// buffer 1,024, hop 512) on the mono mix of the same audio. Run in this order; the aubio benchmark
// reports "detector_to_aubio", the detector's mean wall time over aubio's, and prints it.

#include <benchmark/benchmark.h>

#include "engine/analysis/TransientDetector.h"

#include <aubio/aubio.h>

#include <chrono>
#include <cmath>
#include <cstdio>

namespace
{
constexpr double benchRate = 48000.0;
constexpr int benchFrames = 48000 * 60 * 20;

double detectorSeconds = 0.0; // mean wall time of one detection with automatic threads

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

void detect (benchmark::State& state, int threads)
{
    const auto& audio = drumSource();
    double total = 0.0;
    size_t slices = 0;
    for (auto _ : state)
    {
        const auto begin = std::chrono::steady_clock::now();
        TransientDetector detector;
        detector.setThreadCount (threads);
        auto result = detector.detectSlices (audio, benchRate, 0.5f, true);
        total += std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count();
        slices = result.size();
        benchmark::DoNotOptimize (result.data());
    }
    state.counters["slices"] = (double) slices;
    if (threads == 0)
        detectorSeconds = total / (double) state.iterations();
}

void BM_DetectSlices (benchmark::State& state) { detect (state, 0); }
void BM_DetectSlicesOneThread (benchmark::State& state) { detect (state, 1); }

// The onset function alone (the part that costs one FFT per hop).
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

void BM_AubioOnset (benchmark::State& state)
{
    const auto& audio = drumSource();
    constexpr uint_t bufferSize = 1024, hop = 512;
    const float* left = audio.getReadPointer (0);
    const float* right = audio.getReadPointer (1);
    double total = 0.0;
    size_t onsets = 0;

    for (auto _ : state)
    {
        const auto begin = std::chrono::steady_clock::now();
        aubio_onset_t* onset = new_aubio_onset ("default", bufferSize, hop, (uint_t) benchRate);
        fvec_t* in = new_fvec (hop);
        fvec_t* out = new_fvec (1);
        onsets = 0;
        for (int p = 0; p + (int) hop <= benchFrames; p += (int) hop)
        {
            for (uint_t j = 0; j < hop; ++j)
                in->data[j] = (left[p + (int) j] + right[p + (int) j]) * 0.5f;
            aubio_onset_do (onset, in, out);
            onsets += out->data[0] != 0.0f ? 1 : 0;
        }
        del_fvec (out);
        del_fvec (in);
        del_aubio_onset (onset);
        total += std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count();
    }

    const double aubioSeconds = total / (double) state.iterations();
    state.counters["onsets"] = (double) onsets;
    if (detectorSeconds > 0.0)
    {
        state.counters["detector_to_aubio"] = detectorSeconds / aubioSeconds;
        std::printf ("detector %.3f s, aubio %.3f s, ratio %.3f\n", detectorSeconds, aubioSeconds, detectorSeconds / aubioSeconds);
    }
}
} // namespace

BENCHMARK (BM_DetectSlices)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (5);
BENCHMARK (BM_DetectSlicesOneThread)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (2);
BENCHMARK (BM_OnsetFunction)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK (BM_AubioOnset)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
