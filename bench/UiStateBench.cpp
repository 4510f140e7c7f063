// The window's UI state document, as the timer's captures write it: saveFullState with two
// 20-minute stereo 48 kHz sources loaded (slices over the whole files), a full take history made
// by CREATE and the four variations filled by Fill empty takes. Target: under 100 ms.
// Also the document applied to a window that already has the sources (the tick after a restore).
// Generation logs go to a logger that drops them.

#include <benchmark/benchmark.h>

#include "editor/main/FullMainComponent.h"
#include "engine/audio/WavEncoding.h"
#include "processor/QuimberAudioProcessor.h"

#include "BenchSignals.h"

// What the benchmark checks of the window it set up.
struct UiStateBenchAccess
{
    static std::size_t historySize (const FullMainComponent& w) { return w.workflowPanel.history.size(); }
    static bool slotsFilled (const FullMainComponent& w)
    {
        for (const auto& slot : w.workflowPanel.slots)
            if (slot == nullptr)
                return false;
        return true;
    }
};

namespace
{
constexpr double sourceRate = 48000.0;
constexpr int sourceFrames = 48000 * 60 * 20;

class SilentLogger : public juce::Logger
{
    void logMessage (const juce::String&) override {}
};

// A processor and its window with both sources, a full history and V1-V4, for as long as it lives.
struct FilledWindow
{
    juce::TemporaryFile a { ".wav" }, b { ".wav" };
    QuimberAudioProcessor processor;
    FullMainComponent window;
    juce::String error;

    FilledWindow()
    {
        if (! quimber::writeWavFile (a.getFile(), benchDrumSource (sourceRate, sourceFrames, 124.0, 0x2468aceu), sourceRate, 16)
            || ! quimber::writeWavFile (b.getFile(), benchDrumSource (sourceRate, sourceFrames, 97.0, 0x13579bdu), sourceRate, 16))
        {
            error = "the sources could not be written";
            return;
        }
        processor.prepareToPlay (sourceRate, 512);
        window.attachProcessor (&processor);
        processor.setMainComponent (&window);
        window.stopTimer();
        if (! window.loadSourceFile (a.getFile(), 0) || ! window.loadSourceFile (b.getFile(), 1))
        {
            error = "the sources could not be loaded";
            return;
        }
        for (int i = 0; i < 12; ++i)
            window.createTake();
        window.fillEmptyTakes();
        if (UiStateBenchAccess::historySize (window) < 12 || ! UiStateBenchAccess::slotsFilled (window))
            error = "the history or the variations could not be filled";
    }
    ~FilledWindow() { processor.setMainComponent (nullptr); }
};

void BM_SaveFullState (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework; // for this benchmark only: no shutdown left for the exit handlers
    SilentLogger silent;
    juce::Logger::setCurrentLogger (&silent);
    {
        FilledWindow filled;
        if (filled.error.isNotEmpty())
            state.SkipWithError (filled.error.toRawUTF8());
        else
        {
            juce::MemoryBlock document;
            for (auto _ : state)
            {
                filled.window.saveFullState (document);
                benchmark::DoNotOptimize (document.getData());
            }
            state.counters["documentMB"] = (double) document.getSize() / (1024.0 * 1024.0);
        }
    }
    juce::Logger::setCurrentLogger (nullptr);
}

void BM_LoadFullStateOntoLoadedSources (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    SilentLogger silent;
    juce::Logger::setCurrentLogger (&silent);
    {
        FilledWindow filled;
        if (filled.error.isNotEmpty())
            state.SkipWithError (filled.error.toRawUTF8());
        else
        {
            juce::MemoryBlock document;
            filled.window.saveFullState (document);
            for (auto _ : state)
                filled.window.loadFullState (document.getData(), (int) document.getSize());
        }
    }
    juce::Logger::setCurrentLogger (nullptr);
}
} // namespace

BENCHMARK (BM_SaveFullState)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (10)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (BM_LoadFullStateOntoLoadedSources)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3)->Repetitions (3)->ReportAggregatesOnly (true);
