// The FFT's 256-bit stage. It runs only after cpu::hasAvx(): GCC and Clang build this function
// alone for AVX, MSVC builds the whole file with /arch:AVX, so the file holds nothing else with
// external linkage.
#include "engine/analysis/RadixFourFftAvx.h"

#if OSTREL_FFT_AVX

#include <immintrin.h>

#if defined(__GNUC__) || defined(__clang__)
 // GCC and Clang refuse to inline 256-bit intrinsics into a function built for a plainer target,
 // so the attribute has to sit on the definition.
 #define OSTREL_TARGET_AVX __attribute__ ((target ("avx")))
#else
 #define OSTREL_TARGET_AVX
#endif

// Works in place on split real and imaginary arrays. Each group of 4 * span values is four runs of
// span, and value i of those runs forms one butterfly. So size must be a multiple of 4 * span,
// span a multiple of 8, and each factor array must hold span values. With size 1024 and span 64
// there are four groups of eight vector steps.
OSTREL_TARGET_AVX void radixFourStageAvx (float* re, float* im, int size, int span, const float* w1Re, const float* w1Im,
                                          const float* w2Re, const float* w2Im, const float* w3Re, const float* w3Im) noexcept
{
    for (int group = 0; group < size; group += 4 * span)
        for (int i = 0; i < span; i += 8)
        {
            float* r = re + group + i;
            float* m = im + group + i;
            // All four inputs are read before the first store, because the results go back to the
            // same places. The unaligned loads put no alignment rule on the caller.
            const __m256 d0r = _mm256_loadu_ps (r), d0i = _mm256_loadu_ps (m);
            const __m256 d1r = _mm256_loadu_ps (r + span), d1i = _mm256_loadu_ps (m + span);
            const __m256 d2r = _mm256_loadu_ps (r + 2 * span), d2i = _mm256_loadu_ps (m + 2 * span);
            const __m256 d3r = _mm256_loadu_ps (r + 3 * span), d3i = _mm256_loadu_ps (m + 3 * span);
            const __m256 a1r = _mm256_loadu_ps (w1Re + i), a1i = _mm256_loadu_ps (w1Im + i);
            const __m256 a2r = _mm256_loadu_ps (w2Re + i), a2i = _mm256_loadu_ps (w2Im + i);
            const __m256 a3r = _mm256_loadu_ps (w3Re + i), a3i = _mm256_loadu_ps (w3Im + i);

            // Complex product (d1r + i d1i)(a1r + i a1i). Multiply and add stay separate, since a
            // fused operation would round differently.
            const __m256 s0r = _mm256_sub_ps (_mm256_mul_ps (d1r, a1r), _mm256_mul_ps (d1i, a1i));
            const __m256 s0i = _mm256_add_ps (_mm256_mul_ps (d1r, a1i), _mm256_mul_ps (d1i, a1r));
            const __m256 s1r = _mm256_sub_ps (_mm256_mul_ps (d2r, a2r), _mm256_mul_ps (d2i, a2i));
            const __m256 s1i = _mm256_add_ps (_mm256_mul_ps (d2r, a2i), _mm256_mul_ps (d2i, a2r));
            const __m256 s2r = _mm256_sub_ps (_mm256_mul_ps (d3r, a3r), _mm256_mul_ps (d3i, a3i));
            const __m256 s2i = _mm256_add_ps (_mm256_mul_ps (d3r, a3i), _mm256_mul_ps (d3i, a3r));
            const __m256 s3r = _mm256_add_ps (s0r, s2r), s3i = _mm256_add_ps (s0i, s2i);
            const __m256 s4r = _mm256_sub_ps (s0r, s2r), s4i = _mm256_sub_ps (s0i, s2i);
            const __m256 s5r = _mm256_sub_ps (d0r, s1r), s5i = _mm256_sub_ps (d0i, s1i);
            const __m256 firstR = _mm256_add_ps (d0r, s1r), firstI = _mm256_add_ps (d0i, s1i);

            _mm256_storeu_ps (r, _mm256_add_ps (firstR, s3r));
            _mm256_storeu_ps (m, _mm256_add_ps (firstI, s3i));
            // This output is s5 - i s4, and -i (x + i y) = y - i x, hence the crossed parts. With
            // unit factors and d1 = 1 alone, s4r is 1 and the result is -i.
            _mm256_storeu_ps (r + span, _mm256_add_ps (s5r, s4i));
            _mm256_storeu_ps (m + span, _mm256_sub_ps (s5i, s4r));
            _mm256_storeu_ps (r + 2 * span, _mm256_sub_ps (firstR, s3r));
            _mm256_storeu_ps (m + 2 * span, _mm256_sub_ps (firstI, s3i));
            _mm256_storeu_ps (r + 3 * span, _mm256_sub_ps (s5r, s4i));
            _mm256_storeu_ps (m + 3 * span, _mm256_add_ps (s5i, s4r));
        }
}

#endif
