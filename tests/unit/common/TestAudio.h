#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <functional>

namespace quimber::test
{
// A buffer whose samples are fn (channel, index).
juce::AudioBuffer<float> makeAudio (int channels, int frames, const std::function<float (int, int)>& fn);

// Same channel count, length and bits in every sample.
bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

// Complete WAV file bytes of a buffer (24-bit unless told otherwise).
juce::MemoryBlock makeWav (const juce::AudioBuffer<float>& audio, double rate, int bits = 24);

// A 44-byte WAV header ("fmt " of 16 bytes, then "data" stating dataBytes) as a hostile or odd
// file would have it; the payload is whatever follows.
juce::MemoryBlock wavHeader (int formatTag, int channels, int rate, int bits, std::uint32_t dataBytes);

// A 16-bit stereo 44,100 Hz WAV file of decaying noise bursts every quarter second (plenty of
// transients), written as folder/name.
juce::File writeDrumSource (const juce::File& folder, const juce::String& name, double seconds = 2.0);

// A play head that reports whatever the test sets.
class FakePlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return hasPosition ? juce::Optional<PositionInfo> (info) : juce::nullopt; }

    bool hasPosition = true;
    PositionInfo info;
};
} // namespace quimber::test
