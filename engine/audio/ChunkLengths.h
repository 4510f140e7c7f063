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

// Where the first frame of a RIFF/RF64 WAVE file's "data" chunk, or of a FORM AIFF/AIFC file's
// "SSND" chunk (after its offset field), lies in the stream, as the framework's readers find it;
// -1 for other streams and when there is no such chunk. What the file holds of its audio is the
// rest of the stream from there. `waveFormatTag` gets the format tag of a WAVE file's "fmt " chunk
// when one comes before its "data" chunk (0x55: MPEG Layer III frames), -1 otherwise.
juce::int64 audioDataStart (juce::InputStream& in, int* waveFormatTag = nullptr);
} // namespace quimber
