/*
 * Turns loosely typed stored values into integers, reals, flags and floats, accepting as much as
 * it can. Each reader asks the value for its type in turn and converts typed values directly.
 * Integer and flag text ends up in one decimal parser that works on raw characters, while real
 * text goes to the framework's own parser. The integer readers write 0 to their output before
 * anything else, so a caller that ignores the returned status still gets a defined number. No
 * state is kept between calls.
 */
#include "engine/records/StoredValues.h"

#include <cmath>
#include <limits>

namespace quimber
{
DecimalParse parseDecimalInt64 (const char* text, std::int64_t& out) noexcept
{
    out = 0;

    if (text == nullptr)
        return DecimalParse::noDigits;

    bool negative = false;

    if (*text == '+' || *text == '-')
        negative = (*text++ == '-');

    // Magnitude in unsigned 64 bits: the most negative value has no positive counterpart.
    constexpr auto maxPositive = (std::uint64_t) std::numeric_limits<std::int64_t>::max();
    // The negative side reaches one further than the positive: 9223372036854775808 against
    // 9223372036854775807.
    const auto limit = negative ? maxPositive + 1 : maxPositive;
    std::uint64_t magnitude = 0;
    bool anyDigit = false;

    for (; *text >= '0' && *text <= '9'; ++text)
    {
        const auto digit = (std::uint64_t) (*text - '0');

        // Tested before the multiplication, so neither the product nor the sum can wrap. With a
        // positive limit and magnitude 922337203685477580, limit - magnitude * 10 is 7: a next
        // digit of 7 passes and 8 is an overflow. After a minus sign 8 still passes.
        if (magnitude > limit / 10 || digit > limit - magnitude * 10)
            return DecimalParse::overflow;

        magnitude = magnitude * 10 + digit;
        anyDigit = true;
    }

    if (! anyDigit)
        return DecimalParse::noDigits;

    // The lowest value is assigned directly because its magnitude does not fit in a signed 64-bit
    // integer and so cannot be cast and then negated.
    if (! negative)
        out = (std::int64_t) magnitude;
    else if (magnitude == maxPositive + 1)
        out = std::numeric_limits<std::int64_t>::min();
    else
        out = -(std::int64_t) magnitude;

    return DecimalParse::ok;
}

DecimalParse parseDecimalInt64 (const juce::String& text, std::int64_t& out) noexcept
{
    return parseDecimalInt64 (text.toRawUTF8(), out);
}

StoredRead readStoredInt64 (const juce::var& value, std::int64_t& out) noexcept
{
    out = 0;

    if (value.isInt64() || value.isInt())
    {
        out = (std::int64_t) (juce::int64) value;
        return StoredRead::ok;
    }

    if (value.isVoid() || value.isUndefined())
        return StoredRead::missing;

    if (value.isBool())
    {
        out = (std::int64_t) (juce::int64) value;
        return StoredRead::ok;
    }

    if (value.isDouble())
    {
        const auto d = (double) value;
        // 2^63 is exactly representable; every finite double below it and at or above
        // -2^63 converts without overflow.
        constexpr double twoTo63 = 9223372036854775808.0;

        // Casting a double outside the integer's range, or a NaN, is undefined behaviour, so the
        // range is settled first. The lower bound is inclusive because -2^63 itself fits.
        if (! std::isfinite (d) || d >= twoTo63 || d < -twoTo63)
            return StoredRead::malformed;

        out = (std::int64_t) d;
        return StoredRead::ok;
    }

    if (value.isString())
    {
        const auto result = parseDecimalInt64 (value.toString(), out);
        // Text without digits counts as ok with 0; only an overflow is malformed, and the parser
        // has left out at 0 then.
        return result == DecimalParse::overflow ? StoredRead::malformed : StoredRead::ok;
    }

    return StoredRead::malformed;
}

StoredRead readStoredInt32 (const juce::var& value, std::int32_t& out) noexcept
{
    out = 0;
    std::int64_t wide = 0;
    const auto result = readStoredInt64 (value, wide);

    if (result != StoredRead::ok)
        return result;

    // The 64-bit reader does the conversion, so 3000000000 arrives here intact and is refused
    // instead of wrapping to a negative number.
    if (wide < std::numeric_limits<std::int32_t>::min() || wide > std::numeric_limits<std::int32_t>::max())
        return StoredRead::malformed;

    out = (std::int32_t) wide;
    return StoredRead::ok;
}

double readStoredDouble (const juce::var& value, double fallbackWhenMissing) noexcept
{
    // A double first: what every stored real is until it has been through XML.
    if (value.isDouble())
        return (double) value;

    if (value.isVoid() || value.isUndefined())
        return fallbackWhenMissing;

    if (value.isInt() || value.isInt64() || value.isBool())
        return (double) value;

    if (value.isString())
        return value.toString().getDoubleValue();

    return std::numeric_limits<double>::quiet_NaN();
}

bool readStoredBool (const juce::var& value, bool fallbackWhenMissing) noexcept
{
    if (value.isBool())
        return (bool) value;

    if (value.isVoid() || value.isUndefined())
        return fallbackWhenMissing;

    if (value.isInt() || value.isInt64())
        return (juce::int64) value != 0;

    if (value.isDouble())
    {
        const auto d = (double) value;
        return std::isfinite (d) && d != 0.0;
    }

    if (value.isString())
    {
        const auto text = value.toString();

        if (text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("yes"))
            return true;

        std::int64_t number = 0;
        const auto result = parseDecimalInt64 (text, number);
        // An overflowing number leaves 0 in number yet is certainly not zero, so it has to count
        // as true by its status.
        return result == DecimalParse::overflow || number != 0;
    }

    return fallbackWhenMissing;
}

float toStoredFloat (double value) noexcept
{
    constexpr auto maxFloat = (double) std::numeric_limits<float>::max();

    if (std::isnan (value))
        return std::numeric_limits<float>::quiet_NaN();

    // Casting a double beyond the float range is undefined behaviour, so both sides are handled
    // before the cast.
    if (value > maxFloat)
        return std::numeric_limits<float>::infinity();

    if (value < -maxFloat)
        return -std::numeric_limits<float>::infinity();

    return (float) value;
}
} // namespace quimber
