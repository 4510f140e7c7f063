// Applying all three live curves to a 4-bar take at 48 kHz and 120 BPM (8 s, 384,000 frames):
// 64 events, one per sixteenth, each ringing one to two sixteenths, with their own audio.
// Targets (CPU time of the calling thread): under 3 ms per call, the no-effect path under 0.5 ms.

#include <benchmark/benchmark.h>

#include "engine/curves/LiveCurveApplication.h"
#include "engine/audio/WavEncoding.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace
{
constexpr double benchRate = 48000.0;
constexpr double benchBpm = 120.0;
constexpr int bars = 4;
constexpr int steps = bars * 16;

float noise (std::uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return (float) (std::int32_t) state * (1.0f / 2147483648.0f);
}


std::shared_ptr<const quimber::RenderedTake> makeTake()
{
    const auto stepFrames = (int) std::lround (benchRate * 60.0 / benchBpm / 4.0); // 6,000
    auto take = std::make_shared<quimber::RenderedTake>();
    auto& a = take->arrangement;
    a.frames = stepFrames * steps;
    a.rate = benchRate;
    a.bpm = benchBpm;
    a.seed = 0x5eedu;
    a.profileId = "techno.bench";

    std::uint32_t state = 99;
    juce::AudioBuffer<float> mix (2, a.frames);
    mix.clear();

    for (int step = 0; step < steps; ++step)
    {
        quimber::Event e;
        e.id = 1000 + step;
        e.start = step * stepFrames;
        e.length = std::min (stepFrames + (step % 4) * stepFrames / 3, a.frames - e.start);
        e.source = step % 2;
        e.in = step * 1000;
        e.out = e.in + e.length;
        e.fade = 64;
        e.gain = 1.0f;
        e.velocity = 0.5f + 0.1f * (float) (step % 4);
        e.baseVelocity = e.velocity;
        e.baseStart = e.start;
        e.baseLength = e.length;
        e.editStart = e.start;
        e.editLength = e.length;
        e.gridStep = step;
        e.audio.resize ((size_t) e.length * 2);

        // A decaying noise hit per channel.
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < e.length; ++k)
            {
                const auto s = 0.3f * noise (state) * std::exp (-6.0f * (float) k / (float) e.length);
                e.audio[(size_t) (ch * e.length + k)] = s;
                mix.addSample (ch, e.start + k, s);
            }

        a.events.push_back (std::move (e));
    }

    take->wav = quimber::encodeWav (mix, benchRate, 24);
    take->rate = benchRate;
    take->seed = a.seed;
    take->pattern = "1212121212121212";
    return take;
}

quimber::LiveCurves allCurves()
{
    quimber::LiveCurves c;
    c.curves[(size_t) quimber::Curve::accentType].points = { { 0.0, 0.7 }, { 0.25, 1.6 }, { 0.5, 0.9 }, { 0.75, 1.4 }, { 1.0, 1.0 } };
    c.curves[(size_t) quimber::Curve::timingType].points = { { 0.0, -0.6 }, { 0.3, 0.8 }, { 0.7, -0.3 }, { 1.0, 0.5 } };
    c.curves[(size_t) quimber::Curve::densityType].points = { { 0.0, 1.0 }, { 0.5, 0.6 }, { 1.0, 0.85 } };
    c.curves[(size_t) quimber::Curve::accentType].shape = quimber::Curve::smoothShape;
    return c;
}

void run (benchmark::State& state, const quimber::LiveCurves& curves)
{
    const auto take = makeTake();

    if (applyLiveCurves (take, curves, -10.0, 10.0).arrangement == nullptr)
    {
        state.SkipWithError ("the curves could not be applied");
        return;
    }

    for (auto _ : state)
    {
        auto result = applyLiveCurves (take, curves, -10.0, 10.0);
        benchmark::DoNotOptimize (result.wav.getData());
        benchmark::ClobberMemory();
    }
}

void BM_LiveCurvesAllThree (benchmark::State& state) { run (state, allCurves()); }
void BM_LiveCurvesNoEffect (benchmark::State& state) { run (state, quimber::LiveCurves()); }
} // namespace

BENCHMARK (BM_LiveCurvesAllThree)->Unit (benchmark::kMillisecond)->Repetitions (5)->DisplayAggregatesOnly (true);
BENCHMARK (BM_LiveCurvesNoEffect)->Unit (benchmark::kMillisecond)->Repetitions (5)->DisplayAggregatesOnly (true);
