#pragma once

#include <juce_core/juce_core.h>

namespace quimber
{
// The framework's WAV and AIFF readers allocate what a metadata chunk's header states (up to
// 4 GiB) before they read it. False when the stream is a RIFF/RF64 WAVE or FORM AIFF/AIFC file
// with a chunk other than its audio that states more bytes than the whole stream holds; true
// otherwise (other formats included). An audio chunk that runs past the end ends the walk: the
// loader compares the audio's claim with the file's size itself. `offending` gets the chunk's name.
bool chunksLieInsideStream (juce::InputStream& in, juce::String* offending = nullptr);
} // namespace quimber
