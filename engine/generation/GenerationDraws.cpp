/*
 * Builds numbers, indices and offsets from raw generator outputs by fixed arithmetic, and adds the
 * step weighting and rounding helpers. Each draw advances the generator it is given, and the
 * rejecting ones use a varying number of outputs. Changing the order or number of calls therefore
 * changes the results that follow.
 */
#include "engine/generation/GenerationDraws.h"

#include <algorithm>
#include <cmath>

namespace quimber
{
namespace
{
constexpr float twoToMinus24 = 1.0f / 16777216.0f;
constexpr double twoToMinus53 = 1.0 / 9007199254740992.0;
} // namespace

float unitDraw (std::mt19937& g)
{
    return (float) (nextDraw (g) >> 8) * twoToMinus24;
}

std::int32_t boundedDraw (std::mt19937& g, std::int32_t lo, std::int32_t hi)
{
    const auto span = (std::uint32_t) hi - (std::uint32_t) lo;

    // Over the full 32-bit range span + 1 would wrap to 0, so the raw output is used as the
    // offset.
    if (span == 0xFFFFFFFFu)
        return (std::int32_t) ((std::uint32_t) lo + nextDraw (g));

    const std::uint32_t r = span + 1u;
    // The high word of the product is the offset, and low words below t are redrawn to keep
    // offsets equally likely. For lo = -2 and hi = 3, r is 6 and t is 4; an output of 0x90000000
    // gives a high word of 3, so the result is 1.
    std::uint64_t m = (std::uint64_t) r * nextDraw (g);

    if ((std::uint32_t) m < r)
    {
        const std::uint32_t t = (0u - r) % r; // (2^32 - r) mod r

        while ((std::uint32_t) m < t)
            m = (std::uint64_t) r * nextDraw (g);
    }

    return (std::int32_t) ((std::uint32_t) lo + (std::uint32_t) (m >> 32));
}

std::uint32_t shuffleDraw (std::mt19937& g, std::uint32_t n)
{
    constexpr std::uint32_t top = 0xFFFFFFFFu;
    // True when n divides 2^32, as with n = 4, so nothing needs rejecting. With n = 3 only the
    // output 4294967295 is rejected.
    const bool noIncompleteBlock = top % n == n - 1;

    for (;;)
    {
        const std::uint32_t x = nextDraw (g);
        if (x / n < top / n || noIncompleteBlock)
            return x % n;
    }
}

std::int32_t spreadDraw (std::mt19937& g, std::int32_t spreadSamples)
{
    float u1 = 0.0f, s = 0.0f;

    for (;;)
    {
        u1 = 2.0f * unitDraw (g) - 1.0f;
        const float u2 = 2.0f * unitDraw (g) - 1.0f;
        s = u1 * u1 + u2 * u2;

        // Refusing zeros also keeps s above 0, so the logarithm and the division stay finite.
        if (s < 1.0f && u1 != 0.0f && u2 != 0.0f)
            break;
    }

    const float deviation = (float) spreadSamples / 3.0f;
    const float r = std::sqrt (-2.0f * lnFloat (s) / s) * u1 * deviation;
    return (std::int32_t) r; // toward zero
}

double fineUnitDraw (std::mt19937& g)
{
    // Two statements fix which output becomes a; within one expression the order of the calls
    // would be unspecified.
    const std::uint64_t a = nextDraw (g);
    const std::uint64_t b = nextDraw (g);
    return (double) ((b << 21) + (a >> 11)) * twoToMinus53;
}

float stepImportance (int step, const std::string& roles) noexcept
{
    float importance = 0.6f;

    if (step % 16 == 0)
        importance = 1.0f;
    else if (step % 4 == 0)
        importance = 0.9f;
    else if (step % 4 == 2)
        importance = 0.8f;

    if (step >= 0 && (size_t) step < roles.size() && (roles[(size_t) step] == '1' || roles[(size_t) step] == '2'))
        importance += 0.1f;

    return std::clamp (importance, 0.1f, 1.0f);
}

std::int64_t roundHalfAway (double value) noexcept
{
    if (std::isnan (value))
        return 0;
    return (std::int64_t) std::llround (std::clamp (value, -9.0e18, 9.0e18));
}

float lnFloat (float x) noexcept
{
    return (float) std::log ((double) x);
}

float sinFloat (double x) noexcept
{
    return (float) std::sin (x);
}
} // namespace quimber
