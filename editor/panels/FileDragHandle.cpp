/*
 * Turns a press and move on a button into one external file drag. mouseDown clears the per-press
 * flag, mouseDrag picks the file and starts the drag, and mouseUp swallows the click if a drag was
 * tried. dragStarted lasts until the next press, while dragActive lasts until the completion
 * callback or a failure, so a new press cannot start a second drag while one runs.
 */
#include "editor/panels/FileDragHandle.h"

#include "views/ExternalFileDrag.h"

namespace quimber
{
FileDragHandle::FileDragHandle()
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

FileDragHandle::~FileDragHandle() = default;

void FileDragHandle::mouseDown (const juce::MouseEvent& e)
{
    dragStarted = false;
    juce::TextButton::mouseDown (e);
}

void FileDragHandle::mouseDrag (const juce::MouseEvent& e)
{
    juce::TextButton::mouseDrag (e);

    // The distance must exceed the threshold: 10 pixels do nothing, 11 start the drag.
    if (dragStarted || dragActive || ! isEnabled() || ! e.mods.isLeftButtonDown()
        || e.getDistanceFromDragStart() <= dragThreshold)
        return;

    dragStarted = true;
    dragActive = true;

    if (getFile)
    {
        auto supplied = getFile();
        if (! isUsableDragFile (supplied))
        {
            dragFailed();
            return;
        }
        file = supplied;
    }

    // The completion is posted when the drag ends, maybe after this handle went with its window.
    juce::Component::SafePointer<FileDragHandle> safeThis (this);
    const bool started = startExternalFileDrag (
        this, file, onDragStarting,
        [safeThis] {
            if (auto* handle = safeThis.getComponent())
                handle->dragActive = false;
        },
        [safeThis] {
            if (auto* handle = safeThis.getComponent(); handle != nullptr && handle->undoDragStarting)
                handle->undoDragStarting();
        });

    // The handle may be destroyed during the start call, so it is touched only if it still exists.
    if (! started && safeThis != nullptr)
        dragFailed();
}

void FileDragHandle::mouseUp (const juce::MouseEvent& e)
{
    if (dragStarted)
    {
        // A drag was tried: no click, and the button looks released again.
        setState (juce::Button::buttonNormal);
        return;
    }
    juce::TextButton::mouseUp (e);
}

void FileDragHandle::dragFailed()
{
    dragActive = false;
    if (onDragFailed)
        onDragFailed();
}
} // namespace quimber
