#include <gtest/gtest.h>

#include "engine/audio/CpuFeatures.h"
#include "engine/audio/ResamplerKernels.h"

// The compilers' own check reads the same cpuid bits and the same saved register state; ours must
// agree with it, since MSVC builds depend on ours alone.
TEST (CpuFeatures, AgreeWithTheCompilersCheck)
{
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    EXPECT_EQ (quimber::cpu::hasAvx(), __builtin_cpu_supports ("avx") != 0);
    EXPECT_EQ (quimber::cpu::hasAvx2(), __builtin_cpu_supports ("avx2") != 0);
#else
    GTEST_SKIP() << "no other check on this compiler or processor";
#endif
}

TEST (CpuFeatures, TheConverterTakesTheWidestKernelTheProcessorHas)
{
    using quimber::resampler::Kernel;
    EXPECT_EQ (quimber::resampler::isAvailable (Kernel::avx), quimber::cpu::hasAvx());
    EXPECT_EQ (quimber::resampler::widestKernel(), quimber::cpu::hasAvx() ? Kernel::avx : Kernel::sse2);
}
