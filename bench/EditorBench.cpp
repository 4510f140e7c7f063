// Opening the plug-in's window: editor creation to the first complete paint at 1080 x 870 with the
// software renderer, for the first instance in the process and for later ones, and one full
// repaint of an open window. Targets: first open under 150 ms, full repaint under 16 ms.

#include <benchmark/benchmark.h>

#include "editor/QuimberAudioProcessorEditor.h"
#include "processor/QuimberAudioProcessor.h"

#include <chrono>

namespace
{
void initialiseFramework()
{
    static juce::ScopedJuceInitialiser_GUI framework;
}

bool firstEditorMade = false;

// Creates the editor and paints all of it once into an image; returns the seconds it took.
double openAndPaint (QuimberAudioProcessor& processor, juce::Image& target)
{
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    {
        juce::Graphics g (target);
        editor->paintEntireComponent (g, true);
    }
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize (target.getPixelAt (540, 435));
    firstEditorMade = true;
    return seconds;
}

void EditorOpenFirstInstance (benchmark::State& state)
{
    initialiseFramework();
    QuimberAudioProcessor processor;
    juce::Image target (juce::Image::ARGB, 1080, 870, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        if (firstEditorMade)
        {
            state.SkipWithError ("an editor was already made in this process: run this one first or alone");
            break;
        }
        state.SetIterationTime (openAndPaint (processor, target));
    }
}
BENCHMARK (EditorOpenFirstInstance)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);

void EditorOpenLaterInstance (benchmark::State& state)
{
    initialiseFramework();
    QuimberAudioProcessor processor;
    juce::Image target (juce::Image::ARGB, 1080, 870, true, juce::SoftwareImageType());
    openAndPaint (processor, target); // not the first any more
    for (auto _ : state)
        state.SetIterationTime (openAndPaint (processor, target));
}
BENCHMARK (EditorOpenLaterInstance)->UseManualTime()->Unit (benchmark::kMillisecond);

void EditorFullRepaint (benchmark::State& state)
{
    initialiseFramework();
    QuimberAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    juce::Image target (juce::Image::ARGB, 1080, 870, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (target);
        editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (target.getPixelAt (540, 435));
    }
}
BENCHMARK (EditorFullRepaint)->Unit (benchmark::kMillisecond);
} // namespace
