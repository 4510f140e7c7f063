// The CREATE path: generate and render a take, then encode it as a 24-bit WAV, with two
// 20-minute stereo 48 kHz sources loaded (slices detected over the whole files). 1, 2 and 4
// bars at 120 BPM with a style profile, fills, spread, silence, swing, all four phrase presets
// and the three phrase curves, and a partial selection on Source B so its candidates are cut
// from the full slice list on every call. Target: a 4-bar take in under 20 ms.
// Generation logs go to a logger that drops them, so the figures show the work, not a console.

#include <benchmark/benchmark.h>

#include "engine/RemixAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace
{
constexpr double benchRate = 48000.0;
constexpr int benchFrames = 48000 * 60 * 20;

class SilentLogger : public juce::Logger
{
    void logMessage (const juce::String&) override {}
};

// Drum-like material at the given tempo over a faint noise floor: kick, snare, sixteenth hats.
juce::AudioBuffer<float> drumSource (double bpm, std::uint32_t noiseSeed)
{
    juce::AudioBuffer<float> b (2, benchFrames);
    std::uint32_t state = noiseSeed;
    auto noise = [&state]
    {
        state = state * 1664525u + 1013904223u;
        return (float) (std::int32_t) state * (1.0f / 2147483648.0f);
    };

    float* left = b.getWritePointer (0);
    float* right = b.getWritePointer (1);
    for (int i = 0; i < benchFrames; ++i)
        left[i] = right[i] = 0.002f * noise();

    const double stepFrames = benchRate * 60.0 / bpm / 4.0;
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

// One engine with both sources loaded, built on first use and kept for the whole run.
struct LoadedEngine
{
    juce::TemporaryFile fileA { ".wav" }, fileB { ".wav" };
    RemixAudioProcessor engine;
    bool ok = false;

    LoadedEngine()
    {
        ok = write (fileA.getFile(), drumSource (124.0, 0x2468aceu)) && write (fileB.getFile(), drumSource (97.0, 0x13579bdu))
             && engine.loadSource (fileA.getFile(), 0) && engine.loadSource (fileB.getFile(), 1);

        engine.setPatternIndex (48); // techno.hardgroove.3
        engine.setSilenceProbability (0.1f);
        engine.setGrooveAndSpread (25.0f, 6.0f);
        engine.setTimingRange (-3.0f, 4.0f);
        engine.setFills (0.27f);
        engine.setVariety (6, 8);
        engine.setSwing (15.0f);

        auto& curves = engine.eventCurves;
        curves.curveMode = { 3, 2, 1, 1 };
        curves.curveAmount = { 0.5f, 0.5f, 0.3f, 0.6f };
        curves.curves[0].points = { { 0.0, 1.1 }, { 1.0, 0.9 } };
        curves.curves[1].points = { { 0.0, 0.0 }, { 0.5, 0.5 }, { 1.0, -0.3 } };
        curves.curves[2].points = { { 0.0, 1.3 }, { 1.0, 0.7 } };
    }

    static bool write (const juce::File& file, const juce::AudioBuffer<float>& audio)
    {
        juce::WavAudioFormat wav;
        auto stream = file.createOutputStream();
        if (stream == nullptr)
            return false;

        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), benchRate, 2, 16, {}, 0));
        if (writer == nullptr)
            return false;

        stream.release(); // the writer owns it now
        return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
};

LoadedEngine& loadedEngine()
{
    static LoadedEngine instance;
    return instance;
}

juce::MemoryBlock encodeWav24 (const juce::AudioBuffer<float>& take, double rate)
{
    juce::MemoryBlock bytes;
    {
        auto* stream = new juce::MemoryOutputStream (bytes, false);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, rate, 2, 24, {}, 0));
        if (writer == nullptr)
        {
            delete stream;
            return {};
        }
        writer->writeFromAudioSampleBuffer (take, 0, take.getNumSamples());
    } // the writer flushes and deletes the stream here
    return bytes;
}

// The CREATE path; with encode false only generation and rendering, to show how the time divides.
void runCreate (benchmark::State& state, bool encode)
{
    auto& loaded = loadedEngine();
    if (! loaded.ok)
    {
        state.SkipWithError ("the sources could not be loaded");
        return;
    }

    auto& engine = loaded.engine;
    engine.eventCurves.phraseBars = (int) state.range (0);

    const std::array<SourceSelection, 2> selections { SourceSelection { 0.0, 1.0, 1.0f }, SourceSelection { 0.25, 0.75, 1.2f } };

    SilentLogger silent;
    juce::Logger::setCurrentLogger (&silent);

    std::uint32_t seed = 1;
    size_t events = 0, bytes = 0;

    for (auto _ : state)
    {
        const auto take = engine.createRemix (120.0, seed++, selections);
        if (take == nullptr)
        {
            state.SkipWithError ("generation failed");
            break;
        }

        events = engine.getArrangement().events.size();
        benchmark::DoNotOptimize (take->getReadPointer (0));

        if (encode)
        {
            const auto wav = encodeWav24 (*take, engine.getTakeSampleRate());
            bytes = wav.getSize();
            benchmark::DoNotOptimize (wav.getData());
        }
    }

    juce::Logger::setCurrentLogger (nullptr);

    state.counters["events"] = (double) events;
    state.counters["wavMB"] = (double) bytes / 1.0e6;
    state.counters["slicesA"] = (double) engine.getSlices (0).size();
    state.counters["slicesB"] = (double) engine.getSlices (1).size();
}

void BM_CreateTake (benchmark::State& state)
{
    runCreate (state, true);
}

void BM_GenerateTakeOnly (benchmark::State& state)
{
    runCreate (state, false);
}
} // namespace

BENCHMARK (BM_CreateTake)->Arg (1)->Arg (2)->Arg (4)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_GenerateTakeOnly)->Arg (1)->Arg (2)->Arg (4)->Unit (benchmark::kMillisecond)->UseRealTime();
