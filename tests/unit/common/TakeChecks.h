#pragma once

#include "engine/records/Arrangement.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace quimber::test
{
// Expects the take to be the sum of its events' own audio, within tolerance per sample.
void expectTakeIsSumOfEvents (const juce::AudioBuffer<float>& take, const quimber::Arrangement& arrangement,
                              float tolerance = 1.0e-6f);
} // namespace quimber::test
