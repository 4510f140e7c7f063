#pragma once

#include <cstdint>
#include <random>
#include <string>

// The random draws of take generation. Only the raw 32-bit output of std::mt19937 is the same
// on every standard library, so every draw is built from it here, step by step; a seed then
// makes the same take on every build. Never use <random> distributions or std::shuffle in
// generation code.
namespace quimber
{
// One 32-bit output, in [0, 2^32).
inline std::uint32_t nextDraw (std::mt19937& g)
{
    return (std::uint32_t) g();
}

// (next >> 8) x 2^-24: a float in [0, 1).
float unitDraw (std::mt19937& g);

// An integer uniformly in [lo, hi] (lo <= hi), by the multiply-and-reject method.
std::int32_t boundedDraw (std::mt19937& g, std::int32_t lo, std::int32_t hi);

// An index uniformly in [0, n), n >= 2, by rejecting the incomplete last block.
std::uint32_t shuffleDraw (std::mt19937& g, std::uint32_t n);

// A normal deviate with standard deviation spreadSamples / 3 (single precision, polar
// method, the partner value discarded), truncated toward zero.
std::int32_t spreadDraw (std::mt19937& g, std::int32_t spreadSamples);

// Two outputs a, b: ((b << 21) + (a >> 11)) x 2^-53, a double in [0, 1).
double fineUnitDraw (std::mt19937& g);

// How much a step of the phrase matters: downbeat 1.0, quarter 0.9, eighth 0.8, sixteenth 0.6,
// +0.1 when the role string plays there; within [0.1, 1].
float stepImportance (int step, const std::string& roles) noexcept;

// Nearest integer with halves away from zero; 0 for NaN, and values beyond +-9e18 held there.
std::int64_t roundHalfAway (double value) noexcept;

// ln (x) of a float as the float nearest the exact value. The float logarithm of a maths
// library need not be correctly rounded and differs between libraries; the double one is
// close enough that its nearest float is the correctly rounded result.
float lnFloat (float x) noexcept;

// sin (x) rounded to float, for the same reason.
float sinFloat (double x) noexcept;
} // namespace quimber
