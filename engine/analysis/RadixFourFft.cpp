#include "engine/analysis/RadixFourFft.h"

#include "engine/analysis/RadixFourFftAvx.h"
#include "engine/audio/CpuFeatures.h"

#include <cmath>
#include <complex>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
 #include <emmintrin.h>
 #define OSTREL_FFT_SSE2 1
#endif

namespace
{
// Four lanes of float with the four operations the butterflies use; SSE2 where there is, plain
// floats elsewhere. Each lane gets exactly the operation a scalar would.
#if OSTREL_FFT_SSE2
struct Lanes
{
    __m128 v;

    static Lanes load (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
    static Lanes fill (float x) noexcept { return { _mm_set1_ps (x) }; }
    void store (float* p) const noexcept { _mm_storeu_ps (p, v); }

    friend Lanes operator+ (Lanes a, Lanes b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend Lanes operator- (Lanes a, Lanes b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend Lanes operator* (Lanes a, Lanes b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }

    static void transpose (Lanes& a, Lanes& b, Lanes& c, Lanes& d) noexcept { _MM_TRANSPOSE4_PS (a.v, b.v, c.v, d.v); }
};
#else
struct Lanes
{
    float v[4];

    static Lanes load (const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
    static Lanes fill (float x) noexcept { return { { x, x, x, x } }; }
    void store (float* p) const noexcept { for (int l = 0; l < 4; ++l) p[l] = v[l]; }

    template <typename Op>
    static Lanes each (Lanes a, Lanes b, Op op) noexcept
    {
        Lanes r;
        for (int l = 0; l < 4; ++l)
            r.v[l] = op (a.v[l], b.v[l]);
        return r;
    }
    friend Lanes operator+ (Lanes a, Lanes b) noexcept { return each (a, b, [] (float x, float y) { return x + y; }); }
    friend Lanes operator- (Lanes a, Lanes b) noexcept { return each (a, b, [] (float x, float y) { return x - y; }); }
    friend Lanes operator* (Lanes a, Lanes b) noexcept { return each (a, b, [] (float x, float y) { return x * y; }); }

    static void transpose (Lanes& a, Lanes& b, Lanes& c, Lanes& d) noexcept
    {
        Lanes* rows[4] = { &a, &b, &c, &d };
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j)
                std::swap (rows[i]->v[j], rows[j]->v[i]);
    }
};
#endif

struct Complex4
{
    Lanes re, im;

    static Complex4 load (const float* re, const float* im, int at) noexcept { return { Lanes::load (re + at), Lanes::load (im + at) }; }
    void store (float* re_, float* im_, int at) const noexcept
    {
        re.store (re_ + at);
        im.store (im_ + at);
    }
};

// The framework's complex float product: (a c - b d) + i (a d + b c), each product rounded.
inline Complex4 multiply (const Complex4& x, const Complex4& w) noexcept
{
    return { x.re * w.re - x.im * w.im, x.re * w.im + x.im * w.re };
}

// The framework's forward radix-4 butterfly on d0..d3 (data[i], data[i + L], data[i + 2L],
// data[i + 3L]) with twiddles w1..w3, step by step in its order.
inline void butterfly (Complex4& d0, Complex4& d1, Complex4& d2, Complex4& d3,
                       const Complex4& w1, const Complex4& w2, const Complex4& w3) noexcept
{
    const Complex4 s0 = multiply (d1, w1), s1 = multiply (d2, w2), s2 = multiply (d3, w3);
    const Complex4 s3 { s0.re + s2.re, s0.im + s2.im };
    const Complex4 s4 { s0.re - s2.re, s0.im - s2.im };
    const Complex4 s5 { d0.re - s1.re, d0.im - s1.im };
    const Complex4 first { d0.re + s1.re, d0.im + s1.im };
    d2 = { first.re - s3.re, first.im - s3.im };
    d0 = { first.re + s3.re, first.im + s3.im };
    d1 = { s5.re + s4.im, s5.im - s4.re };
    d3 = { s5.re - s4.im, s5.im + s4.re };
}

// Reverses the lowest `digits` base-4 digits of x.
int reverseDigits (int x, int digits) noexcept
{
    int r = 0;
    for (int d = 0; d < digits; ++d, x >>= 2)
        r = (r << 2) | (x & 3);
    return r;
}
} // namespace

RadixFourFft::RadixFourFft (int order, bool allowWideVectors)
    : size (1 << order)
{
#if OSTREL_FFT_AVX
    wide = allowWideVectors && quimber::cpu::hasAvx();
#else
    (void) allowWideVectors;
#endif
    const int digits = order / 2;

    // The framework's forward twiddle table, built the same way.
    std::vector<std::complex<float>> twiddles ((size_t) size);
    const double factor = -2.0 * 3.141592653589793 / (double) size;
    for (int i = 0; i < size / 4; ++i)
    {
        const double phase = i * factor;
        twiddles[(size_t) i] = { (float) std::cos (phase), (float) std::sin (phase) };
    }
    for (int i = size / 4; i < size / 2; ++i)
    {
        const auto other = twiddles[(size_t) (i - size / 4)];
        twiddles[(size_t) i] = { other.imag(), -other.real() };
    }
    twiddles[(size_t) size / 2] = { -1.0f, 0.0f };
    for (int i = size / 2; i < size; ++i)
        twiddles[(size_t) i] = std::conj (twiddles[(size_t) (size - i)]);

    unitRe = twiddles[0].real();
    unitIm = twiddles[0].imag();

    // The first stage reads inputs r, r + N/4, r + N/2, r + 3N/4 for four consecutive r at a time:
    // group rev (r + t) of the digit-reversed order, whose outputs go to t N/4 + 4 rev (r / 4) + q.
    for (int run = 0; run < size / 16; ++run)
        groupOfRun.push_back (4 * reverseDigits (run, digits - 2));

    for (int span = 4; span < size; span *= 4)
    {
        Stage stage;
        stage.span = span;
        const int stride = size / (4 * span);
        for (int i = 0; i < span; ++i)
        {
            const auto w1 = twiddles[(size_t) (i * stride)], w2 = twiddles[(size_t) (2 * i * stride)],
                       w3 = twiddles[(size_t) (3 * i * stride)];
            stage.w1Re.push_back (w1.real());
            stage.w1Im.push_back (w1.imag());
            stage.w2Re.push_back (w2.real());
            stage.w2Im.push_back (w2.imag());
            stage.w3Re.push_back (w3.real());
            stage.w3Im.push_back (w3.imag());
        }
        stages.push_back (std::move (stage));
    }
}

void RadixFourFft::forward (const float* inRe, const float* inIm, float* outRe, float* outIm) const noexcept
{
    const int quarter = size / 4;

    // First stage (span 1, twiddle 0 everywhere), straight from the inputs in digit-reversed order.
    const Complex4 unit { Lanes::fill (unitRe), Lanes::fill (unitIm) };
    for (int run = 0; run < size / 16; ++run)
    {
        const int r = 4 * run;
        Complex4 d0 = Complex4::load (inRe, inIm, r), d1 = Complex4::load (inRe, inIm, r + quarter);
        Complex4 d2 = Complex4::load (inRe, inIm, r + 2 * quarter), d3 = Complex4::load (inRe, inIm, r + 3 * quarter);
        butterfly (d0, d1, d2, d3, unit, unit, unit);

        // Lane t of dq is output q of group t N/16 + ...: transposed, each lane set is one group.
        Lanes::transpose (d0.re, d1.re, d2.re, d3.re);
        Lanes::transpose (d0.im, d1.im, d2.im, d3.im);
        const int at = groupOfRun[(size_t) run];
        d0.store (outRe, outIm, at);
        d1.store (outRe, outIm, at + quarter);
        d2.store (outRe, outIm, at + 2 * quarter);
        d3.store (outRe, outIm, at + 3 * quarter);
    }

    for (const auto& stage : stages)
    {
        const int span = stage.span;
#if OSTREL_FFT_AVX
        if (wide && span >= 8)
        {
            radixFourStageAvx (outRe, outIm, size, span, stage.w1Re.data(), stage.w1Im.data(), stage.w2Re.data(), stage.w2Im.data(),
                      stage.w3Re.data(), stage.w3Im.data());
            continue;
        }
#endif
        for (int group = 0; group < size; group += 4 * span)
            for (int i = 0; i < span; i += 4)
            {
                const int at = group + i;
                Complex4 d0 = Complex4::load (outRe, outIm, at), d1 = Complex4::load (outRe, outIm, at + span);
                Complex4 d2 = Complex4::load (outRe, outIm, at + 2 * span), d3 = Complex4::load (outRe, outIm, at + 3 * span);
                butterfly (d0, d1, d2, d3, Complex4::load (stage.w1Re.data(), stage.w1Im.data(), i),
                           Complex4::load (stage.w2Re.data(), stage.w2Im.data(), i),
                           Complex4::load (stage.w3Re.data(), stage.w3Im.data(), i));
                d0.store (outRe, outIm, at);
                d1.store (outRe, outIm, at + span);
                d2.store (outRe, outIm, at + 2 * span);
                d3.store (outRe, outIm, at + 3 * span);
            }
    }
}
