#pragma once

// Clocks and counters shared by the benchmarks. The machine is often shared with other work, so
// every side-by-side benchmark reports CPU time next to wall time: CPU time of one thread barely
// moves with the load, wall time with all cores does.

#include <benchmark/benchmark.h>

namespace benchtiming
{
double wallSeconds() noexcept;
double threadCpuSeconds() noexcept;  // the calling thread only
double processCpuSeconds() noexcept; // every thread of the process

struct Run
{
    double wall = 0.0; // seconds
    double cpu = 0.0;  // seconds: the calling thread's, or the whole process's for runs with workers
};

// Runs fn once and times it: wall time and the calling thread's CPU time.
template <typename Fn>
Run onThisThread (Fn&& fn)
{
    const double w = wallSeconds(), c = threadCpuSeconds();
    fn();
    return { wallSeconds() - w, threadCpuSeconds() - c };
}

// Runs fn once and times it: wall time and the CPU time of every thread (fn may start workers).
template <typename Fn>
Run withWorkers (Fn&& fn)
{
    const double w = wallSeconds(), c = processCpuSeconds();
    fn();
    return { wallSeconds() - w, processCpuSeconds() - c };
}

// One repetition of a side-by-side benchmark, summed over its iterations:
//  ours:          our code with its automatic threads (wall time; CPU time of all threads)
//  oursOneThread: our code restricted to the calling thread (its CPU time)
//  reference:     the reference library, which runs on the calling thread (its CPU time and wall time)
struct SideBySide
{
    Run ours, oursOneThread, reference;
    int oursThreads = 1;
    int referenceThreads = 1;

    void add (const SideBySide& other) noexcept;
};

// Counters (per iteration): ours_wall_s, ours_cpu_s (all threads), ours_1t_cpu_s, ref_wall_s, ref_cpu_s,
// ours_threads, ref_threads, wall_ratio (ours with its threads / the reference) and cpu_ratio (ours on
// one thread / the reference on one thread). Lower ratios are better.
void reportSideBySide (benchmark::State& state, const SideBySide& totals);
} // namespace benchtiming
