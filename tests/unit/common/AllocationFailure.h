#pragma once

#include <cstddef>
#include <cstdint>

namespace quimber::test
{
// While alive, every allocation of at least minBytes that the calling thread makes fails as it
// does when memory runs out: malloc returns null, so operator new and the framework's heap
// blocks throw std::bad_alloc. The test binary's replaced allocation functions do this; a
// sanitizer build, whose runtime owns them, cannot, and available() is false there.
class ScopedAllocationFailure
{
public:
    explicit ScopedAllocationFailure (std::size_t minBytes);
    ~ScopedAllocationFailure();

    // Allocations refused since the scope began.
    int64_t refusals() const noexcept;

    static bool available() noexcept;

private:
    std::size_t savedLimit;
    int64_t startRefusals;
};

namespace detail
{
// Asked by the replaced allocation functions: true when this allocation is to fail (and counted).
bool refusesAllocation (std::size_t bytes) noexcept;
} // namespace detail
} // namespace quimber::test
