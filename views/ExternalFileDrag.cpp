/*
 * Checks one file by extension and size, then passes it to the platform's drag performer with
 * hooks around the start.
 */
#include "views/ExternalFileDrag.h"

#include "platform/ExternalDragPerformer.h"

bool isUsableDragFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return false;

    const auto size = file.getSize();
    if (file.hasFileExtension ("wav"))
        return size > 43;
    if (file.hasFileExtension ("mid"))
        return size > 13;
    return false;
}

bool startExternalFileDrag (juce::Component* source, const juce::File& file,
                            const std::function<void()>& onStarting, std::function<void()> onFinished,
                            const std::function<void()>& onStartFailed)
{
    if (! isUsableDragFile (file))
        return false;

    // Calling an empty std::function throws, so both hooks called here are tested first.
    if (onStarting)
        onStarting();

    // onFinished is moved into the performer; from here on this function can no longer call it.
    const bool started = ExternalDragPerformer::current().performDrag (juce::StringArray (file.getFullPathName()),
                                                                       source, std::move (onFinished));
    if (! started && onStartFailed)
        onStartFailed();
    return started;
}
