#pragma once

#include "platform/ExternalDragPerformer.h"

#include <functional>
#include <string>
#include <vector>

// A drag performer that starts no system drag: it records the paths, accepts or refuses as told,
// and keeps the completion of an accepted drag for the test to run.
struct RecordingDragPerformer final : ExternalDragPerformer
{
    bool accept = true;
    int drags = 0;
    juce::StringArray lastPaths;
    juce::Component* lastSource = nullptr;
    std::function<void()> pendingFinish;
    std::vector<std::string>* log = nullptr;

    bool performDrag (const juce::StringArray& paths, juce::Component* source, std::function<void()> onFinished) override;
};
