// resampleBuffer against libsoxr's very-high-quality preset on the same 20-minute stereo buffer,
// in the same iteration. Counters: ours_s, soxr_s and ratio = ours / soxr (lower is better).
#include <benchmark/benchmark.h>
#include <soxr.h>

#include "engine/audio/SampleRateConverter.h"

#include <chrono>
#include <cmath>
#include <vector>

namespace
{
juce::AudioBuffer<float> twentyMinutes (double rate)
{
    const int frames = (int) (rate * 60.0 * 20.0);
    juce::AudioBuffer<float> b (2, frames);
    uint32_t state = 12345;
    for (int c = 0; c < 2; ++c)
    {
        float* d = b.getWritePointer (c);
        for (int i = 0; i < frames; ++i)
        {
            state = state * 1664525u + 1013904223u;
            const float noise = (float) (int32_t) state / 2147483648.0f;
            d[i] = 0.5f * (float) std::sin (0.01 * i * (c + 1)) + 0.1f * noise;
        }
    }
    return b;
}

double soxrConvert (const juce::AudioBuffer<float>& in, double from, double to, std::vector<float>& out)
{
    const size_t inFrames = (size_t) in.getNumSamples();
    const size_t outFrames = (size_t) std::ceil ((double) inFrames * to / from) + 64;
    out.resize (outFrames * 2);
    const auto io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const auto quality = soxr_quality_spec (SOXR_VHQ, 0);
    const float* inputs[2] = { in.getReadPointer (0), in.getReadPointer (1) };
    float* outputs[2] = { out.data(), out.data() + outFrames };
    size_t done = 0;
    const auto start = std::chrono::steady_clock::now();
    soxr_oneshot (from, to, 2, inputs, inFrames, nullptr, outputs, outFrames, &done, &io, &quality, nullptr);
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

void BM_ResampleTwentyMinutesStereo (benchmark::State& state)
{
    const double from = (double) state.range (0), to = (double) state.range (1);
    const auto input = twentyMinutes (from);
    juce::AudioBuffer<float> ours;
    std::vector<float> reference;
    double oursTotal = 0.0, soxrTotal = 0.0;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = resampleBuffer (input, from, to, ours);
        const double oursTime = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        if (! ok)
            state.SkipWithError ("resampleBuffer refused");
        const double soxrTime = soxrConvert (input, from, to, reference);
        oursTotal += oursTime;
        soxrTotal += soxrTime;
        state.SetIterationTime (oursTime);
        benchmark::DoNotOptimize (ours.getReadPointer (0));
    }
    const double n = (double) state.iterations();
    state.counters["ours_s"] = oursTotal / n;
    state.counters["soxr_s"] = soxrTotal / n;
    state.counters["ratio"] = oursTotal / soxrTotal;
}
} // namespace

BENCHMARK (BM_ResampleTwentyMinutesStereo)
    ->Args ({ 44100, 48000 })
    ->Args ({ 48000, 44100 })
    ->UseManualTime()
    ->Iterations (3)
    ->Unit (benchmark::kMillisecond);
