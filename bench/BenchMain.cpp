// The one entry point of the benchmark program; each bench/*.cpp only registers its benchmarks.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

int main (int argc, char** argv)
{
    // Freed memory stays with the process. glibc otherwise hands large freed blocks back to the
    // system, and the next call that allocates them touches fresh pages; on the virtual machines
    // these benchmarks run on a first touch costs 15 to 25 us per 4 KiB page (some 100 times a
    // physical machine), so figures of a few milliseconds would measure the machine's page faults
    // rather than the code. OSTREL_BENCH_DEFAULT_MALLOC=1 keeps glibc's own behaviour.
#if defined(__GLIBC__)
    const char* keepDefault = std::getenv ("OSTREL_BENCH_DEFAULT_MALLOC");
    if (keepDefault == nullptr || *keepDefault == 0 || *keepDefault == '0')
    {
        mallopt (M_MMAP_THRESHOLD, 32 << 20);
        mallopt (M_TRIM_THRESHOLD, 1 << 30);
        benchmark::AddCustomContext ("malloc", "freed memory kept (mmap threshold 32 MiB, no trimming)");
    }
    else
    {
        benchmark::AddCustomContext ("malloc", "glibc defaults");
    }
#endif

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
