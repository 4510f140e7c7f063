/*
 * Accepts a stored value only when the whole of it is a clean integer, real or flag. The parse
 * functions judge a single value and write the result only on success. The read functions add the
 * property lookup and the default on top of them, and the last three functions fold a refusal into
 * the default for callers that need no status. Text is trimmed first, then its full shape is
 * checked, so trailing characters refuse it.
 */
#include "engine/records/StrictProperties.h"

#include <algorithm>
#include <cmath>

#include <cmath>
#include <limits>

namespace quimber
{
namespace
{
bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

// Optional sign, digits with an optional fraction (at least one digit), optional exponent.
bool isDecimalNumberText (const juce::String& text)
{
    // Walks the text once without converting it. "5.", ".5" and "-1e3" pass; ".", "1e" and "1.5x"
    // do not. Digits on both sides of the point are counted together, which is why either side may
    // be empty but not both.
    auto p = text.getCharPointer();

    if (*p == '+' || *p == '-')
        ++p;

    int mantissaDigits = 0;
    while (isDigit (*p)) { ++p; ++mantissaDigits; }

    if (*p == '.')
    {
        ++p;
        while (isDigit (*p)) { ++p; ++mantissaDigits; }
    }

    if (mantissaDigits == 0)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        int exponentDigits = 0;
        while (isDigit (*p)) { ++p; ++exponentDigits; }
        if (exponentDigits == 0)
            return false;
    }

    // Reaching the end is what refuses leftovers such as the "abc" in "12abc".
    return p.isEmpty();
}

bool parseIntegerText (const juce::String& text, std::int32_t& result)
{
    auto p = text.getCharPointer();
    bool negative = false;

    if (*p == '+' || *p == '-')
        negative = (p.getAndAdvance() == '-');

    if (! isDigit (*p))
        return false;

    std::int64_t magnitude = 0;
    // The minimum is widened to 64 bits before it is negated, since 2147483648 does not fit in 32
    // bits.
    const std::int64_t limit = negative ? -(std::int64_t) std::numeric_limits<std::int32_t>::min()
                                        : (std::int64_t) std::numeric_limits<std::int32_t>::max();

    while (isDigit (*p))
    {
        magnitude = magnitude * 10 + (p.getAndAdvance() - '0');
        // Checking after every digit keeps magnitude at or below the limit when the next digit is
        // added, so the 64-bit product stays small however long the text is.
        if (magnitude > limit)
            return false;
    }

    if (! p.isEmpty())
        return false;

    result = (std::int32_t) (negative ? -magnitude : magnitude);
    return true;
}

bool integralDoubleToInt (double v, std::int32_t& result)
{
    // The finite test comes first and the range test before the cast, which would be undefined for
    // a value outside 32 bits. 3.0 passes, 3.5 is refused.
    if (! std::isfinite (v) || v != std::floor (v)
        || v < (double) std::numeric_limits<std::int32_t>::min()
        || v > (double) std::numeric_limits<std::int32_t>::max())
        return false;

    result = (std::int32_t) v;
    return true;
}
} // namespace

bool parseStrictInt (const juce::var& value, std::int32_t& result)
{
    if (value.isInt())
    {
        result = (int) value;
        return true;
    }

    if (value.isInt64())
    {
        const auto v = (juce::int64) value;
        if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
            return false;
        result = (std::int32_t) v;
        return true;
    }

    if (value.isDouble())
        return integralDoubleToInt ((double) value, result);

    // Text must be plain digits here: "5.0" is refused although the double 5.0 is accepted above.
    if (value.isString())
        return parseIntegerText (value.toString().trim(), result);

    return false;
}

bool parseStrictDouble (const juce::var& value, double& result)
{
    double v = 0.0;

    if (value.isDouble() || value.isInt() || value.isInt64())
    {
        v = (double) value;
    }
    else if (value.isString())
    {
        const auto text = value.toString().trim();
        // The shape is checked before converting because the framework's parser is lenient and
        // would take the leading number of "12abc".
        if (! isDecimalNumberText (text))
            return false;
        v = text.getDoubleValue();
    }
    else
    {
        return false;
    }

    // Well-shaped text can still be too large for a double, such as "1e999", so the converted
    // value is checked as well.
    if (! std::isfinite (v))
        return false;

    result = v;
    return true;
}

bool parseStrictBool (const juce::var& value, bool& result)
{
    if (value.isBool())
    {
        result = (bool) value;
        return true;
    }

    if (value.isInt() || value.isInt64())
    {
        const auto v = (juce::int64) value;
        if (v != 0 && v != 1)
            return false;
        result = (v == 1);
        return true;
    }

    if (value.isString())
    {
        const auto text = value.toString().trim();
        // The comparison is case-sensitive, so "True" is refused.
        if (text == "1" || text == "true") { result = true;  return true; }
        if (text == "0" || text == "false") { result = false; return true; }
    }

    return false;
}

bool readStrictInt (const juce::ValueTree& tree, const juce::Identifier& name, std::int32_t defaultValue, std::int32_t& result)
{
    // The default is stored first, so both the missing and the refused case leave it in result;
    // only a successful parse replaces it.
    result = defaultValue;
    if (! tree.hasProperty (name))
        return true;

    std::int32_t v = 0;
    if (! parseStrictInt (tree.getProperty (name), v))
        return false;

    result = v;
    return true;
}

bool readStrictDouble (const juce::ValueTree& tree, const juce::Identifier& name, double defaultValue, double& result)
{
    result = defaultValue;
    if (! tree.hasProperty (name))
        return true;

    double v = 0.0;
    if (! parseStrictDouble (tree.getProperty (name), v))
        return false;

    result = v;
    return true;
}

bool readStrictBool (const juce::ValueTree& tree, const juce::Identifier& name, bool defaultValue, bool& result)
{
    result = defaultValue;
    if (! tree.hasProperty (name))
        return true;

    bool v = false;
    if (! parseStrictBool (tree.getProperty (name), v))
        return false;

    result = v;
    return true;
}
double strictDoubleOr (const juce::ValueTree& tree, const juce::Identifier& name, double defaultValue)
{
    double v = defaultValue;
    return readStrictDouble (tree, name, defaultValue, v) ? v : defaultValue;
}

bool strictBoolOr (const juce::ValueTree& tree, const juce::Identifier& name, bool defaultValue)
{
    bool v = defaultValue;
    return readStrictBool (tree, name, defaultValue, v) ? v : defaultValue;
}

std::int32_t strictTruncatedIntOr (const juce::ValueTree& tree, const juce::Identifier& name, std::int32_t defaultValue)
{
    double v = 0.0;
    // Reads the value as a real, not through the integer parser, so "2.7" gives 2 and "-2.7" gives
    // -2 instead of being refused.
    if (! tree.hasProperty (name) || ! parseStrictDouble (tree[name], v))
        return defaultValue;
    // The clamp has to come before the cast, which is undefined outside the 32-bit range. Both
    // bounds are exact as doubles, and 1e12 ends up as 2147483647.
    return (std::int32_t) std::clamp (std::trunc (v), -2147483648.0, 2147483647.0);
}
} // namespace quimber
