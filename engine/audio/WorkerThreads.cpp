#include "engine/audio/WorkerThreads.h"

namespace quimber
{
int usableCpuCount() noexcept
{
    return (int) std::max (1u, std::thread::hardware_concurrency());
}
} // namespace quimber
