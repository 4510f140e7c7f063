#include "tests/unit/common/TestAudio.h"

#include "engine/audio/WavEncoding.h"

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
    return quimber::encodeWav (audio, rate, bits);
}
} // namespace quimber::test
