// Applying all three live curves to a 4-bar take at 48 kHz and 120 BPM (8 s, 384,000 frames):
// 64 events, one per sixteenth, each ringing one to two sixteenths, with their own audio.
// Targets (CPU time of the calling thread): under 3 ms per call, the no-effect path under 0.5 ms.

#include <benchmark/benchmark.h>

#include "BenchTakes.h"
#include "engine/curves/LiveCurveApplication.h"

#include <memory>

namespace
{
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
    const auto take = std::make_shared<const quimber::RenderedTake> (benchFourBarTake());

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
