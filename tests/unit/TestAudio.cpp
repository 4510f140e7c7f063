/*
 * Builds test audio from a function of channel and frame, and encodes such a buffer as an
 * in-memory WAV.
 */
#include "TestAudio.h"

namespace quimber::test
{
juce::AudioBuffer<float> makeAudio (int channels, int frames, const std::function<float (int, int)>& fn)
{
    juce::AudioBuffer<float> b (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, fn (c, i));
    return b;
}

juce::MemoryBlock makeWav (const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    juce::MemoryBlock block;
    {
        auto* stream = new juce::MemoryOutputStream (block, false);
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream, rate, (unsigned int) audio.getNumChannels(), bits, {}, 0));
        // A null writer has not taken the stream, so it is still ours to delete; the caller then
        // gets an empty block.
        if (writer == nullptr)
        {
            delete stream;
            return {};
        }
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    } // the writer flushes and deletes the stream here
    // The block is read only after the scope closes, once the writer's destructor has finished the
    // WAV data.
    return block;
}
} // namespace quimber::test
