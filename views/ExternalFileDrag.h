#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// True for an existing file that is a WAV larger than a bare header (44 bytes or more) or a
// MIDI file larger than a bare header chunk (14 bytes or more).
bool isUsableDragFile (const juce::File& file);

// Starts the system drag of one file from source, as a copy. onStarting runs first, on the
// calling thread (callers take the file out of the temporary-file registry there); onFinished
// is posted to the message thread when the drag has ended. A refused file calls neither.
// When the drag fails to start after onStarting ran, onStartFailed runs so that the caller can
// undo what onStarting did; onFinished is then never called. Returns true when the drag started.
bool startExternalFileDrag (juce::Component* source, const juce::File& file,
                            const std::function<void()>& onStarting, std::function<void()> onFinished,
                            const std::function<void()>& onStartFailed = {});
