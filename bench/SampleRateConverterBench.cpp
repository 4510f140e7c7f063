// resampleBuffer against libsoxr's very-high-quality preset on the same 20-minute stereo buffer, in the
// same repetition: ours with its automatic threads (wall time), ours on the calling thread (CPU time) and
// soxr, which converts on one thread, fed in blocks of 65,536 frames as a streaming caller would (this
// libsoxr's one-shot call on a whole 20-minute buffer is quadratic in the length). Counters: see
// BenchTiming.h; cpu_ratio is the figure that does not move with the machine's load. A second
// benchmark times one million stereo frames, short enough that starting workers must pay off.
#include <benchmark/benchmark.h>
#include <soxr.h>

#include "BenchTiming.h"
#include "engine/audio/SampleRateConverter.h"

#include <cmath>
#include <map>
#include <vector>

namespace
{
juce::AudioBuffer<float> stereoTestSignal (int frames)
{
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

juce::AudioBuffer<float> twentyMinutes (double rate)
{
    return stereoTestSignal ((int) (rate * 60.0 * 20.0));
}

// Whole buffer through soxr in blocks, flushed at the end; false when soxr reports an error.
bool soxrConvert (const juce::AudioBuffer<float>& in, double from, double to, std::vector<float>& out)
{
    const size_t inFrames = (size_t) in.getNumSamples();
    const size_t outFrames = (size_t) std::ceil ((double) inFrames * to / from) + 1024;
    out.resize (outFrames * 2);

    const auto io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const auto quality = soxr_quality_spec (SOXR_VHQ, 0);
    soxr_error_t error = nullptr;
    soxr_t converter = soxr_create (from, to, 2, &error, &io, &quality, nullptr);
    if (error != nullptr)
        return false;

    constexpr size_t block = 65536;
    size_t read = 0, written = 0;
    for (;;)
    {
        const size_t length = std::min (block, inFrames - read);
        const float* inputs[2] = { in.getReadPointer (0) + read, in.getReadPointer (1) + read };
        float* outputs[2] = { out.data() + written, out.data() + outFrames + written };
        size_t used = 0, made = 0;
        error = soxr_process (converter, length > 0 ? (soxr_in_t) inputs : nullptr, length, &used,
                              outputs, outFrames - written, &made);
        if (error != nullptr)
            break;
        read += used;
        written += made;
        if (length == 0 && made == 0)
            break;
    }
    soxr_delete (converter);
    return error == nullptr;
}

// Input and outputs for one rate pair, kept for the whole run: every timed conversion writes into
// memory that is already in use, so page faults of fresh allocations are timed on neither side.
struct Fixture
{
    juce::AudioBuffer<float> input, ours, oursOneThread;
    std::vector<float> reference;
};

Fixture& fixtureFor (double from, double to)
{
    static std::map<std::pair<double, double>, Fixture> fixtures;
    auto [it, added] = fixtures.try_emplace ({ from, to });
    if (added)
    {
        auto& f = it->second;
        f.input = twentyMinutes (from);
        resampleBuffer (f.input, from, to, f.ours);
        resampleBuffer (f.input, from, to, f.oursOneThread);
        soxrConvert (f.input, from, to, f.reference);
    }
    return it->second;
}

void BM_ResampleTwentyMinutesStereo (benchmark::State& state)
{
    using namespace benchtiming;
    const double from = (double) state.range (0), to = (double) state.range (1);
    auto& f = fixtureFor (from, to);
    SideBySide totals;
    bool ok = true;

    for (auto _ : state)
    {
        SideBySide one;
        one.oursThreads = quimber::resamplerThreadCount (quimber::resampledLength (f.input.getNumSamples(), from, to));
        one.ours = withWorkers ([&] { ok = resampleBuffer (f.input, from, to, f.ours) && ok; });
        one.oursOneThread = onThisThread ([&] { ok = resampleBuffer (f.input, from, to, f.oursOneThread, 1) && ok; });
        one.reference = onThisThread ([&] { ok = soxrConvert (f.input, from, to, f.reference) && ok; });
        totals.add (one);
        state.SetIterationTime (one.ours.wall);
        benchmark::DoNotOptimize (f.ours.getReadPointer (0));
        benchmark::DoNotOptimize (f.oursOneThread.getReadPointer (0));
    }

    if (! ok)
        state.SkipWithError ("a conversion failed");
    reportSideBySide (state, totals);
}

// Arg: threads, 0 for the automatic count (counter "threads"). Run it under taskset to see the
// automatic count follow the CPUs the process may use. CPU time is that of every thread.
void BM_ResampleOneMillionFramesStereo (benchmark::State& state)
{
    constexpr double from = 44100.0, to = 48000.0;
    static const auto input = stereoTestSignal (1000000);
    const int threads = (int) state.range (0);
    juce::AudioBuffer<float> output;
    bool ok = resampleBuffer (input, from, to, output, threads); // the output is allocated once, untimed

    for (auto _ : state)
    {
        ok = resampleBuffer (input, from, to, output, threads) && ok;
        benchmark::DoNotOptimize (output.getReadPointer (0));
    }

    if (! ok)
        state.SkipWithError ("a conversion failed");
    state.counters["threads"] = threads > 0 ? threads
                                            : quimber::resamplerThreadCount (quimber::resampledLength (input.getNumSamples(), from, to));
}
} // namespace

BENCHMARK (BM_ResampleTwentyMinutesStereo)
    ->Args ({ 44100, 48000 })
    ->Args ({ 48000, 44100 })
    ->UseManualTime()
    ->Iterations (1)
    ->Repetitions (5)
    ->DisplayAggregatesOnly (true)
    ->Unit (benchmark::kMillisecond);

BENCHMARK (BM_ResampleOneMillionFramesStereo)
    ->Arg (0)
    ->Arg (1)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);
