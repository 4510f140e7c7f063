#include "tools/screenshot/ScreenshotStates.h"

#include "processor/QuimberAudioProcessor.h"

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace screenshots
{
namespace
{
void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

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

void click (juce::Component& root, const juce::String& id)
{
    if (auto* b = dynamic_cast<juce::Button*> (findById (root, id)))
        b->triggerClick();
}

} // namespace

const std::vector<State>& allStates()
{
    static const std::vector<State> states {
        { "main", [] (juce::AudioProcessorEditor&) {} },
        { "advanced", [] (juce::AudioProcessorEditor& e) { click (e, "advanced"); } },
        { "curves", [] (juce::AudioProcessorEditor& e) { click (e, "groove-curves"); } },
        // A step click makes the pattern custom; the next tick lays the window out for it.
        { "custom-pattern", [] (juce::AudioProcessorEditor& e) { click (e, "step-2"); } },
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

juce::Image render (const State& state)
{
    QuimberAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    pumpMessages (100); // asynchronous notifications and the first timer ticks
    state.prepare (*editor);
    pumpMessages (200);

    auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    editor.reset();
    processor.releaseResources();
    return image;
}
} // namespace screenshots
