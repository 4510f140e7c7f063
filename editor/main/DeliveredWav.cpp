/*
 * Decodes WAV bytes into a float buffer in stages: the form of the bytes, the header's values,
 * then the samples. Each stage guards the next, so the buffer is sized only from values that
 * passed, and the result is handed over once everything has.
 */
#include "editor/main/DeliveredWav.h"

#include "engine/records/StoredBlocks.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>
#include <new>

namespace creation
{
bool decodeDeliveredWav (const juce::MemoryBlock& wav, DecodedWav& out, int outputChannels)
{
    // The framework's reader takes memory from chunk headers: only well-formed bytes reach it.
    if (wav.isEmpty() || ! quimber::isWellFormedWav (wav.getData(), wav.getSize()))
        return false;

    try
    {
        juce::WavAudioFormat format;
        // The stream reads wav in place without a copy, so wav must outlive the reader, which owns
        // the stream.
        std::unique_ptr<juce::AudioFormatReader> reader (
            format.createReaderFor (new juce::MemoryInputStream (wav.getData(), wav.getSize(), false), true));
        if (reader == nullptr)
            return false;

        const std::int64_t frames = reader->lengthInSamples;
        const int channels = (int) reader->numChannels;
        const double rate = reader->sampleRate;
        const auto bits = reader->bitsPerSample;
        // Stereo at 24 bits gives 2 * 24 / 8 = 6 bytes per frame.
        const std::int64_t frameBytes = (std::int64_t) channels * (std::int64_t) bits / 8;

        // The framework decodes these depths only; others would leave the buffer unwritten.
        const bool readableDepth = bits == 8 || bits == 16 || bits == 24 || bits == 32;

        // The order matters: frames and channels are bounded before they are multiplied, so the
        // product cannot overflow.
        if (! readableDepth || frames < 1 || frames > maxDeliveredFrames || channels < 1 || channels > quimber::maxWavChannels
            || frameBytes < 1 || frames * frameBytes > (std::int64_t) wav.getSize()
            || ! std::isfinite (rate) || rate < 8000.0 || rate > 384000.0)
            return false;

        const int targetChannels = outputChannels > 0 ? outputChannels : channels;
        juce::AudioBuffer<float> audio (targetChannels, (int) frames);
        if (! reader->read (&audio, 0, (int) frames, 0, true, true))
            return false;

        // WAV files with 32-bit float samples can carry NaN or infinity, which no header check
        // reveals.
        for (int c = 0; c < targetChannels; ++c)
        {
            const float* d = audio.getReadPointer (c);
            for (std::int64_t i = 0; i < frames; ++i)
                if (! std::isfinite (d[i]))
                    return false;
        }

        // The first write to out, after the last check that can refuse.
        out.audio = std::move (audio);
        out.sampleRate = rate;
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}
} // namespace creation
