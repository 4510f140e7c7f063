// Renders the plug-in's window in a named state into a PNG: ostrel_screenshot STATE FILE.PNG,
// or --list for the state names. A new state is one line in the table below.
#include "editor/QuimberAudioProcessorEditor.h"
#include "processor/QuimberAudioProcessor.h"

#include <functional>
#include <iostream>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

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

struct State
{
    const char* name;
    std::function<void (juce::AudioProcessorEditor&)> prepare; // drives the window into the state
};

const State states[] = {
    { "main", [] (juce::AudioProcessorEditor&) {} },
    // e.g. { "help", [] (juce::AudioProcessorEditor& e) { click (e, "help"); } },
};
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc == 2 && juce::String (argv[1]) == "--list")
    {
        for (const auto& s : states)
            std::cout << s.name << "\n";
        return 0;
    }
    if (argc != 3)
    {
        std::cerr << "usage: ostrel_screenshot STATE FILE.png | --list\n";
        return 2;
    }

    const State* state = nullptr;
    for (const auto& s : states)
        if (juce::String (s.name) == argv[1])
            state = &s;
    if (state == nullptr)
    {
        std::cerr << "unknown state " << argv[1] << "\n";
        return 2;
    }

    int result = 1;
    {
        QuimberAudioProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        pumpMessages (100); // asynchronous notifications and the first timer ticks
        state->prepare (*editor);
        pumpMessages (200);

        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
        out.getParentDirectory().createDirectory();
        out.deleteFile();
        juce::FileOutputStream stream (out);
        juce::PNGImageFormat png;
        if (stream.openedOk() && png.writeImageToStream (image, stream))
            result = 0;
        else
            std::cerr << "could not write " << out.getFullPathName() << "\n";
        editor.reset();
        processor.releaseResources();
    }
    return result;
}
