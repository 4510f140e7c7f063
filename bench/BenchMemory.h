#pragma once

#include <cstdint>

// Resident memory of this process, from /proc/self/status (Linux); -1 where it cannot be read.
namespace benchmemory
{
std::int64_t residentBytes();
std::int64_t peakResidentBytes();

// Sets the peak back to the current resident size; false where the system does not allow it.
bool resetPeakResident();
} // namespace benchmemory
