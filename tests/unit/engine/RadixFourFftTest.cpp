/*
 * Compares RadixFourFft with the framework's FFT bit by bit, with the wide setting on and off, at
 * sizes 16, 64, 256 and 1024. Each input is built twice, as complex values for the reference and
 * as separate real and imaginary arrays for the tested class, and the two results are then
 * compared bin by bin. There is no tolerance, because one would hide a changed rounding.
 */
#include <gtest/gtest.h>

#include "engine/analysis/RadixFourFft.h"

#include <juce_dsp/juce_dsp.h>

#include <cstring>

// The reference is the framework's own fallback engine; another engine gives other roundings.
#if JUCE_DSP_USE_INTEL_MKL || JUCE_DSP_USE_SHARED_FFTW || JUCE_DSP_USE_STATIC_FFTW \
    || _IPP_SEQUENTIAL_STATIC || _IPP_SEQUENTIAL_DYNAMIC || _IPP_PARALLEL_STATIC || _IPP_PARALLEL_DYNAMIC
 #error "The FFT test compares with the framework's fallback FFT: build without IPP, MKL or FFTW"
#endif

TEST (RadixFourFft, SameBitsAsTheFrameworkTransform)
{
    // The fixed start and the unsigned wrap at 32 bits repeat the same noise on each run. The
    // state runs on through the loops, so the two widths get different noise.
    uint32_t state = 2024;
    auto noise = [&state]
    {
        state = state * 1664525u + 1013904223u;
        return (float) (int32_t) state / 2147483648.0f;
    };

    // Both vector widths where the processor has the wider one.
    for (int order : { 4, 6, 8, 10 })
        for (bool wide : { true, false })
        {
            const int n = 1 << order;
            RadixFourFft ours (order, wide);
            ASSERT_EQ (ours.getSize(), n);
            juce::dsp::FFT theirs (order);

            // Noise, a real frame (the imaginary part zero), an impulse and silence with negative zeros.
            for (int kind = 0; kind < 4; ++kind)
            {
                std::vector<juce::dsp::Complex<float>> in ((size_t) n), expected ((size_t) n);
                std::vector<float> re ((size_t) n), im ((size_t) n), outRe ((size_t) n), outIm ((size_t) n);
                for (int i = 0; i < n; ++i)
                {
                    const float a = kind == 0 || kind == 1 ? noise() : kind == 2 ? (i == 3 ? 1.0f : 0.0f) : -0.0f;
                    // In kind 3 the imaginary parts mix both zero signs, so additions done in
                    // another way can show up as a flipped zero.
                    const float b = kind == 0 ? noise() : kind == 3 ? (i % 3 == 0 ? 0.0f : -0.0f) : 0.0f;
                    in[(size_t) i] = { a, b };
                    re[(size_t) i] = a;
                    im[(size_t) i] = b;
                }
                theirs.perform (in.data(), expected.data(), false);
                ours.forward (re.data(), im.data(), outRe.data(), outIm.data());

                for (int k = 0; k < n; ++k)
                {
                    const float er = expected[(size_t) k].real(), ei = expected[(size_t) k].imag();
                    // Comparing bytes tells 0.0 from -0.0, which == treats as equal.
                    ASSERT_EQ (std::memcmp (&outRe[(size_t) k], &er, sizeof (float)), 0) << "order " << order << (wide ? " wide" : "") << " kind " << kind << " bin " << k << ": " << outRe[(size_t) k] << " vs " << er;
                    ASSERT_EQ (std::memcmp (&outIm[(size_t) k], &ei, sizeof (float)), 0) << "order " << order << (wide ? " wide" : "") << " kind " << kind << " bin " << k << ": " << outIm[(size_t) k] << " vs " << ei;
                }
            }
        }
}
