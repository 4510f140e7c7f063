#include "engine/audio/WorkerThreads.h"

#if defined(_WIN32)
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #ifndef WIN32_LEAN_AND_MEAN
  #define WIN32_LEAN_AND_MEAN
 #endif
 #include <windows.h>
#elif defined(__linux__)
 #include <sched.h>
#endif

namespace quimber
{
namespace
{
int machineCpuCount() noexcept
{
    return (int) std::max (1u, std::thread::hardware_concurrency());
}
} // namespace

// The machine's count ignores affinity: a process pinned to 2 of 8 cores would start 8 workers
// that take turns on 2. The mask is read on every call since it may change while we run.
int usableCpuCount() noexcept
{
#if defined(_WIN32)
    DWORD_PTR processMask = 0, systemMask = 0;
    // Both masks are 0 when the process spans several processor groups: the machine's count then.
    if (! GetProcessAffinityMask (GetCurrentProcess(), &processMask, &systemMask) || processMask == 0)
        return machineCpuCount();
    int count = 0;
    for (; processMask != 0; processMask &= processMask - 1)
        ++count;
    return count;
#elif defined(__linux__)
    // The calling thread's mask, which the workers it starts inherit.
    cpu_set_t mask;
    CPU_ZERO (&mask);
    if (sched_getaffinity (0, sizeof mask, &mask) != 0) // fails on machines with more than CPU_SETSIZE CPUs
        return machineCpuCount();
    return std::max (1, CPU_COUNT (&mask));
#else
    return machineCpuCount();
#endif
}
} // namespace quimber
