/*
 * Holds a size limit and a refusal count for each thread; a scope object sets the limit, and
 * refusesAllocation applies it to each size it is asked about. Scopes restore the limit they
 * found, so nested ones must end in reverse order.
 */
#include "tests/unit/common/AllocationFailure.h"
#include "tests/unit/common/SanitizerBuild.h"

namespace
{
constexpr std::size_t noLimit = ~std::size_t (0);
thread_local std::size_t failingFrom = noLimit;
thread_local int64_t refused = 0;
} // namespace

namespace quimber::test
{
ScopedAllocationFailure::ScopedAllocationFailure (std::size_t minBytes)
    : savedLimit (failingFrom), startRefusals (refused)
{
    failingFrom = minBytes;
}

ScopedAllocationFailure::~ScopedAllocationFailure()
{
    failingFrom = savedLimit;
}

int64_t ScopedAllocationFailure::refusals() const noexcept
{
    // The running count is never reset, so an outer scope also includes the refusals of scopes
    // nested in it.
    return refused - startRefusals;
}

bool ScopedAllocationFailure::available() noexcept
{
    return ! OSTREL_SANITIZER_RUNTIME;
}

namespace detail
{
bool refusesAllocation (std::size_t bytes) noexcept
{
    if (bytes < failingFrom)
        return false;
    ++refused;
    return true;
}
} // namespace detail
} // namespace quimber::test
