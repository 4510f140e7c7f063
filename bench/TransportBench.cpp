// The open window's 33 ms timer with nothing changing: CPU time of one tick, as a share of one
// core at 30 ticks a second, and what the ticks ask to repaint. Targets: under 1 % of a core and
// no repaint at all.

#include <benchmark/benchmark.h>

#include "BenchFramework.h"

#include "editor/QuimberAudioProcessorEditor.h"
#include "processor/QuimberAudioProcessor.h"

#include <ctime>

namespace
{
void initialiseFramework()
{
    benchframework::keepGuiForTheRun();
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

// Counts the areas the window asks to repaint (installed on the editor, where every repaint ends).
struct RepaintCounter final : juce::CachedComponentImage
{
    int64_t* areas;
    int64_t* pixels;
    RepaintCounter (int64_t& a, int64_t& p) : areas (&a), pixels (&p) {}
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { ++*areas; *pixels += 1080 * 870; return false; }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        ++*areas;
        *pixels += (int64_t) area.getWidth() * area.getHeight();
        return false;
    }
    void releaseResources() override {}
};

void EditorTimerIdle (benchmark::State& state)
{
    initialiseFramework();
    QuimberAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->setVisible (true);

    FullMainComponent* window = nullptr;
    for (auto* child : editor->getChildren())
        if (auto* w = dynamic_cast<FullMainComponent*> (child))
            window = w;
    if (window == nullptr)
    {
        state.SkipWithError ("no main component in the editor");
        return;
    }
    window->stopTimer(); // the benchmark is the timer

    // Controls still without a place get one, so that a repaint they ask for is counted.
    int cell = 0;
    for (auto* child : window->getChildren())
        if (child->isVisible() && child->getBounds().isEmpty())
        {
            child->setBounds ((cell % 8) * 135, (cell / 8) * 60, 130, 55);
            ++cell;
        }

    window->updateStatusLine(); // the start hint gives way to the steady state text
    for (int i = 0; i < 30; ++i)
        window->timerCallback();

    int64_t areas = 0, pixels = 0;
    editor->setCachedComponentImage (new RepaintCounter (areas, pixels));
    areas = pixels = 0; // installing it asks for one whole repaint

    int64_t ticks = 0;
    const double cpuStart = threadCpuSeconds();
    for (auto _ : state)
    {
        window->timerCallback();
        ++ticks;
    }
    const double cpuPerTick = (threadCpuSeconds() - cpuStart) / (double) std::max<int64_t> (ticks, 1);
    editor->setCachedComponentImage (nullptr);

    state.counters["tick_us"] = cpuPerTick * 1.0e6;
    state.counters["core_percent"] = cpuPerTick * (1000.0 / FullMainComponent::timerIntervalMs) * 100.0;
    state.counters["repaints_per_s"] = (double) areas / (double) std::max<int64_t> (ticks, 1) * (1000.0 / FullMainComponent::timerIntervalMs);
    state.counters["repainted_px_per_s"] = (double) pixels / (double) std::max<int64_t> (ticks, 1) * (1000.0 / FullMainComponent::timerIntervalMs);
}
BENCHMARK (EditorTimerIdle)->Unit (benchmark::kMicrosecond);
} // namespace
