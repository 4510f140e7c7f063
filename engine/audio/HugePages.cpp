/*
 * Asks Linux to back the aligned 2 MiB stretches inside a large block with huge pages; the buffer
 * overload passes all its channels on as one range, and without that system call both do nothing.
 */
#include "engine/audio/HugePages.h"

#include <cstdint>

#if defined(__linux__)
 #include <sys/mman.h>
#endif

namespace quimber
{
void adviseHugePages (void* data, std::size_t bytes) noexcept
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t hugePage = std::uintptr_t (1) << 21;
    // From 4 MiB up, at least one whole aligned page fits wherever the block starts.
    if (data == nullptr || bytes < 2 * hugePage)
        return;
    const auto start = reinterpret_cast<std::uintptr_t> (data);
    // Rounds inwards to leave neighbouring memory alone: 8 MiB starting at 3 MiB gives 4 to 10
    // MiB.
    const auto first = (start + hugePage - 1) & ~(hugePage - 1);
    const auto last = (start + bytes) & ~(hugePage - 1);
    if (last > first)
        madvise (reinterpret_cast<void*> (first), last - first, MADV_HUGEPAGE); // advice only: a refusal changes nothing
#else
    (void) data;
    (void) bytes;
#endif
}

void adviseHugePages (juce::AudioBuffer<float>& freshBuffer) noexcept
{
    if (freshBuffer.getNumChannels() < 1 || freshBuffer.getNumSamples() < 1)
        return;
    // The framework keeps a buffer's channels one after another in one block.
    adviseHugePages (freshBuffer.getWritePointer (0),
                     (std::size_t) freshBuffer.getNumChannels() * (std::size_t) freshBuffer.getNumSamples() * sizeof (float));
}
} // namespace quimber
