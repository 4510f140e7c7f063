#pragma once

#include <juce_core/juce_core.h>

// What the processor needs from the attached main window. The window implements it next to
// its juce::Component base; the processor reaches it through a safe pointer to that component.
class EditorLink
{
public:
    virtual ~EditorLink() = default;

    // Reverts a live-curve drag in progress.
    virtual void cancelCurveDrag() = 0;

    // Finishes a pending live re-render and installs it, waiting for it when one is running.
    virtual void finishPendingLiveRender() = 0;

    // Writes the UI state document ("QuimberFullState") into destination, which it empties first.
    virtual void saveFullState (juce::MemoryBlock& destination) = 0;
};
