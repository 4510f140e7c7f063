// The MIDI performance engine with all nine voices sounding: CPU time of one 64-sample block at 48 kHz.
// The "realtime_pct" counter is that time as a share of the block's real-time duration (1.33 ms).

#include <benchmark/benchmark.h>

#include "engine/records/Arrangement.h"
#include "processor/MidiPerformance.h"

#include <cmath>
#include <ctime>
#include <memory>

namespace
{
// Builds an asset set of white noise, starts nine notes in one untimed block, then times further
// blocks until the library has enough iterations. makeSet supplies the data, and allVoices drives
// the engine in the order prepare, install, process. Both benchmarks share allVoices and differ
// only in the arrangement's rate, so the gap between them is the cost of slices whose rate is not
// the device's.
constexpr double benchRate = 48000.0;
constexpr int blockSize = 64;
constexpr int sliceCount = 8;
// 2048 blocks of 64 frames last 2.73 s at 48 kHz and the slices 3 s, so each is struck again
// before it runs out. Keep this product below the slice length when changing either one.
constexpr int retriggerEvery = 2048; // blocks; slices last longer than that

double threadCpuSeconds()
{
    // Counts only the calling thread's CPU time, so waiting while other processes run does not
    // inflate realtime_pct.
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

float noise (uint32_t& state)
{
    // The product wraps modulo 2^32, which unsigned arithmetic defines. Read as signed and scaled,
    // the result lies between -0.25 and 0.25.
    state = state * 1664525u + 1013904223u;
    return (float) ((int32_t) state) * (0.25f / 2147483648.0f);
}

// A take at arrangementRate with eight long audible slices, played on a 48 kHz device.
quimber::MidiPerformance::AssetSet makeSet (double arrangementRate)
{
    const int sliceFrames = (int) (arrangementRate * 3.0);
    auto arrangement = std::make_shared<quimber::Arrangement>();
    arrangement->rate = arrangementRate;
    arrangement->frames = sliceFrames * sliceCount;
    arrangement->seed = 7;
    uint32_t state = 1;
    for (int i = 0; i < sliceCount; ++i)
    {
        quimber::Event e;
        e.id = i + 1;
        e.start = i * sliceFrames;
        e.length = sliceFrames;
        e.in = 0;
        e.out = sliceFrames;
        e.gain = 1.0f;
        e.velocity = 1.0f;
        // Two channels of sliceFrames samples: 288,000 floats at 48 kHz, 264,600 at 44.1 kHz.
        e.audio.resize ((size_t) sliceFrames * 2);
        for (auto& s : e.audio)
            s = noise (state);
        arrangement->events.push_back (std::move (e));
    }

    auto asset = std::make_shared<quimber::MidiPerformance::Asset>();
    asset->sampleRate = arrangementRate;
    asset->buffer.setSize (2, (int) (arrangementRate * 10.0));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < asset->buffer.getNumSamples(); ++i)
            asset->buffer.setSample (c, i, noise (state));
    asset->arrangement = arrangement;
    // Pads hold positions in events (0 to 7), not the event ids, which start at 1.
    for (int i = 0; i < sliceCount; ++i)
        asset->padEvents.push_back (i);

    quimber::MidiPerformance::AssetSet set;
    set.assets[0] = quimber::MidiPerformance::prepareAsset (asset, benchRate);
    set.rebuildSliceGroups ({});
    return set;
}
void allVoices (benchmark::State& state, double arrangementRate)
{
    auto engine = std::make_unique<quimber::MidiPerformance>();
    engine->prepare (benchRate);
    engine->install (makeSet (arrangementRate));

    // Base 60: note 60 plays the take, 61..68 the eight pads.
    juce::MidiBuffer trigger;
    trigger.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    // The last pad starts at sample 28, so all nine notes fall inside one 64-sample block.
    for (int i = 0; i < sliceCount; ++i)
        trigger.addEvent (juce::MidiMessage::noteOn (1, 61 + i, (juce::uint8) 100), i * 4);
    const juce::MidiBuffer none;

    juce::AudioBuffer<float> out (2, blockSize);
    engine->process (out, trigger, true, 0.8f);
    if (engine->activeVoices.load() != quimber::MidiPerformance::voiceCount)
    {
        state.SkipWithError ("not every voice sounds");
        return;
    }

    int block = 0;
    const double cpuStart = threadCpuSeconds();
    for (auto _ : state)
    {
        // The count starts after the untimed block, so the notes come again on timed blocks 2048,
        // 4096 and so on.
        engine->process (out, ++block % retriggerEvery == 0 ? trigger : none, true, 0.8f);
        benchmark::DoNotOptimize (out.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    if (engine->activeVoices.load() != quimber::MidiPerformance::voiceCount)
        state.SkipWithError ("voices ended during the run");

    const double cpu = threadCpuSeconds() - cpuStart;
    // One block lasts 64 / 48000 s = 1.333 ms, so 0.0133 ms of CPU time per block reads as 1 %.
    state.counters["realtime_pct"] = 100.0 * cpu / ((double) state.iterations() * blockSize / benchRate);
}

void BM_MidiPerformanceAllVoices (benchmark::State& state) { allVoices (state, benchRate); }
void BM_MidiPerformanceAllVoicesConvertedSlices (benchmark::State& state) { allVoices (state, 44100.0); }
} // namespace

BENCHMARK (BM_MidiPerformanceAllVoices)->Repetitions (5)->DisplayAggregatesOnly (true);
BENCHMARK (BM_MidiPerformanceAllVoicesConvertedSlices)->Repetitions (5)->DisplayAggregatesOnly (true);
