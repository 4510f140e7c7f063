// Renders the plug-in's window in a named state into a PNG: ostrel_screenshot STATE FILE.PNG,
// or --list for the state names. The states are the table in ScreenshotStates.cpp.
#include "tools/screenshot/ScreenshotStates.h"

#include <iostream>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc == 2 && juce::String (argv[1]) == "--list")
    {
        for (const auto& s : screenshots::allStates())
            std::cout << s.name << "\n";
        return 0;
    }
    if (argc != 3)
    {
        std::cerr << "usage: ostrel_screenshot STATE FILE.png | --list\n";
        return 2;
    }

    const auto* state = screenshots::findState (argv[1]);
    if (state == nullptr)
    {
        std::cerr << "unknown state " << argv[1] << "\n";
        return 2;
    }

    const auto image = screenshots::render (*state);
    juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    out.getParentDirectory().createDirectory();
    out.deleteFile();
    juce::FileOutputStream stream (out);
    juce::PNGImageFormat png;
    if (stream.openedOk() && png.writeImageToStream (image, stream))
        return 0;
    std::cerr << "could not write " << out.getFullPathName() << "\n";
    return 1;
}
