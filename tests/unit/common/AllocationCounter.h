#pragma once

#include <cstdint>

namespace quimber::test
{
// Counts heap allocations and frees made by the calling thread while a scope is alive: the C
// allocation functions (malloc, calloc, realloc, the aligned forms) and so operator new and
// delete, which use them. A plain build replaces the C functions; a sanitizer build, whose
// runtime owns them, counts through the runtime's allocation hooks instead.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    int64_t allocations() const noexcept;
    int64_t frees() const noexcept;

    // Most bytes the calling thread held at once since the scope began, above what it held then.
    int64_t peakBytes() const noexcept;

private:
    int64_t startAllocations, startFrees, startBytes;
    int64_t savedPeak;
    bool wasCounting;
};

// How the counts are taken in this build, for messages.
const char* allocationCountingMethod() noexcept;

// False where the build cannot see the aligned forms (aligned_alloc, posix_memalign, memalign):
// ThreadSanitizer's runtime does not report them to its hooks. Found by trying once.
bool alignedAllocationsCounted() noexcept;
} // namespace quimber::test
