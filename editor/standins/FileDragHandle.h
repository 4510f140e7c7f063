#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quimber
{
// Stand-in for the AUDIO and MIDI drag handles until they land: the callbacks and state the
// window wires; the press-and-drag gesture that starts the external drag comes with the real class.
class FileDragHandle : public juce::TextButton
{
public:
    std::function<void()> onDragStarting;
    std::function<void()> onDragFailed;
    std::function<juce::File()> getFile;
    juce::File file;
    bool dragStarted = false;
    bool dragActive = false;

    FileDragHandle() { setMouseCursor (juce::MouseCursor::DraggingHandCursor); }
};
} // namespace quimber
