/*
 * Reads the clocks behind the timings, sums runs over iterations and turns the sums into benchmark
 * counters. The report divides by the iteration count, so its totals must cover all iterations.
 */
#include "BenchTiming.h"

#include <chrono>
#include <ctime>

namespace benchtiming
{
namespace
{
double clockSeconds (clockid_t id) noexcept
{
    timespec t {};
    clock_gettime (id, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}
} // namespace

double wallSeconds() noexcept
{
    // The steady clock's starting point is arbitrary, so only the difference between two readings
    // has a meaning.
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

double threadCpuSeconds() noexcept { return clockSeconds (CLOCK_THREAD_CPUTIME_ID); }
double processCpuSeconds() noexcept { return clockSeconds (CLOCK_PROCESS_CPUTIME_ID); }

void SideBySide::add (const SideBySide& other) noexcept
{
    auto sum = [] (Run& a, const Run& b)
    {
        a.wall += b.wall;
        a.cpu += b.cpu;
    };
    sum (ours, other.ours);
    sum (oursOneThread, other.oursOneThread);
    sum (reference, other.reference);
    // Thread counts are not summed: the latest one added replaces the earlier value.
    oursThreads = other.oursThreads;
    referenceThreads = other.referenceThreads;
}

void reportSideBySide (benchmark::State& state, const SideBySide& t)
{
    const double n = state.iterations() > 0 ? (double) state.iterations() : 1.0;
    auto& c = state.counters;
    c["ours_wall_s"] = t.ours.wall / n;
    c["ours_cpu_s"] = t.ours.cpu / n;
    c["ours_1t_cpu_s"] = t.oursOneThread.cpu / n;
    c["ref_wall_s"] = t.reference.wall / n;
    c["ref_cpu_s"] = t.reference.cpu / n;
    c["ours_threads"] = t.oursThreads;
    c["ref_threads"] = t.referenceThreads;
    // Both sums cover the same iterations, so the count cancels out: 3 s against 2 s gives 1.5. A
    // reference time of zero reports 0 rather than dividing by it.
    c["wall_ratio"] = t.reference.wall > 0.0 ? t.ours.wall / t.reference.wall : 0.0;
    c["cpu_ratio"] = t.reference.cpu > 0.0 ? t.oursOneThread.cpu / t.reference.cpu : 0.0;
}
} // namespace benchtiming
