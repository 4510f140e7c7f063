/*
 * Reads the kernel's memory figures for this process from /proc and turns kilobytes into bytes,
 * passing -1 through when a figure cannot be read.
 */
#include "BenchMemory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace benchmemory
{
namespace
{
std::int64_t statusKilobytes (const char* name)
{
    std::int64_t value = -1;
    if (auto* f = std::fopen ("/proc/self/status", "r"))
    {
        char line[256];
        const auto length = std::strlen (name);
        // The colon check rejects longer field names that share the prefix; atoll skips the blanks
        // and stops at the unit.
        while (std::fgets (line, sizeof line, f) != nullptr)
            if (std::strncmp (line, name, length) == 0 && line[length] == ':')
                value = std::atoll (line + length + 1);
        std::fclose (f);
    }
    return value;
}
} // namespace

std::int64_t residentBytes()
{
    const auto kb = statusKilobytes ("VmRSS");
    return kb < 0 ? -1 : kb * 1024;
}

std::int64_t peakResidentBytes()
{
    const auto kb = statusKilobytes ("VmHWM");
    return kb < 0 ? -1 : kb * 1024;
}

bool resetPeakResident()
{
    auto* f = std::fopen ("/proc/self/clear_refs", "w");
    if (f == nullptr)
        return false;
    const bool written = std::fputs ("5", f) >= 0;
    // Closing comes first so the file is released even after a failed write, and a buffered write
    // may only fail here.
    return std::fclose (f) == 0 && written;
}
} // namespace benchmemory
