// Loading a 20-minute stereo 48 kHz WAV as Source A, end to end: header checks, decoding, the
// file's content hash, transient detection and the features of every slice
// (RemixAudioProcessor::loadSource). The file is written once, to a temporary file, before the
// first run; the decode-only benchmark (which includes the hash) shows how the time divides.
// Wall time with every core, the CPU time of all threads beside it, and the peak of resident
// memory during one load against the decoded float audio.

#include <benchmark/benchmark.h>

#include "engine/generation/RemixAudioProcessor.h"
#include "engine/audio/WavEncoding.h"

#include "BenchMemory.h"
#include "BenchSignals.h"
#include "BenchTiming.h"
#include "engine/generation/SourceSlots.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <map>
#include <memory>

namespace
{
constexpr double benchRate = 48000.0;
constexpr int benchFrames = 48000 * 60 * 20;


// The WAV file of the given bit depth, written on first use and deleted at exit.
const juce::File& sourceFile (int bits)
{
    static std::map<int, std::unique_ptr<juce::TemporaryFile>> files;
    auto& entry = files[bits];

    if (entry == nullptr)
    {
        entry = std::make_unique<juce::TemporaryFile> (".wav");
        const auto audio = benchDrumSource (benchRate, benchFrames, 124.0, 0x2468aceu);
        quimber::writeWavFile (entry->getFile(), audio, benchRate, bits);
    }

    return entry->getFile();
}

void BM_LoadSource (benchmark::State& state)
{
    const auto& file = sourceFile ((int) state.range (0));
    size_t slices = 0;
    double cpu = 0.0;

    for (auto _ : state)
    {
        RemixAudioProcessor engine;
        const auto run = benchtiming::withWorkers ([&] { slices = engine.loadSource (file, 0) ? engine.getSlices (0).size() : 0; });
        if (slices == 0)
        {
            state.SkipWithError ("the source was refused");
            return;
        }
        cpu += run.cpu;
    }

    state.counters["slices"] = (double) slices;
    state.counters["MB"] = (double) file.getSize() / 1.0e6;
    state.counters["cpu_s"] = cpu / (double) state.iterations();
}

// The growth of resident memory from just before a load to its peak, over the decoded audio.
void BM_LoadSourcePeakMemory (benchmark::State& state)
{
    const auto& file = sourceFile (24);
    const double decodedBytes = 2.0 * benchFrames * sizeof (float);
    double ratio = 0.0;

    for (auto _ : state)
    {
        RemixAudioProcessor engine;
        const auto before = benchmemory::residentBytes();
        if (before < 0 || ! benchmemory::resetPeakResident())
        {
            state.SkipWithError ("resident memory cannot be measured here");
            return;
        }
        if (! engine.loadSource (file, 0))
        {
            state.SkipWithError ("the source was refused");
            return;
        }
        ratio = (double) (benchmemory::peakResidentBytes() - before) / decodedBytes;
    }

    state.counters["peak_over_audio"] = ratio;
}

void BM_DecodeSource (benchmark::State& state)
{
    const auto& file = sourceFile ((int) state.range (0));

    for (auto _ : state)
    {
        SourceSlots slots;
        if (slots.loadFile (file, 0) != SourceSlots::LoadResult::ok)
        {
            state.SkipWithError ("the source was refused");
            return;
        }
        benchmark::DoNotOptimize (slots.getBuffer (0));
    }
}
} // namespace

BENCHMARK (BM_LoadSource)->Arg (24)->Arg (16)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (1)->Repetitions (5)->DisplayAggregatesOnly (true);
BENCHMARK (BM_LoadSourcePeakMemory)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (1)->Repetitions (5)->DisplayAggregatesOnly (true);
BENCHMARK (BM_DecodeSource)->Arg (24)->Arg (16)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (5);
