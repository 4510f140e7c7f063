#pragma once

// RadixFourFft's stages with eight butterflies in a row (span 8 and more) on 256-bit vectors, on
// x86-64. Each lane does exactly the operations of the 128-bit butterflies, so both widths give
// the same bits. Call only when quimber::cpu::hasAvx().
#if defined(__x86_64__) || defined(_M_X64)
 #define OSTREL_FFT_AVX 1

void radixFourStageAvx (float* re, float* im, int size, int span, const float* w1Re, const float* w1Im, const float* w2Re,
                        const float* w2Im, const float* w3Re, const float* w3Im) noexcept;
#endif
