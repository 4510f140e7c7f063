// A curve drag in the window on a 4-bar take at 48 kHz and 120 BPM: from the mouse moving a point
// of the accent curve to the new audio installed in the processor. Each iteration is one drag
// step: the graph's mouseDrag, the tick that posts the job, the background render (curves, WAV,
// performance asset, player buffer) and the tick that takes the result and installs it. The
// ticks run at once here; in the window each waits for the 33 ms timer.
// Target: under 20 ms, so that the audio follows the mouse.
// Arguments: the device rate (the take's own, or 44.1 kHz, where the render also converts).

#include <benchmark/benchmark.h>

#include "BenchFramework.h"

#include "BenchTakes.h"
#include "editor/main/FullMainComponent.h"
#include "processor/QuimberAudioProcessor.h"
#include "views/curves/CurvePlot.h"

#include <chrono>

struct LiveCurvesBenchAccess
{
    FullMainComponent& w;

    // What delivery does with a new take: the panel's current take, the window's and the
    // processor's render.
    void deliver (QuimberAudioProcessor& q, const quimber::RenderedTake& take)
    {
        w.workflowPanel.addTake (take, true);
        w.renderedWav = take.wav;
        w.hasRenderedTake = true;
        ++w.renderRevision;
        q.installRenderedWav (take.wav, take.arrangement.bpm);
    }

    void showCurves() { w.toggleCurvesPanel(); }
    quimber::CurveEditor::Graph& graph() { return w.curveEditor.getGraph(); }
    const quimber::Curve& accent() const { return w.liveCurves.curves[(size_t) quimber::Curve::accentType]; }
};

namespace
{
void initialiseFramework()
{
    benchframework::keepGuiForTheRun();
}

juce::MouseEvent mouseAt (juce::Component& graph, juce::Point<float> p, juce::Point<float> pressedAt, bool down)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p,
                             juce::ModifierKeys (down ? juce::ModifierKeys::leftButtonModifier : 0),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &graph, &graph, now, pressedAt,
                             now, 1, false);
}

void LiveCurveDragToInstalledAudio (benchmark::State& state)
{
    initialiseFramework();
    QuimberAudioProcessor processor;
    processor.prepareToPlay ((double) state.range (0), 512);

    FullMainComponent window;
    window.setSize (1080, 870);
    window.attachProcessor (&processor);
    LiveCurvesBenchAccess access { window };
    access.deliver (processor, benchFourBarTake());
    window.refreshControls();
    if (! window.updateLiveRender (true)) // the take's first pass
    {
        state.SkipWithError ("the take could not be rendered");
        return;
    }
    access.showCurves();

    auto& graph = access.graph();
    const auto plot = [&] { return quimber::CurvePlot::forCurve (graph.getLocalBounds().toFloat(), access.accent()); };
    const auto pressedAt = plot().toScreen (0.5, 1.0);
    graph.mouseDown (mouseAt (graph, pressedAt, pressedAt, true));
    if (! graph.isDragging())
    {
        state.SkipWithError ("the press did not start a drag");
        return;
    }

    int step = 0;
    for (auto _ : state)
    {
        const auto revision = processor.getRenderRevision();
        const auto target = plot().toScreen (0.5, 1.2 + 0.01 * (step++ % 60));

        const auto start = std::chrono::steady_clock::now();
        graph.mouseDrag (mouseAt (graph, target, pressedAt, true));
        window.updateLiveRender (false); // the tick that posts the job
        window.updateLiveRender (true);  // the tick that takes the result, here as soon as it exists
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        if (processor.getRenderRevision() == revision)
        {
            state.SkipWithError ("the edit was not installed");
            break;
        }
        state.SetIterationTime (seconds);
    }

    graph.mouseUp (mouseAt (graph, pressedAt, pressedAt, false));
}
} // namespace

BENCHMARK (LiveCurveDragToInstalledAudio)->Arg (48000)->Arg (44100)->UseManualTime()->Unit (benchmark::kMillisecond);
