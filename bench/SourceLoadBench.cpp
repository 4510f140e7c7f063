// Loading a 20-minute stereo 48 kHz WAV as Source A, end to end: header checks, decoding,
// transient detection and the features of every slice (RemixAudioProcessor::loadSource).
// The file is written once, to a temporary file, before the first run; the decode-only
// benchmark shows how the time divides. Target: under 1 s on an 8-core machine.

#include <benchmark/benchmark.h>

#include "engine/RemixAudioProcessor.h"
#include "engine/SourceSlots.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <map>
#include <memory>

namespace
{
constexpr double benchRate = 48000.0;
constexpr int benchFrames = 48000 * 60 * 20;

// A drum-like loop at 124 BPM over a faint noise floor: kick, snare on two and four, sixteenth hats.
juce::AudioBuffer<float> drumSource()
{
    juce::AudioBuffer<float> b (2, benchFrames);
    std::uint32_t state = 0x2468aceu;
    auto noise = [&state]
    {
        state = state * 1664525u + 1013904223u;
        return (float) (std::int32_t) state * (1.0f / 2147483648.0f);
    };

    float* left = b.getWritePointer (0);
    float* right = b.getWritePointer (1);
    for (int i = 0; i < benchFrames; ++i)
        left[i] = right[i] = 0.002f * noise();

    const double stepFrames = benchRate * 60.0 / 124.0 / 4.0;
    const double twoPi = juce::MathConstants<double>::twoPi;

    for (int step = 0;; ++step)
    {
        const int at = (int) std::llround (step * stepFrames);
        if (at >= benchFrames)
            break;

        auto add = [&] (int length, float pan, auto&& voice)
        {
            const int n = std::min (length, benchFrames - at);
            for (int j = 0; j < n; ++j)
            {
                const float x = voice (j);
                left[at + j] += x * (1.0f - pan);
                right[at + j] += x * (1.0f + pan);
            }
        };

        if (step % 4 == 0)
            add (18000, 0.0f, [&] (int j) { return (float) (0.6 * std::exp (-j / benchRate * 9.0) * std::sin (twoPi * 55.0 * j / benchRate)); });
        if (step % 8 == 4)
            add (12000, 0.1f, [&] (int j) { return (float) (0.35 * std::exp (-j / benchRate * 22.0)) * noise(); });
        add (2400, -0.2f, [&] (int j) { return (float) (0.15 * std::exp (-j / benchRate * 60.0)) * noise(); });
    }

    return b;
}

// The WAV file of the given bit depth, written on first use and deleted at exit.
const juce::File& sourceFile (int bits)
{
    static std::map<int, std::unique_ptr<juce::TemporaryFile>> files;
    auto& entry = files[bits];

    if (entry == nullptr)
    {
        entry = std::make_unique<juce::TemporaryFile> (".wav");
        const auto audio = drumSource();
        juce::WavAudioFormat wav;

        if (auto stream = entry->getFile().createOutputStream())
        {
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), benchRate, 2, bits, {}, 0));
            if (writer != nullptr)
            {
                stream.release(); // the writer owns it now
                writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
            }
        }
    }

    return entry->getFile();
}

void BM_LoadSource (benchmark::State& state)
{
    const auto& file = sourceFile ((int) state.range (0));
    size_t slices = 0;

    for (auto _ : state)
    {
        RemixAudioProcessor engine;
        if (! engine.loadSource (file, 0))
        {
            state.SkipWithError ("the source was refused");
            return;
        }
        slices = engine.getSlices (0).size();
    }

    state.counters["slices"] = (double) slices;
    state.counters["MB"] = (double) file.getSize() / 1.0e6;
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

BENCHMARK (BM_LoadSource)->Arg (24)->Arg (16)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (5);
BENCHMARK (BM_DecodeSource)->Arg (24)->Arg (16)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (5);
