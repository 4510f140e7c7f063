// Opening the plug-in's window: editor creation to the first complete paint at 1080 x 870 with the
// software renderer, for the first instance in the process and for later ones, one full repaint
// of an open window, and a layout plus a full repaint in each of the window's three arrangements.
// Targets: first open under 150 ms, full repaint and layout plus repaint under 16 ms.

#include <benchmark/benchmark.h>

#include "BenchFramework.h"

#include "editor/QuimberAudioProcessorEditor.h"
#include "processor/QuimberAudioProcessor.h"

#include <chrono>

namespace
{
void initialiseFramework()
{
    benchframework::keepGuiForTheRun();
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

juce::Component* findById (juce::Component& root, const juce::String& id)
{
    for (auto* c : root.getChildren())
    {
        if (c->getComponentID() == id)
            return c;
        if (auto* found = findById (*c, id))
            return found;
    }
    return nullptr;
}

// Switching the window into an arrangement (a click of Advanced or CURVES, which lays the main
// component out again) and repainting all of it: 0 the default arrangement (coming from Advanced),
// 1 Advanced on, 2 the curve editor shown (both coming from the default).
void EditorLayoutAndRepaint (benchmark::State& state)
{
    initialiseFramework();
    QuimberAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto* advanced = dynamic_cast<juce::Button*> (findById (*editor, "advanced"));
    auto* curves = dynamic_cast<juce::Button*> (findById (*editor, "groove-curves"));
    if (advanced == nullptr || curves == nullptr)
    {
        state.SkipWithError ("the window's Advanced and CURVES buttons were not found");
        return;
    }

    // Clicks CURVES and Advanced as needed; each click lays the window out again.
    bool curvesShown = false;
    const auto show = [&] (std::int64_t which)
    {
        if ((which == 2) != curvesShown)
        {
            curves->onClick();
            curvesShown = ! curvesShown;
        }
        if (which != 2)
        {
            advanced->setToggleState (which == 1, juce::dontSendNotification);
            advanced->onClick();
        }
    };
    const auto arrangement = state.range (0);
    const auto other = arrangement == 0 ? 1 : 0;

    juce::Image target (juce::Image::ARGB, 1080, 870, true, juce::SoftwareImageType());
    {
        juce::Graphics g (target);
        editor->paintEntireComponent (g, true); // pictures decoded, caches warm
    }
    show (other);
    for (auto _ : state)
    {
        show (arrangement);
        {
            juce::Graphics g (target);
            editor->paintEntireComponent (g, true);
        }
        benchmark::DoNotOptimize (target.getPixelAt (540, 435));
        state.PauseTiming();
        show (other);
        state.ResumeTiming();
    }
}
BENCHMARK (EditorLayoutAndRepaint)->DenseRange (0, 2)->Unit (benchmark::kMillisecond);
} // namespace
