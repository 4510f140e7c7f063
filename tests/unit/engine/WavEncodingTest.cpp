/*
 * Compares encodeWav and decodePcm bit for bit with the WAV writer and reader that come with JUCE.
 * The first test sends the same buffer through both encoders and compares the complete files. The
 * second encodes with encodeWav, then decodes the sample bytes once through the framework's reader
 * and once through decodePcm. Both fill their buffers from a small generator with a fixed seed, so
 * a failing combination fails again on the next run.
 */
#include <gtest/gtest.h>

#include "engine/audio/WavEncoding.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>
#include <limits>

namespace
{
// What the framework's own writer makes of the buffer.
juce::MemoryBlock frameworkWav (const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    juce::MemoryBlock bytes;
    // The stream is a raw pointer because the writer takes ownership only if it is created; when
    // createWriterFor returns null, the stream still belongs to this function and is deleted here.
    auto* stream = new juce::MemoryOutputStream (bytes, false);
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream, rate, (unsigned) audio.getNumChannels(), bits, {}, 0));
    if (writer == nullptr)
    {
        delete stream;
        return {};
    }
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    // The writer goes before the block is read: its destructor completes the header and deletes
    // the stream, which trims the block to the bytes written.
    writer.reset();
    return bytes;
}

float nanWithPayload (std::uint32_t payload)
{
    // All exponent bits and the top mantissa bit are set, which makes a quiet NaN; the payload
    // fills the 22 bits below. For example, 0x2abcde gives 0x7feabcde.
    const std::uint32_t bits = 0x7fc00000u | (payload & 0x3fffffu);
    float f;
    std::memcpy (&f, &bits, sizeof f);
    return f;
}
} // namespace

TEST (WavEncoding, SameBytesAsTheFrameworkWriter)
{
    // Values at and beyond full scale, halfway cases of the 32-bit rounding, signed zeros, tiny
    // values, NaNs with payloads the framework's rounding trick turns into different integers.
    const float special[] = { 1.0f, -1.0f, 1.5f, -3.0f, 0.0f, -0.0f, 1e-30f, -1e-38f, 0.99999994f, -0.99999994f,
                              0.5f, -0.5f, (float) (1.5 / 8388608.0), (float) (-2.5 / 32768.0), nanWithPayload (0),
                              nanWithPayload (1), nanWithPayload (0x2abcde), std::numeric_limits<float>::infinity() };
    uint32_t state = 5;

    for (int channels : { 1, 2, 3 })
        for (int frames : { 0, 1, 2, 5, 6, 7, 9, 1000, 1001 })
            for (int bits : { 16, 24, 8, 32 })
                for (double rate : { 48000.0, 44100.5 })
                {
                    juce::AudioBuffer<float> audio (channels, frames);
                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < frames; ++i)
                        {
                            // Unsigned arithmetic wraps modulo 2^32, so the sequence is well
                            // defined and the same everywhere.
                            state = state * 1664525u + 1013904223u;
                            // The top four bits are below 3 for 3 of their 16 values, so about one
                            // sample in five is a special one. The others are the state read as
                            // signed and divided by 2^31, which lies within -1 to 1.
                            const bool pick = (state >> 28) < 3;
                            audio.setSample (c, i, pick ? special[(state >> 8) % std::size (special)] : (float) (int32_t) state / 2147483648.0f);
                        }

                    const auto expected = frameworkWav (audio, rate, bits);
                    const auto ours = quimber::encodeWav (audio, rate, bits);
                    // An empty block means the framework made no writer; without this check, two
                    // empty results would count as equal.
                    ASSERT_FALSE (expected.isEmpty());
                    EXPECT_TRUE (ours == expected) << channels << " channels, " << frames << " frames, " << bits << " bits, " << rate << " Hz";
                }
}

// PCM frames decode to exactly what the framework's reader gives, for every length around the
// four-frame groups; the frames sit in a block of their exact size, so a read past the end shows
// under the address sanitizer.
TEST (WavEncoding, DecodedPcmIsTheFrameworkReadersSamples)
{
    uint32_t state = 9;
    for (int bits : { 16, 24 })
        for (int channels : { 1, 2, 3 })
            for (int frames : { 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 1001 })
            {
                juce::AudioBuffer<float> audio (channels, frames);
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < frames; ++i)
                    {
                        state = state * 1664525u + 1013904223u;
                        // Frames 2, 7, 12 and so on are exactly -1, the negative end of the range.
                        audio.setSample (c, i, i % 5 == 2 ? -1.0f : (float) (int32_t) state / 2147483648.0f);
                    }
                const auto wav = quimber::encodeWav (audio, 48000.0, bits);

                juce::WavAudioFormat format;
                // The stream reads wav in place without a copy, so wav has to outlive the reader.
                std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (wav, false), true));
                ASSERT_NE (reader, nullptr);
                juce::AudioBuffer<float> expected (channels, frames);
                ASSERT_TRUE (reader->read (expected.getArrayOfWritePointers(), channels, 0, frames));

                const auto dataBytes = (size_t) (frames * channels * bits / 8);
                // Counts back from the end of the file, where the samples lie, past the pad byte
                // that follows an odd length. One mono 24-bit frame has 3 bytes and one pad byte,
                // so it starts 4 bytes before the end.
                const auto* data = static_cast<const unsigned char*> (wav.getData()) + wav.getSize() - dataBytes - (dataBytes & 1);
                std::vector<unsigned char> exact (data, data + dataBytes);
                juce::AudioBuffer<float> ours (channels, frames);
                ASSERT_TRUE (quimber::decodePcm (exact.data(), bits, channels, frames, ours.getArrayOfWritePointers()));

                for (int c = 0; c < channels; ++c)
                    EXPECT_EQ (std::memcmp (ours.getReadPointer (c), expected.getReadPointer (c), sizeof (float) * (size_t) frames), 0)
                        << bits << " bits, " << channels << " channels, " << frames << " frames, channel " << c;
            }

    float* none[1] = { nullptr };
    // With zero frames there is nothing to read or store, so null pointers can be passed; the call
    // still has to report false for 32 bits.
    EXPECT_FALSE (quimber::decodePcm (nullptr, 32, 1, 0, none));
}
