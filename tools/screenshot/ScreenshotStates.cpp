/*
 * Drives a real plug-in editor into one of a table of named states and paints it into an image. A
 * state's prepare function works on the live component tree, finding controls by component ID or
 * by type and clicking them, while pumpMessages stands in for the application's message loop so
 * that posted clicks and timers get through. render goes through withEditor, which owns the
 * processor and the editor for the length of one call. One state also loads a synthesised drum bar
 * as a take and waits for its live audio.
 */
#include "tools/screenshot/ScreenshotStates.h"

#include "editor/main/FullMainComponent.h"
#include "editor/panels/WorkflowPanel.h"
#include "engine/audio/WavEncoding.h"
#include "processor/QuimberAudioProcessor.h"
#include "views/curves/CurveEditor.h"

#include <cmath>

namespace juce
{
// Declared by hand because JUCE's public headers do not offer it; it must match the library's own
// definition.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace screenshots
{
namespace
{
// Runs the message loop for the given time. Passing true makes the dispatch return when the queue
// is empty, so the thread sleeps 1 ms there instead of spinning or blocking past the deadline.
void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// Depth first: a child's whole subtree is searched before its next sibling, and the first match
// wins. The root's own ID is not tested.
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

// triggerClick posts the click, so its effect shows up once messages have been pumped. An ID that
// is missing or belongs to something other than a button leaves the window as it is.
void click (juce::Component& root, const juce::String& id)
{
    if (auto* b = dynamic_cast<juce::Button*> (findById (root, id)))
        b->triggerClick();
}

template <typename ComponentType>
ComponentType* findChild (juce::Component& root)
{
    for (auto* c : root.getChildren())
    {
        if (auto* found = dynamic_cast<ComponentType*> (c))
            return found;
        if (auto* found = findChild<ComponentType> (*c))
            return found;
    }
    return nullptr;
}

// A bar at 120 BPM and 48 kHz: sixteen hits (kick on the beats, snare on two and four, hats in
// between) from Source A and B in turn, each with its own audio, mixed into the take's WAV.
quimber::RenderedTake makeDrumBar()
{
    constexpr double rate = 48000.0;
    // One sixteenth: a beat at 120 BPM is 24000 samples, a quarter of it 6000, and sixteen of them
    // make 96000 frames or two seconds.
    constexpr int step = 6000;
    quimber::RenderedTake take;
    auto& a = take.arrangement;
    a.frames = 16 * step;
    a.rate = rate;
    a.bpm = 120.0;
    a.seed = 0x5eedu;
    a.profileId = "screenshot";

    juce::AudioBuffer<float> mix (2, a.frames);
    mix.clear();
    // The fixed seed repeats the same noise in each run, so the painted waveform can be compared
    // between runs.
    juce::Random noise (7);
    for (int i = 0; i < 16; ++i)
    {
        quimber::Event e;
        e.id = 100 + i;
        e.start = i * step;
        e.length = step;
        e.source = i % 2;
        e.in = i * step;
        e.out = e.in + step;
        e.fade = 64;
        e.gain = 1.0f;
        e.velocity = i % 4 == 0 ? 1.0f : 0.6f;
        e.baseVelocity = e.velocity;
        e.baseStart = e.start;
        e.baseLength = e.length;
        e.editStart = e.start;
        e.editLength = e.length;
        e.gridStep = i;
        // Channels lie one after the other, not interleaved: the left one fills 0 to 5999, the
        // right one 6000 to 11999.
        e.audio.resize ((size_t) step * 2);
        for (int k = 0; k < step; ++k)
        {
            const auto t = (float) k / (float) rate;
            float v = 0.0f;
            if (i % 4 == 0)
                v = 0.8f * std::sin (6.2831853f * (55.0f + 90.0f * std::exp (-t * 40.0f)) * t) * std::exp (-t * 18.0f);
            else if (i % 8 == 4)
                v = 0.6f * noise.nextFloat() * std::exp (-t * 25.0f) - 0.3f * std::exp (-t * 25.0f);
            else
                v = 0.25f * (noise.nextFloat() - 0.5f) * std::exp (-t * 90.0f);
            for (int ch = 0; ch < 2; ++ch)
            {
                e.audio[(size_t) (ch * step + k)] = v;
                mix.addSample (ch, e.start + k, v);
            }
        }
        a.events.push_back (std::move (e));
    }

    take.wav = quimber::encodeWav (mix, rate, 24);
    take.rate = rate;
    take.seed = a.seed;
    take.pattern = "1212121212121212";
    take.styleName = "Screenshot";
    return take;
}

// The curve editor over a take bent by its accent and density curves, once the live render of
// those curves has been installed.
void showCurvesOverATake (juce::AudioProcessorEditor& e)
{
    auto* q = dynamic_cast<QuimberAudioProcessor*> (e.getAudioProcessor());
    auto* panel = findChild<quimber::WorkflowPanel> (e);
    auto* curves = findChild<quimber::CurveEditor> (e);
    // The state needs all three; without one of them the editor stays as it opened.
    if (q == nullptr || panel == nullptr || curves == nullptr)
        return;

    const auto take = makeDrumBar();
    q->installRenderedWav (take.wav, take.arrangement.bpm);
    panel->addTake (take, true);

    quimber::LiveCurves bent;
    bent.curves[(size_t) quimber::Curve::accentType].points = { { 0.0, 1.0 }, { 0.25, 1.5 }, { 0.5, 0.6 }, { 0.75, 1.3 }, { 1.0, 1.0 } };
    bent.curves[(size_t) quimber::Curve::densityType].points = { { 0.0, 1.0 }, { 0.6, 0.7 }, { 1.0, 1.0 } };
    panel->currentTake()->liveCurves = bent.toValueTree();

    click (e, "groove-curves");
    // The next ticks take the take over, render its curves and install the result.
    const auto end = juce::Time::getMillisecondCounter() + 5000;
    // Pumps at least once, so the posted click is handled before the first test. The wait ends
    // when the curves are editable and the text has moved on, or after five seconds; the
    // comparison depends on the exact wording.
    do
        pumpMessages (50);
    while (juce::Time::getMillisecondCounter() < end
           && (! curves->isEditable() || curves->getInfoText() == "Updating live audio"));
}
} // namespace

// The table is built on the first call and lives until exit, which keeps the pointers from
// findState valid.
const std::vector<State>& allStates()
{
    static const std::vector<State> states {
        { "main", [] (juce::AudioProcessorEditor&) {} },
        { "advanced", [] (juce::AudioProcessorEditor& e) { click (e, "advanced"); } },
        { "curves", [] (juce::AudioProcessorEditor& e) { click (e, "groove-curves"); } },
        // A step click makes the pattern custom; the next tick lays the window out for it.
        { "custom-pattern", [] (juce::AudioProcessorEditor& e) { click (e, "step-2"); } },
        { "curves-take", showCurvesOverATake },
    };
    return states;
}

const State* findState (const juce::String& name)
{
    for (const auto& s : allStates())
        if (name == s.name)
            return &s;
    return nullptr;
}

// The editor works on the processor, so it is created after it and destroyed before it.
void withEditor (const State& state, const std::function<void (juce::AudioProcessorEditor&)>& use)
{
    QuimberAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    pumpMessages (100); // asynchronous notifications and the first timer ticks
    state.prepare (*editor);
    // Delivers the clicks prepare has posted and the timer ticks that follow them.
    pumpMessages (200);

    use (*editor);
    editor.reset();
    processor.releaseResources();
}

juce::Image render (const State& state)
{
    juce::Image image;
    // The snapshot is taken inside the callback because the editor is gone once withEditor
    // returns.
    withEditor (state, [&image] (juce::AudioProcessorEditor& editor)
                { image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f); });
    return image;
}
} // namespace screenshots
