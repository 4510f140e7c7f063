#pragma once

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace quimber
{
// CPUs this process may run on, at least 1: what an automatic worker count is limited by.
int usableCpuCount() noexcept;

// Calls fn (w) for w = 0..workers-1, worker 0 on the calling thread. A worker whose thread
// cannot be started runs on the calling thread afterwards, so every share is done exactly once.
// Every thread is joined whatever a share throws; the first exception is then rethrown to the
// caller (an exception escaping a thread, or a joinable thread destroyed, would end the process).
// For the message thread and workers, never the audio thread.
template <typename Fn>
void runWorkers (int workers, Fn&& fn)
{
    std::vector<std::thread> threads;
    std::mutex failureLock;
    std::exception_ptr failure;
    auto share = [&fn, &failureLock, &failure] (int w) noexcept
    {
        try
        {
            fn (w);
        }
        catch (...)
        {
            const std::lock_guard<std::mutex> lock (failureLock);
            if (failure == nullptr)
                failure = std::current_exception();
        }
    };

    int started = 1;
    try
    {
        threads.reserve ((size_t) std::max (0, workers - 1));
        for (; started < workers; ++started)
            threads.emplace_back ([&share, started] { share (started); });
    }
    catch (...)
    {
    }

    share (0);

    for (auto& t : threads)
        t.join();

    for (int w = started; w < workers; ++w)
        share (w);

    if (failure != nullptr)
        std::rethrow_exception (failure);
}
} // namespace quimber
