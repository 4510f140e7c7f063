// The CREATE path: generate and render a take, then encode it as a 24-bit WAV, with two
// 20-minute stereo 48 kHz sources loaded (slices detected over the whole files). 1, 2 and 4
// bars at 120 BPM with a style profile, fills, spread, silence, swing, all four phrase presets
// and the three phrase curves, and a partial selection on Source B so its candidates are cut
// from the full slice list on every call. Target: a 4-bar take in under 20 ms.
// Generation logs go to a logger that drops them, so the figures show the work, not a console.

#include <benchmark/benchmark.h>

#include "engine/generation/RemixAudioProcessor.h"
#include "engine/audio/WavEncoding.h"

#include "BenchSignals.h"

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


// One engine with both sources loaded, built on first use and kept for the whole run.
struct LoadedEngine
{
    juce::TemporaryFile fileA { ".wav" }, fileB { ".wav" };
    RemixAudioProcessor engine;
    bool ok = false;

    LoadedEngine()
    {
        ok = write (fileA.getFile(), benchDrumSource (benchRate, benchFrames, 124.0, 0x2468aceu)) && write (fileB.getFile(), benchDrumSource (benchRate, benchFrames, 97.0, 0x13579bdu))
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
        return quimber::writeWavFile (file, audio, benchRate, 16);
    }
};

LoadedEngine& loadedEngine()
{
    static LoadedEngine instance;
    return instance;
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
            const auto wav = quimber::encodeWav (*take, engine.getTakeSampleRate(), 24);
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
