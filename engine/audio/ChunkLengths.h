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

// Where the audio of a RIFF/RF64 WAVE or FORM AIFF/AIFC file lies, as the framework's readers find it.
struct AudioData
{
    // The first frame of the "data" chunk, or of the "SSND" chunk after its offset field; -1 for
    // other streams and when there is no such chunk. What the file holds of its audio is the rest of
    // the stream from there.
    juce::int64 start = -1;

    // A RIFF file's "data" chunk or a FORM file's "SSND" chunk states one of the lengths a writer
    // that cannot seek back (streaming to a pipe) leaves in place of the real one (0x7FFFF000 bytes
    // or more in a "data" chunk, about 0x7F000000 in an "SSND" chunk): such a file states no length.
    bool lengthUnknown = false;

    // The format tag of a WAVE file's "fmt " chunk before its "data" chunk (0x55: MPEG Layer III
    // frames); -1 without one.
    int waveFormatTag = -1;
};

AudioData findAudioData (juce::InputStream& in);
} // namespace quimber
