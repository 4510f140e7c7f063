/*
 * Turns WAV bytes in memory into float samples by one of two routes. The constructor checks the
 * bytes, opens the framework's reader on them and sets pcm only if findPcmLayout agrees with that
 * reader. readAll and read try decodeDirect first, which decodes straight from the caller's bytes,
 * and fall back to the reader when it declines. A null reader marks refused bytes, which the
 * getters report as zeros.
 */
#include "engine/audio/StoredWavReader.h"

#include "engine/audio/AudioLimits.h"
#include "engine/audio/WavEncoding.h"
#include "engine/records/StoredBlocks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace quimber
{
StoredWavReader::StoredWavReader (const void* data, std::size_t numBytes)
{
    if (data == nullptr || ! isWellFormedWav (data, numBytes))
        return;
    try
    {
        juce::WavAudioFormat format;
        reader.reset (format.createReaderFor (new juce::MemoryInputStream (data, numBytes, false), true));
    }
    catch (const std::bad_alloc&)
    {
        reader.reset();
    }

    if (reader == nullptr || reader->usesFloatingPointData)
        return;

    const auto* bytes = static_cast<const unsigned char*> (data);
    const auto size = (std::int64_t) numBytes;
    const auto layout = findPcmLayout (size, [bytes, size] (std::int64_t position, void* dest, int count)
    {
        // findPcmLayout asks only for positions up to size, so the upper bound is not negative.
        // Near the end the read is short: 40 bytes wanted with 20 left gives 20.
        const auto available = (int) std::clamp ((std::int64_t) count, (std::int64_t) 0, size - position);
        std::memcpy (dest, bytes + position, (std::size_t) available);
        return available;
    });

    // A layout that was not recognised has bits 0 and cannot match, so pcm stays null and the
    // framework does every read.
    if (layout.bits == (int) reader->bitsPerSample && layout.channels == (int) reader->numChannels
        && layout.frames == reader->lengthInSamples)
    {
        pcm = bytes + layout.dataStart;
        pcmBits = layout.bits;
        pcmFrameBytes = layout.frameBytes();
    }
}

StoredWavReader::StoredWavReader (const juce::MemoryBlock& wav) : StoredWavReader (wav.getData(), wav.getSize()) {}

StoredWavReader::~StoredWavReader() = default;

std::int64_t StoredWavReader::getLength() const noexcept { return reader != nullptr ? reader->lengthInSamples : 0; }
int StoredWavReader::getNumChannels() const noexcept { return reader != nullptr ? (int) reader->numChannels : 0; }
double StoredWavReader::getSampleRate() const noexcept { return reader != nullptr ? reader->sampleRate : 0.0; }

bool StoredWavReader::hasTakeShape() const noexcept
{
    const auto frames = getLength();
    const int channels = getNumChannels();
    return frames >= 1 && frames <= maxTakeFrames && (channels == 1 || channels == 2);
}

bool StoredWavReader::readAll (juce::AudioBuffer<float>& dest, bool finiteOnly)
{
    const auto frames = getLength();
    const int channels = getNumChannels();
    // The frame limit also keeps the casts to int below exact.
    if (reader == nullptr || frames < 1 || frames > std::numeric_limits<int>::max() || channels < 1
        || (std::int64_t) channels * frames * (std::int64_t) sizeof (float) > maxAudioBufferBytes)
        return false;

    try
    {
        dest.setSize (channels, (int) frames);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    if (! decodeDirect (dest, (int) frames, 0) && ! reader->read (&dest, 0, (int) frames, 0, true, true))
        return false;

    // Scaled integer samples are always finite, so only floating-point files can fail here.
    if (finiteOnly)
        for (int c = 0; c < channels; ++c)
        {
            const float* d = dest.getReadPointer (c);
            for (int i = 0; i < (int) frames; ++i)
                if (! std::isfinite (d[i]))
                    return false;
        }
    return true;
}

bool StoredWavReader::read (juce::AudioBuffer<float>& dest, int count, std::int64_t start)
{
    if (reader == nullptr || count < 0 || count > dest.getNumSamples())
        return false;
    // A mono dest for a stereo file fails decodeDirect's channel test; the framework then fills it
    // from the left channel alone.
    return decodeDirect (dest, count, start) || reader->read (&dest, 0, count, start, true, dest.getNumChannels() > 1);
}

// Frames wholly inside the data, into a buffer with the file's own channels; false leaves the
// read to the framework (which gives the same values, block by block).
bool StoredWavReader::decodeDirect (juce::AudioBuffer<float>& dest, int count, std::int64_t start) const noexcept
{
    // Both callers have already checked that reader is not null.
    const int channels = (int) reader->numChannels;
    if (pcm == nullptr || dest.getNumChannels() != channels || start < 0 || count < 0
        || start + count > reader->lengthInSamples)
        return false;
    // For 24-bit stereo a frame is 6 bytes, so start 10 lies 60 bytes past pcm.
    return decodePcm (pcm + start * pcmFrameBytes, pcmBits, channels, count, dest.getArrayOfWritePointers());
}
} // namespace quimber
