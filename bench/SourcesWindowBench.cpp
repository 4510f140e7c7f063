// The window's side of the sources, with 20-minute stereo 48 kHz drum-like sources:
// - one Sensitivity step (50 % to 51 % and back, alternating) with both sources loaded: both
//   re-detected and their markers shown, as the knob does on the message thread. Target: under 50 ms.
// - loading a source through the window (FullMainComponent::loadSourceFile): decode and conversion
//   to float, detection, the view's peaks, labels and controls. Target: under 1 s.
// The source file (24-bit WAV, about 345 MB) is written before and deleted after each benchmark.

#include <benchmark/benchmark.h>

#include "editor/main/FullMainComponent.h"
#include "engine/audio/WavEncoding.h"

#include "BenchSignals.h"

namespace
{
constexpr double benchRate = 48000.0;
constexpr int benchFrames = 48000 * 60 * 20;

// The source as a WAV file for as long as it lives.
struct SourceFile
{
    SourceFile()
    {
        const auto audio = benchDrumSource (benchRate, benchFrames, 124.0, 0x13579bdu);
        written = quimber::writeWavFile (file.getFile(), audio, benchRate, 24);
    }

    juce::TemporaryFile file { ".wav" };
    bool written = false;
};

void BM_SensitivityStepTwoSources (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework; // for this benchmark only: no shutdown left for the exit handlers
    SourceFile source;
    FullMainComponent window;
    if (! source.written || ! window.loadSourceFile (source.file.getFile(), 0) || ! window.loadSourceFile (source.file.getFile(), 1))
    {
        state.SkipWithError ("the sources could not be loaded");
        return;
    }

    bool up = true;
    for (auto _ : state)
    {
        window.redetectSourcesAtSensitivity (up ? 0.51f : 0.5f);
        up = ! up;
    }
}

void BM_LoadSourceThroughWindow (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework; // for this benchmark only: no shutdown left for the exit handlers
    SourceFile source;
    FullMainComponent window;
    if (! source.written)
    {
        state.SkipWithError ("the source could not be written");
        return;
    }

    for (auto _ : state)
        if (! window.loadSourceFile (source.file.getFile(), 0))
            state.SkipWithError ("the source was refused");
}
} // namespace

BENCHMARK (BM_SensitivityStepTwoSources)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (20)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (BM_LoadSourceThroughWindow)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3)->Repetitions (5)->ReportAggregatesOnly (true);
