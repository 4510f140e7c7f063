#pragma once

#include <cstdint>

namespace quimber::test
{
// Counts heap allocations and frees made by the calling thread while a scope is alive.
// The test binary replaces the global operator new and delete to feed it.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    int64_t allocations() const noexcept;
    int64_t frees() const noexcept;

private:
    int64_t startAllocations, startFrees;
    bool wasCounting;
};
} // namespace quimber::test
