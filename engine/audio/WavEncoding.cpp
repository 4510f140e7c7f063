#include "engine/audio/WavEncoding.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace quimber
{
namespace
{
// The writer takes the stream only when it is created; it flushes the header when destroyed.
bool writeInto (std::unique_ptr<juce::OutputStream> stream, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(), bits, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}
} // namespace

juce::MemoryBlock encodeWav (const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    juce::MemoryBlock bytes;
    auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
    stream->preallocate ((size_t) audio.getNumSamples() * (size_t) audio.getNumChannels() * (size_t) (bits / 8) + 256);
    if (! writeInto (std::move (stream), audio, rate, bits) || bytes.getSize() == 0)
        return {};
    return bytes;
}

bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    if (stream == nullptr)
        return false;
    return writeInto (std::move (stream), audio, rate, bits);
}
} // namespace quimber
