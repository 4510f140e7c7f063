#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace quimber
{
// The one reader of WAV bytes held in memory (a stored take, a render, a take's WAV): the bytes are
// checked with isWellFormedWav before the framework's reader sees them, since that reader sizes
// memory from chunk headers without checking them. The bytes are not copied and must outlive the
// reader. Callers check the length, channels and rate they accept, then read.
class StoredWavReader
{
public:
    StoredWavReader (const void* data, std::size_t numBytes);
    explicit StoredWavReader (const juce::MemoryBlock& wav);
    ~StoredWavReader();

    // False when the bytes were refused or the framework could not read them; everything else
    // then reports 0 and every read fails.
    bool isOpen() const noexcept { return reader != nullptr; }
    std::int64_t getLength() const noexcept;
    int getNumChannels() const noexcept;
    double getSampleRate() const noexcept;

    // 1 to maxTakeFrames frames of 1 or 2 channels: what a take or a render may be.
    bool hasTakeShape() const noexcept;

    // Every frame of every channel into dest, which is resized. False when the buffer would exceed
    // maxAudioBufferBytes, memory runs out or the read fails, and, with finiteOnly, when any sample
    // is not finite; dest's contents are then undefined.
    bool readAll (juce::AudioBuffer<float>& dest, bool finiteOnly);

    // count frames from frame start into the start of dest, for as many channels as dest has (one
    // or two). dest must hold count samples.
    bool read (juce::AudioBuffer<float>& dest, int count, std::int64_t start);

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
    // Plain 16- or 24-bit PCM that agrees with the reader is decoded straight from the bytes.
    const unsigned char* pcm = nullptr; // the first frame, or null
    int pcmBits = 0;
    int pcmFrameBytes = 0;

    bool decodeDirect (juce::AudioBuffer<float>& dest, int count, std::int64_t start) const noexcept;

    JUCE_DECLARE_NON_COPYABLE (StoredWavReader)
};
} // namespace quimber
