#pragma once

#include <cstdint>
#include <cstring>

namespace quimber
{
// True when every sample is finite: the exponent bits of inf and NaN are all set. Integer work,
// so the loop vectorises without reordering any float arithmetic.
inline bool allFinite (const float* data, std::int64_t count) noexcept
{
    std::uint32_t bad = 0;
    for (std::int64_t i = 0; i < count; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, data + i, sizeof bits);
        bad |= (std::uint32_t) ((bits & 0x7f800000u) == 0x7f800000u);
    }
    return bad == 0;
}
} // namespace quimber
