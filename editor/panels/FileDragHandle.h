#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quimber
{
// A button that drags a file out to the host: press and move more than 10 pixels with the left
// button to start one external drag per press. It has no click action.
class FileDragHandle : public juce::TextButton
{
public:
    FileDragHandle();
    ~FileDragHandle() override;

    // Called right before the external drag starts.
    std::function<void()> onDragStarting;
    // Called when no usable file exists or the drag cannot start.
    std::function<void()> onDragFailed;
    // Supplies the file at drag time; when empty, the stored file is dragged.
    std::function<juce::File()> getFile;
    // Called when the drag fails to start after onDragStarting ran (before onDragFailed), to undo
    // what onDragStarting did.
    std::function<void()> undoDragStarting;

    // The file the handle drags; its usability decides whether the owner enables the handle.
    juce::File file;
    // A drag was attempted during the current press.
    bool dragStarted = false;
    // An external drag is running.
    bool dragActive = false;

    static constexpr int dragThreshold = 10;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    void dragFailed();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileDragHandle)
};
} // namespace quimber
