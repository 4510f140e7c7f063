// The content hash a source load takes of its file, so that a saved session can tell a copied or
// synced file (new times, same bytes) from a changed one: 20-minute stereo WAVs at the two sizes
// that matter, 48 kHz 32-bit float (about 461 MB) and 44.1 kHz 16-bit (about 212 MB), read from
// the page cache (a first run, not timed, puts them there), with every core; and the hash alone
// over memory on one thread. Throughput in bytes_per_second, wall time per file in ms.

#include <benchmark/benchmark.h>

#include "engine/audio/ContentFingerprint.h"
#include "engine/audio/WavEncoding.h"

#include "BenchTiming.h"

#include <map>
#include <memory>
#include <vector>

namespace
{
constexpr int twentyMinutes = 20 * 60;

// The WAV file of the given rate and bit depth, written on first use and deleted at exit. Its
// content does not matter to the hash: a cheap signal that is not constant.
const juce::File& twentyMinuteFile (int rate, int bits)
{
    static std::map<std::pair<int, int>, std::unique_ptr<juce::TemporaryFile>> files;
    auto& entry = files[{ rate, bits }];

    if (entry == nullptr)
    {
        entry = std::make_unique<juce::TemporaryFile> (".wav");
        juce::AudioBuffer<float> audio (2, rate * twentyMinutes);
        for (int c = 0; c < 2; ++c)
        {
            auto* samples = audio.getWritePointer (c);
            for (int i = 0; i < audio.getNumSamples(); ++i)
                samples[i] = (float) ((i * 7919 + c * 104729) % 65536 - 32768) / 40000.0f;
        }
        quimber::writeWavFile (entry->getFile(), audio, rate, bits);
    }

    return entry->getFile();
}

void BM_FingerprintTwentyMinuteWav (benchmark::State& state)
{
    const auto& file = twentyMinuteFile ((int) state.range (0), (int) state.range (1));
    const auto warm = quimber::RegularFileInput::open (file);
    if (warm == nullptr || ! quimber::fingerprintContent (*warm).has_value())
    {
        state.SkipWithError ("the file cannot be read");
        return;
    }

    double cpu = 0.0;
    for (auto _ : state)
    {
        std::optional<std::uint64_t> hash;
        const auto run = benchtiming::withWorkers ([&]
        {
            const auto input = quimber::RegularFileInput::open (file);
            hash = input != nullptr ? quimber::fingerprintContent (*input) : std::nullopt;
        });
        if (! hash.has_value())
        {
            state.SkipWithError ("the file cannot be read");
            return;
        }
        benchmark::DoNotOptimize (*hash);
        cpu += run.cpu;
    }

    const auto bytes = file.getSize();
    state.SetBytesProcessed ((int64_t) state.iterations() * bytes);
    state.counters["MB"] = (double) bytes / 1.0e6;
    state.counters["cpu_ms"] = 1000.0 * cpu / (double) state.iterations();
}

void BM_Hash64InMemory (benchmark::State& state)
{
    std::vector<char> bytes ((size_t) 64 << 20);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (char) (i * 2654435761u >> 24);

    for (auto _ : state)
        benchmark::DoNotOptimize (quimber::hash64 (bytes.data(), bytes.size()));

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) bytes.size());
}
} // namespace

BENCHMARK (BM_FingerprintTwentyMinuteWav)->Args ({ 48000, 32 })->Args ({ 44100, 16 })->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3)->Repetitions (5)->DisplayAggregatesOnly (true);
BENCHMARK (BM_Hash64InMemory)->Unit (benchmark::kMillisecond);
