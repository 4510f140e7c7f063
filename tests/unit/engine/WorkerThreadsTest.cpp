#include <gtest/gtest.h>

#include "engine/audio/WorkerThreads.h"

#include <atomic>
#include <new>
#include <stdexcept>

// A share that throws, on the calling thread or on a worker, neither ends the process nor leaves
// a thread running: every share still runs once, and the exception reaches the caller afterwards.
TEST (WorkerThreads, EveryThreadIsJoinedWhateverAShareThrows)
{
    struct Case { const char* what; int thrower; bool badAlloc; };
    const Case cases[] = {
        { "the calling thread's share", 0, false },
        { "a worker's share", 3, false },
        { "out of memory on a worker", 5, true },
    };
    for (const auto& c : cases)
    {
        std::atomic<int> ran[6] = {};
        bool caught = false;
        try
        {
            quimber::runWorkers (6, [&] (int w)
            {
                ++ran[w];
                if (w == c.thrower)
                {
                    if (c.badAlloc)
                        throw std::bad_alloc();
                    throw std::runtime_error ("share failed");
                }
            });
        }
        catch (const std::bad_alloc&)
        {
            caught = c.badAlloc;
        }
        catch (const std::runtime_error&)
        {
            caught = ! c.badAlloc;
        }
        EXPECT_TRUE (caught) << c.what;
        for (int w = 0; w < 6; ++w)
            EXPECT_EQ (ran[w].load(), 1) << c.what << ", share " << w;
    }

    int total = 0;
    quimber::runWorkers (4, [&] (int) { static std::mutex m; std::lock_guard<std::mutex> l (m); ++total; });
    EXPECT_EQ (total, 4);
}
