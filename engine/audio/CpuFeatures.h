#pragma once

// What the processor and the operating system offer for the vector kernels, read once with cpuid
// on every compiler (MSVC has no __builtin_cpu_supports). A kernel built for an extension is only
// ever called when its function here says true. False on processors other than x86.
namespace quimber::cpu
{
bool hasAvx() noexcept;  // AVX instructions, and the system saves the 256-bit registers
bool hasAvx2() noexcept; // AVX2 as well
} // namespace quimber::cpu
