#include "engine/audio/CpuFeatures.h"

#include <cstdint>

#if defined(_MSC_VER) && ! defined(__clang__) && (defined(_M_X64) || defined(_M_IX86))
 #define OSTREL_CPUID_MSVC 1
 #include <immintrin.h>
 #include <intrin.h>
#elif (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
 #define OSTREL_CPUID_GNU 1
 #include <cpuid.h>
#endif

namespace quimber::cpu
{
namespace
{
struct Features
{
    bool avx = false;
    bool avx2 = false;
};

#if OSTREL_CPUID_MSVC || OSTREL_CPUID_GNU
// Registers eax, ebx, ecx, edx of cpuid leaf / subleaf.
void cpuid (unsigned leaf, unsigned subleaf, uint32_t (&r)[4]) noexcept
{
 #if OSTREL_CPUID_MSVC
    int v[4];
    __cpuidex (v, (int) leaf, (int) subleaf);
    for (int i = 0; i < 4; ++i)
        r[i] = (uint32_t) v[i];
 #else
    __cpuid_count (leaf, subleaf, r[0], r[1], r[2], r[3]);
 #endif
}

// The register state the system saves on a task switch (XCR0).
uint64_t savedRegisterState() noexcept
{
 #if OSTREL_CPUID_MSVC
    return (uint64_t) _xgetbv (0);
 #else
    uint32_t low, high;
    __asm__ ("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return ((uint64_t) high << 32) | low;
 #endif
}

Features read() noexcept
{
    Features f;
    uint32_t r[4];
    cpuid (0, 0, r);
    const auto highestLeaf = r[0];
    if (highestLeaf < 1)
        return f;

    cpuid (1, 0, r);
    const bool osSaves = (r[2] & (1u << 27)) != 0; // OSXSAVE: xgetbv may be used
    const bool avxInstructions = (r[2] & (1u << 28)) != 0;
    // The xmm and ymm halves (bits 1 and 2) must both be saved, or the upper halves get lost.
    f.avx = osSaves && avxInstructions && (savedRegisterState() & 6) == 6;

    if (f.avx && highestLeaf >= 7)
    {
        cpuid (7, 0, r);
        f.avx2 = (r[1] & (1u << 5)) != 0;
    }
    return f;
}
#else
Features read() noexcept { return {}; }
#endif

const Features& features() noexcept
{
    static const Features f = read();
    return f;
}
} // namespace

bool hasAvx() noexcept { return features().avx; }
bool hasAvx2() noexcept { return features().avx2; }
} // namespace quimber::cpu
