/*
 * Records each drag request, refused or not, but stores the completion only on acceptance, so a
 * refusal leaves an earlier pendingFinish in place.
 */
#include "RecordingDragPerformer.h"

bool RecordingDragPerformer::performDrag (const juce::StringArray& paths, juce::Component* source,
                                          std::function<void()> onFinished)
{
    ++drags;
    if (log != nullptr)
        log->push_back ("drag");
    lastPaths = paths;
    lastSource = source;
    if (accept)
        pendingFinish = std::move (onFinished);
    return accept;
}
