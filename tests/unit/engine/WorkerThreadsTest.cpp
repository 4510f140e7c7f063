#include <gtest/gtest.h>

#include "engine/analysis/TransientDetector.h"
#include "engine/audio/SampleRateConverter.h"
#include "engine/audio/WorkerThreads.h"

#include <atomic>
#include <new>
#include <sched.h>
#include <stdexcept>
#include <thread>
#include <vector>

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

// Pinned to fewer CPUs than the machine has (as taskset does), a thread gets as many as its mask
// allows, and the automatic worker counts of long jobs stop there instead of at the machine's count.
TEST (WorkerThreads, AutomaticCountsFollowTheCpusThisThreadMayUse)
{
    cpu_set_t allowed;
    CPU_ZERO (&allowed);
    ASSERT_EQ (sched_getaffinity (0, sizeof allowed, &allowed), 0);
    EXPECT_EQ (quimber::usableCpuCount(), CPU_COUNT (&allowed));

    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET ((size_t) cpu, &allowed))
            cpus.push_back (cpu);

    struct Counts { bool pinned = false; int usable = 0, converter = 0, detector = 0; };
    for (const int pinned : { 1, 2 })
    {
        if (pinned > (int) cpus.size())
            continue;

        Counts counts;
        std::thread ([&]
        {
            cpu_set_t mask;
            CPU_ZERO (&mask);
            for (int i = 0; i < pinned; ++i)
                CPU_SET ((size_t) cpus[(size_t) i], &mask);
            if (sched_setaffinity (0, sizeof mask, &mask) != 0)
                return;
            counts.pinned = true;
            counts.usable = quimber::usableCpuCount();
            counts.converter = quimber::resamplerThreadCount (int64_t (1) << 30);
            counts.detector = TransientDetector().threadsFor (int64_t (1) << 30);
        }).join();

        ASSERT_TRUE (counts.pinned) << pinned;
        EXPECT_EQ (counts.usable, pinned);
        EXPECT_EQ (counts.converter, pinned);
        EXPECT_EQ (counts.detector, pinned);
    }
}
