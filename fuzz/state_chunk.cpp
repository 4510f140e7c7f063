// Feeds host state chunks to setStateInformation, then saves again: every chunk must be either
// refused or restored into a processor that still saves and plays.
#include "processor/QuimberAudioProcessor.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static QuimberAudioProcessor* processor = []
    {
        auto* p = new QuimberAudioProcessor();
        p->prepareToPlay (48000.0, 256);
        return p;
    }();

    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;
    processor->setStateInformation (data, (int) size);

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);

    juce::AudioBuffer<float> block (2, 64);
    juce::MidiBuffer midi;
    processor->processBlock (block, midi);
    return 0;
}
