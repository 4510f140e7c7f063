// Feeds arbitrary files to the source loader under an MP3 name, so the MP3 decoder reads them
// first and every other format after it. A file is either refused, leaving the slot empty, or
// loaded whole: a buffer of the reader's length, 1 to 8 channels, a usable rate, finite samples.
#include "FuzzTarget.h"
#include "engine/audio/AudioLimits.h"
#include "engine/audio/FiniteSamples.h"
#include "engine/generation/SourceSlots.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
// A private folder of this run, so that runs side by side never share the file; gone at exit.
juce::File inputFile()
{
    static char pattern[] = "/tmp/ostrel-fuzz-source-XXXXXX";
    if (::mkdtemp (pattern) == nullptr)
        std::abort();
    std::atexit ([] { juce::File (pattern).deleteRecursively(); });
    return juce::File (pattern).getChildFile ("input.mp3");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const juce::File file = inputFile();
    static SourceSlots slots;

    if (size > (1u << 20))
        return 0;
    if (! file.replaceWithData (data, size) && size > 0)
        std::abort();
    if (size == 0 && ! file.create().wasOk())
        std::abort();

    slots.clear (0);
    const auto result = slots.loadFile (file, 0);
    const auto* buffer = slots.getBuffer (0);
    const auto* reader = slots.getReader (0);

    if (result != SourceSlots::LoadResult::ok)
    {
        if (buffer != nullptr || reader != nullptr || slots.getSampleRate (0) != 0.0)
            std::abort();
        return 0;
    }

    if (buffer == nullptr || reader == nullptr || buffer->getNumSamples() < 1 || buffer->getNumChannels() < 1
        || buffer->getNumChannels() > quimber::maxSourceChannels || reader->lengthInSamples != buffer->getNumSamples()
        || (int) reader->numChannels != buffer->getNumChannels() || ! quimber::isUsableSampleRate (slots.getSampleRate (0)))
        std::abort();

    for (int c = 0; c < buffer->getNumChannels(); ++c)
        if (! quimber::allFinite (buffer->getReadPointer (c), buffer->getNumSamples()))
            std::abort();
    return 0;
}
