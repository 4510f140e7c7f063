// CREATE in the window, from the click to the take installed in the processor: generation, the
// 24-bit WAV, the render file, the install, the take view's waveform, the history entry and the UI
// state stored. Two 20-minute stereo 48 kHz sources are loaded (slices detected over the whole
// files); 4 bars at 120 BPM; the device at the take's rate (48 kHz) and at 44.1 kHz, where the
// install also converts the take. Target: under 50 ms.
// Generation logs go to a logger that drops them, so the figures show the work, not a console.

#include <benchmark/benchmark.h>

#include "editor/main/FullMainComponent.h"
#include "engine/audio/WavEncoding.h"
#include "processor/QuimberAudioProcessor.h"

#include "BenchSignals.h"

#include <memory>

// The window's state the benchmark sets up and reads.
struct CreateTakeBenchAccess
{
    static void setPhraseBars (FullMainComponent& w, int bars) { w.eventCurves.phraseBars = bars; }
    static void clickCreate (FullMainComponent& w) { w.buttonClicked (&w.createButton); }
    static std::int64_t renderRevision (const FullMainComponent& w) { return w.renderRevision; }
    static std::size_t wavBytes (const FullMainComponent& w) { return w.renderedWav.getSize(); }
    static std::size_t events (const FullMainComponent& w) { return w.engine->getArrangement().events.size(); }
};

namespace
{
constexpr double sourceRate = 48000.0;
constexpr int sourceFrames = 48000 * 60 * 20;

// The framework for the whole run. Its list of objects deleted at shutdown is made while this is
// constructed, so that it outlives this static and the shutdown at exit still finds it.
struct Framework
{
    juce::ScopedJuceInitialiser_GUI gui;
    Framework() { juce::Desktop::getInstance(); }
};

void initialiseFramework()
{
    static Framework framework;
}

class SilentLogger : public juce::Logger
{
    void logMessage (const juce::String&) override {}
};

// The two source files, written once for the whole run.
struct SourceFiles
{
    juce::TemporaryFile a { ".wav" }, b { ".wav" };
    bool ok = false;

    SourceFiles()
    {
        ok = quimber::writeWavFile (a.getFile(), benchDrumSource (sourceRate, sourceFrames, 124.0, 0x2468aceu), sourceRate, 16)
             && quimber::writeWavFile (b.getFile(), benchDrumSource (sourceRate, sourceFrames, 97.0, 0x13579bdu), sourceRate, 16);
    }
};

SourceFiles& sourceFiles()
{
    static SourceFiles files;
    return files;
}

void CreateTakeInWindow (benchmark::State& state)
{
    initialiseFramework();
    auto& files = sourceFiles();
    if (! files.ok)
    {
        state.SkipWithError ("the source files could not be written");
        return;
    }

    SilentLogger silent;
    juce::Logger::setCurrentLogger (&silent);
    {
        QuimberAudioProcessor processor;
        processor.prepareToPlay ((double) state.range (0), 512);
        auto window = std::make_unique<FullMainComponent>();
        window->stopTimer();
        window->attachProcessor (&processor);
        processor.setMainComponent (window.get());

        if (! window->loadSourceFile (files.a.getFile(), 0) || ! window->loadSourceFile (files.b.getFile(), 1))
        {
            state.SkipWithError ("the sources could not be loaded");
        }
        else
        {
            CreateTakeBenchAccess::setPhraseBars (*window, 4);
            CreateTakeBenchAccess::clickCreate (*window); // the first take: the folder and the player exist

            for (auto _ : state)
            {
                const auto before = CreateTakeBenchAccess::renderRevision (*window);
                const auto installs = processor.getRenderRevision();
                CreateTakeBenchAccess::clickCreate (*window);
                if (CreateTakeBenchAccess::renderRevision (*window) != before + 1 || processor.getRenderRevision() != installs + 1)
                {
                    state.SkipWithError ("CREATE did not deliver a take");
                    break;
                }
            }

            state.counters["events"] = (double) CreateTakeBenchAccess::events (*window);
            state.counters["wavMB"] = (double) CreateTakeBenchAccess::wavBytes (*window) / 1.0e6;
        }

        processor.setMainComponent (nullptr);
        window.reset();
    }
    juce::Logger::setCurrentLogger (nullptr);
}
} // namespace

BENCHMARK (CreateTakeInWindow)->Arg (48000)->Arg (44100)->Unit (benchmark::kMillisecond)->UseRealTime();
