#pragma once

#include <algorithm>
#include <thread>
#include <vector>

namespace quimber
{
// Calls fn (w) for w = 0..workers-1, worker 0 on the calling thread. A worker whose thread
// cannot be started runs on the calling thread afterwards, so every share is done exactly once.
// For the message thread and workers, never the audio thread.
template <typename Fn>
void runWorkers (int workers, Fn&& fn)
{
    std::vector<std::thread> threads;
    int started = 1;

    try
    {
        threads.reserve ((size_t) std::max (0, workers - 1));
        for (; started < workers; ++started)
            threads.emplace_back ([&fn, started] { fn (started); });
    }
    catch (...)
    {
    }

    fn (0);

    for (auto& t : threads)
        t.join();

    for (int w = started; w < workers; ++w)
        fn (w);
}
} // namespace quimber
