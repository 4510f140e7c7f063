/*
 * Counts the heap allocations, frees and held bytes of the current thread while an
 * AllocationCounter is alive. Under a sanitizer runtime the numbers arrive through its hooks;
 * otherwise the C allocation functions are replaced here and forward to the C library. Both routes
 * end in noteAllocation and noteFree, which update thread-local totals. A counter records those
 * totals when it starts and reports the differences, so counters on one thread can nest but must
 * end in reverse order.
 */
#include "tests/unit/common/AllocationCounter.h"
#include "tests/unit/common/AllocationFailure.h"
#include "tests/unit/common/SanitizerBuild.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <malloc.h>


namespace
{
thread_local bool counting = false;
thread_local int64_t allocationCount = 0;
thread_local int64_t freeCount = 0;
// Can go negative, since a block allocated before counting began may be freed during it.
thread_local int64_t heldBytes = 0;
thread_local int64_t peakHeldBytes = 0;

void noteAllocation (std::size_t bytes) noexcept
{
    if (! counting)
        return;
    ++allocationCount;
    heldBytes += (int64_t) bytes;
    if (heldBytes > peakHeldBytes)
        peakHeldBytes = heldBytes;
}

void noteFree (std::size_t bytes) noexcept
{
    if (! counting)
        return;
    ++freeCount;
    heldBytes -= (int64_t) bytes;
}
} // namespace

#if OSTREL_SANITIZER_RUNTIME
// The sanitizer runtime owns malloc and free; it reports every allocation and free to these hooks.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t),
                                                          void (*) (const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size (const volatile void*);

namespace
{
void onMalloc (const volatile void* p, std::size_t size)
{
    if (p != nullptr)
        noteAllocation (size);
}

void onFree (const volatile void* p)
{
    // The size is looked up only while counting, and before the runtime releases the block.
    if (p != nullptr && counting)
        noteFree (__sanitizer_get_allocated_size (p));
}

const bool hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onMalloc, onFree) != 0;
} // namespace

const char* quimber::test::allocationCountingMethod() noexcept
{
    return hooksInstalled ? "sanitizer allocation hooks" : "sanitizer hooks missing";
}
#else
// The C library's own entry points; operator new and delete reach them through malloc and free.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void __libc_free (void*);
void* __libc_memalign (std::size_t, std::size_t);
void* __libc_valloc (std::size_t);
void* __libc_pvalloc (std::size_t);

// An allocation ScopedAllocationFailure refuses, as the C library refuses one when memory runs out.
static bool refused (std::size_t size) noexcept
{
    if (! quimber::test::detail::refusesAllocation (size))
        return false;
    errno = ENOMEM;
    return true;
}

void* malloc (std::size_t size)
{
    if (refused (size))
        return nullptr;
    void* p = __libc_malloc (size);
    // The usable size may exceed the request; free subtracts the same measure, so a matched pair
    // returns heldBytes to where it was.
    if (p != nullptr)
        noteAllocation (malloc_usable_size (p));
    return p;
}

void* calloc (std::size_t count, std::size_t size)
{
    // The division keeps count * size from wrapping; a product too large to represent goes on to
    // __libc_calloc, which fails it.
    if (size != 0 && count <= ~std::size_t (0) / size && refused (count * size))
        return nullptr;
    void* p = __libc_calloc (count, size);
    if (p != nullptr)
        noteAllocation (malloc_usable_size (p));
    return p;
}

void free (void* p)
{
    if (p != nullptr && counting)
        noteFree (malloc_usable_size (p));
    __libc_free (p);
}

void* realloc (void* p, std::size_t size)
{
    if (p == nullptr)
        return malloc (size);
    if (refused (size))
        return nullptr; // the block stays as it was
    // Read before the call, because p may no longer be valid afterwards.
    const std::size_t before = malloc_usable_size (p);
    void* q = __libc_realloc (p, size);
    // A null result with a nonzero size means the old block survives, so no free is noted; with
    // size 0 the C library has released it.
    if (q != nullptr || size == 0)
        noteFree (before);
    if (q != nullptr)
        noteAllocation (malloc_usable_size (q));
    return q;
}

void* memalign (std::size_t alignment, std::size_t size)
{
    if (refused (size))
        return nullptr;
    void* p = __libc_memalign (alignment, size);
    if (p != nullptr)
        noteAllocation (malloc_usable_size (p));
    return p;
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    return memalign (alignment, size);
}

int posix_memalign (void** out, std::size_t alignment, std::size_t size)
{
    // The alignment must be a power of two: 24 & 23 is 16, so 24 is rejected, while 64 & 63 is 0.
    // Errors are returned and leave *out untouched.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}

void* valloc (std::size_t size)
{
    void* p = __libc_valloc (size);
    if (p != nullptr)
        noteAllocation (malloc_usable_size (p));
    return p;
}

void* pvalloc (std::size_t size)
{
    void* p = __libc_pvalloc (size);
    if (p != nullptr)
        noteAllocation (malloc_usable_size (p));
    return p;
}
}

const char* quimber::test::allocationCountingMethod() noexcept
{
    return "replaced C allocation functions";
}
#endif

namespace quimber::test
{
AllocationCounter::AllocationCounter()
    : startAllocations (allocationCount), startFrees (freeCount), startBytes (heldBytes),
      savedPeak (peakHeldBytes), wasCounting (counting)
{
    // The peak restarts at the current level so that this scope measures its own. With 100 bytes
    // held and an earlier peak of 500, reaching 300 gives peakBytes() of 200.
    peakHeldBytes = heldBytes;
    counting = true;
}

AllocationCounter::~AllocationCounter()
{
    counting = wasCounting;
    // Gives an enclosing counter its higher peak back: in that example 500 replaces 300.
    if (savedPeak > peakHeldBytes)
        peakHeldBytes = savedPeak;
}

int64_t AllocationCounter::allocations() const noexcept { return allocationCount - startAllocations; }
int64_t AllocationCounter::frees() const noexcept { return freeCount - startFrees; }
int64_t AllocationCounter::peakBytes() const noexcept { return peakHeldBytes - startBytes; }

bool alignedAllocationsCounted() noexcept
{
    // Probed once per process; the first call also adds its allocation and free to any counter
    // already running on the thread.
    static const bool counted = []
    {
        AllocationCounter counter;
        // The volatile pointer keeps the compiler from dropping the unused allocation and free as
        // a pair.
        void* volatile p = std::aligned_alloc (64, 256);
        std::free (p);
        return counter.allocations() > 0;
    }();
    return counted;
}
} // namespace quimber::test
