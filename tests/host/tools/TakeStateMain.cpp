// Writes the plug-in's state chunk holding a take, as a host would store it:
// ostrel_take_state FILE. The take is one bar at 120 BPM and 48 kHz of noise bursts on every
// eighth note, each burst its own, so that any misplaced block of a host-synced playback shows.
#include "engine/audio/WavEncoding.h"
#include "processor/QuimberAudioProcessor.h"

#include <cmath>
#include <iostream>

namespace
{
juce::AudioBuffer<float> noiseBursts (double rate)
{
    const int frames = (int) (rate * 2.0);
    const int eighth = frames / 8;
    juce::AudioBuffer<float> audio (2, frames);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
        {
            uint32_t x = (uint32_t) i * 2654435761u + (uint32_t) c * 40503u;
            x ^= x >> 15;
            x *= 2246822519u;
            x ^= x >> 13;
            const float noise = (float) (x & 0xffff) / 32768.0f - 1.0f;
            audio.setSample (c, i, 0.7f * noise * std::exp (-(float) (i % eighth) / 1500.0f));
        }
    return audio;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: ostrel_take_state FILE\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;

    constexpr double rate = 48000.0;
    juce::MemoryBlock chunk;
    {
        QuimberAudioProcessor processor;
        processor.prepareToPlay (rate, 1024);
        if (! processor.installRenderedWav (quimber::encodeWav (noiseBursts (rate), rate, 24), 120.0))
        {
            std::cerr << "the take was refused\n";
            return 1;
        }
        processor.getStateInformation (chunk);
    }

    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    out.deleteFile();
    juce::FileOutputStream stream (out);
    if (chunk.getSize() > 0 && stream.openedOk() && stream.write (chunk.getData(), chunk.getSize()))
    {
        stream.flush();
        if (stream.getStatus().wasOk())
            return 0;
    }
    std::cerr << "could not write " << out.getFullPathName() << "\n";
    return 1;
}
