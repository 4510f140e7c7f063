/*
 * Makes audio from a function of channel and index and turns it into WAV bytes or files. makeWav
 * uses the engine's own encoder, while wavHeader writes the fields by hand, so they may contradict
 * each other. writeDrumSource chains makeAudio, makeWav and a file write, and its noise depends
 * only on index and channel, so it repeats on every run.
 */
#include "tests/unit/common/TestAudio.h"

#include "engine/audio/WavEncoding.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    // Comparing bytes makes 0.0 and -0.0 differ, while NaNs with the same bits match.
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

juce::MemoryBlock makeWav (const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    return quimber::encodeWav (audio, rate, bits);
}

juce::MemoryBlock wavHeader (int formatTag, int channels, int rate, int bits, std::uint32_t dataBytes)
{
    juce::MemoryOutputStream out;
    // The sum is made in 64 bits and capped: in 32 bits, a dataBytes of 0xffffffff would wrap
    // round to 35.
    const auto riffSize = (std::uint32_t) std::min<std::uint64_t> (0xffffffffu, 36 + (std::uint64_t) dataBytes);
    out.write ("RIFF", 4);
    out.writeInt ((int) riffSize);
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort ((short) formatTag);
    out.writeShort ((short) channels);
    out.writeInt (rate);
    out.writeInt (rate * channels * bits / 8);
    out.writeShort ((short) (channels * bits / 8));
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    return out.getMemoryBlock();
}
} // namespace quimber::test

juce::File quimber::test::writeDrumSource (const juce::File& folder, const juce::String& name, double seconds)
{
    auto audio = makeAudio (2, (int) (44100.0 * seconds), [] (int c, int i)
    {
        // 11025 frames are a quarter second at 44,100 Hz. The burst falls to about 37% after 900
        // frames, roughly 20 ms.
        const int t = i % 11025;
        uint32_t x = (uint32_t) i * 2654435761u + (uint32_t) c * 40503u;
        // Folds higher bits into the low 16, which alone make the noise, from -1 to just under 1.
        x ^= x >> 13;
        const float noise = (float) (x & 0xffff) / 32768.0f - 1.0f;
        return 0.8f * noise * std::exp (-(float) t / 900.0f);
    });
    const auto wav = makeWav (audio, 44100.0, 16);
    auto f = folder.getChildFile (name);
    f.replaceWithData (wav.getData(), wav.getSize());
    return f;
}
