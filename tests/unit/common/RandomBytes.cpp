/*
 * Fills a block with one byte per generator call, keeping the low eight bits of each value.
 */
#include "tests/unit/common/RandomBytes.h"

#include <random>

namespace quimber::test
{
juce::MemoryBlock randomBytes (std::size_t size, unsigned seed)
{
    juce::MemoryBlock bytes (size);
    std::mt19937 random (seed);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = (char) (random() & 0xff);
    return bytes;
}
} // namespace quimber::test
