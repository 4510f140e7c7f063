#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>

namespace quimber
{
// Writes one value into the slots behind a single-producer single-consumer juce::AbstractFifo.
// False, with nothing written, when the queue is full. Lock-free and allocation-free.
template <typename T, std::size_t N>
bool pushToFifo (juce::AbstractFifo& fifo, std::array<T, N>& slots, const T& value) noexcept
{
    int start1, size1, start2, size2;
    fifo.prepareToWrite (1, start1, size1, start2, size2);
    if (size1 + size2 < 1)
        return false;
    slots[(std::size_t) (size1 > 0 ? start1 : start2)] = value;
    fifo.finishedWrite (1);
    return true;
}

// Hands every value waiting behind the fifo to consume (slot by reference, in order) and frees
// their slots. Single consumer; lock-free and allocation-free unless consume allocates.
template <typename T, std::size_t N, typename Consume>
void drainFifo (juce::AbstractFifo& fifo, std::array<T, N>& slots, Consume&& consume)
{
    const int ready = fifo.getNumReady();
    if (ready <= 0)
        return;
    int start1, size1, start2, size2;
    fifo.prepareToRead (ready, start1, size1, start2, size2);
    for (int i = 0; i < size1; ++i)
        consume (slots[(std::size_t) (start1 + i)]);
    for (int i = 0; i < size2; ++i)
        consume (slots[(std::size_t) (start2 + i)]);
    fifo.finishedRead (size1 + size2);
}
} // namespace quimber
