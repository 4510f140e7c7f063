// The waveform view with a 20-minute stereo 48 kHz source: building the peak cache
// (WaveformDisplay::setBuffer, target under 30 ms), one full paint at 1028 x 239 zoomed out
// and zoomed in (target under 8 ms each), and what a scroll or a playhead move repaints inside
// a window: only the view (or only the playhead's strips), never the window behind it.

#include <benchmark/benchmark.h>

#include "BenchFramework.h"

#include "BenchSignals.h"
#include "views/waveform/WaveformDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace
{
constexpr double benchRate = 48000.0;
constexpr int benchFrames = 48000 * 60 * 20;
constexpr int viewWidth = 1028;
constexpr int viewHeight = 239;

void ensureGui()
{
    benchframework::keepGuiForTheRun();
}

const juce::AudioBuffer<float>& source()
{
    static const auto audio = benchDrumSource (benchRate, benchFrames, 124.0, 0x5eedu);
    return audio;
}

// Slice markers every sixteenth note at 124 BPM, as transient detection would place them.
std::vector<std::int64_t> sixteenthMarkers()
{
    std::vector<std::int64_t> markers;
    const double step = benchRate * 60.0 / 124.0 / 4.0;
    for (double at = step; at < benchFrames; at += step)
        markers.push_back ((std::int64_t) at);
    return markers;
}

// A source view as the window sets it up: source controls, markers and a selected range.
std::unique_ptr<WaveformDisplay> makeSourceView()
{
    ensureGui();
    auto view = std::make_unique<WaveformDisplay>();
    view->setSourceIndex (0);
    view->setColours (juce::Colour (0xfff8701cu), juce::Colour (0xff101011u));
    view->getFullResolutionBuffer = [] { return &source(); };
    view->onRangeChanged = [] (double, double) {};
    view->enableSourceControls();
    view->setBounds (0, 0, viewWidth, viewHeight);
    view->setSliceMarkers (sixteenthMarkers(), benchRate, {});
    view->setBuffer (&source(), benchRate);
    view->setRange (0.25, 0.5);
    return view;
}

// A window-sized parent that counts its own paints, behind the view.
struct Window final : juce::Component
{
    int paints = 0;
    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.fillAll (juce::Colours::darkgrey);
    }
};

// Records what the window is asked to repaint (the peer would receive the same areas).
struct DirtyRegion final : juce::CachedComponentImage
{
    juce::RectangleList<int>* region;
    explicit DirtyRegion (juce::RectangleList<int>& r) : region (&r) {}
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { region->add ({ 0, 0, 1080, 870 }); return true; }
    bool invalidate (const juce::Rectangle<int>& area) override { region->add (area); return true; }
    void releaseResources() override {}
};


void BM_WaveformSetBuffer (benchmark::State& state)
{
    ensureGui();
    const auto& audio = source();
    WaveformDisplay view;
    view.setSourceIndex (0);
    view.getFullResolutionBuffer = [] { return &source(); };
    view.enableSourceControls();
    view.setBounds (0, 0, viewWidth, viewHeight);

    for (auto _ : state)
    {
        view.setBuffer (&audio, benchRate);
        benchmark::DoNotOptimize (view.getPeaks().data());
    }

    state.counters["peaks"] = (double) view.getPeaks().size();
    state.counters["samplesPerPeak"] = view.getSamplesPerPeak();
}

// Arg 0: the whole file; arg 1: zoomed in to 2 seconds, where columns read the source itself.
void BM_WaveformPaint (benchmark::State& state)
{
    auto view = makeSourceView();
    if (state.range (0) == 1)
        view->setRange (0.5, 0.5 + 2.0 / 1200.0 / 1.1);
    else
        view->showWholeFile();

    juce::Image image (juce::Image::ARGB, viewWidth, viewHeight, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        view->paintEntireComponent (g, true);
    }

    state.counters["samplesPerPixel"] = (double) benchFrames / (viewWidth * view->getZoom());
}

// Scrolling a zoomed view by the arrow key, then painting what the window was asked to repaint.
void BM_WaveformScrollRepaint (benchmark::State& state)
{
    auto view = makeSourceView();
    view->setRange (0.1, 0.1 + 30.0 / 1200.0 / 1.1);   // 30 seconds visible
    view->setVisible (true);

    Window window;
    window.setBounds (0, 0, 1080, 870);
    window.setVisible (true);
    window.addAndMakeVisible (*view);
    view->setTopLeftPosition (26, 300);

    juce::RectangleList<int> dirty;
    window.setCachedComponentImage (new DirtyRegion (dirty));
    view->mouseEnter (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                        view.get(), view.get(), juce::Time(), {}, juce::Time(), 0, false));

    juce::Image image (juce::Image::ARGB, 1080, 870, true);
    std::int64_t dirtyPixels = 0, scrolls = 0;
    bool forward = true;
    window.paints = 0;

    for (auto _ : state)
    {
        dirty.clear();
        const auto key = forward ? juce::KeyPress::rightKey : juce::KeyPress::leftKey;
        if (! view->keyPressed (juce::KeyPress (key)))
            forward = ! forward;
        if (view->getScroll() >= 1.0 || view->getScroll() <= 0.0)
            forward = ! forward;

        juce::Graphics g (image);
        g.reduceClipRegion (dirty);
        window.paintEntireComponent (g, true);

        for (const auto& r : dirty)
            dirtyPixels += (std::int64_t) r.getWidth() * r.getHeight();
        ++scrolls;
    }

    window.setCachedComponentImage (nullptr);
    window.removeChildComponent (view.get());
    state.counters["dirtyPixelsPerScroll"] = (double) dirtyPixels / (double) std::max<std::int64_t> (scrolls, 1);
    state.counters["viewPixels"] = (double) viewWidth * viewHeight;
    state.counters["windowPaintsPerScroll"] = (double) window.paints / (double) std::max<std::int64_t> (scrolls, 1);
}

// A playhead tick: two 13-pixel strips, painted through the same path.
void BM_WaveformPlayheadRepaint (benchmark::State& state)
{
    auto view = makeSourceView();
    view->showWholeFile();
    view->setVisible (true);

    Window window;
    window.setBounds (0, 0, 1080, 870);
    window.setVisible (true);
    window.addAndMakeVisible (*view);
    view->setTopLeftPosition (26, 300);

    juce::RectangleList<int> dirty;
    window.setCachedComponentImage (new DirtyRegion (dirty));
    juce::Image image (juce::Image::ARGB, 1080, 870, true);
    std::int64_t dirtyPixels = 0, ticks = 0;
    double position = 0.0;
    window.paints = 0;

    for (auto _ : state)
    {
        dirty.clear();
        position = position >= 1.0 ? 0.0 : position + 0.001;
        view->setPlayheadPosition (position);

        juce::Graphics g (image);
        g.reduceClipRegion (dirty);
        window.paintEntireComponent (g, true);

        for (const auto& r : dirty)
            dirtyPixels += (std::int64_t) r.getWidth() * r.getHeight();
        ++ticks;
    }

    window.setCachedComponentImage (nullptr);
    window.removeChildComponent (view.get());
    state.counters["dirtyPixelsPerTick"] = (double) dirtyPixels / (double) std::max<std::int64_t> (ticks, 1);
    state.counters["windowPaintsPerTick"] = (double) window.paints / (double) std::max<std::int64_t> (ticks, 1);
}
} // namespace

BENCHMARK (BM_WaveformSetBuffer)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_WaveformPaint)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_WaveformScrollRepaint)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_WaveformPlayheadRepaint)->Unit (benchmark::kMillisecond);
