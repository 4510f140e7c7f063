#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// Drum-like stereo material at a tempo over a faint noise floor: kick on every beat, snare on
// two and four, sixteenth hats. The same seed gives the same audio.
juce::AudioBuffer<float> benchDrumSource (double benchRate, int benchFrames, double bpm, std::uint32_t noiseSeed);
