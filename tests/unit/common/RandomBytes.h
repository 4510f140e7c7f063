#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace quimber::test
{
// size bytes of noise, the same for a seed on every run (std::mt19937's raw output, a byte each).
juce::MemoryBlock randomBytes (std::size_t size, unsigned seed);
} // namespace quimber::test
