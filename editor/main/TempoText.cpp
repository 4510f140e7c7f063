/*
 * Two ways to turn typed text into a tempo, both ending in the same range test, so a returned
 * value can be used without another check. The lenient one accepts trailing text, the strict one
 * refuses it.
 */
#include "editor/main/TempoText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace tempotext
{
namespace
{
bool inRange (double bpm) noexcept
{
    return std::isfinite (bpm) && bpm >= minBpm && bpm <= maxBpm;
}
} // namespace

std::optional<double> readField (const juce::String& text)
{
    const double value = text.getDoubleValue(); // the framework's own parse: leading number, else 0
    if (! inRange (value))
        return std::nullopt;
    return value;
}

std::optional<double> readDialog (const juce::String& text)
{
    const auto utf8 = text.trim().toStdString();
    const char* first = utf8.data();
    const char* const last = first + utf8.size();

    // from_chars reads the number in the classic form whatever the locale; it takes no '+'.
    bool negative = false;
    if (first != last && (*first == '+' || *first == '-'))
    {
        negative = *first == '-';
        ++first;
    }
    // A second sign must be refused here, since from_chars accepts a '-' itself: "--120" would
    // otherwise be negated twice and read as 120.
    if (first == last || *first == '+' || *first == '-')
        return std::nullopt;

    double value = 0.0;
    const auto [end, error] = std::from_chars (first, last, value, std::chars_format::general);
    // Covers text without a number and numbers too large for a double, such as "1e999".
    if (error != std::errc())
        return std::nullopt;

    for (const char* p = end; p != last; ++p)
        if (*p != ' ' && *p != '\t')
            return std::nullopt;

    if (negative)
        value = -value;
    if (! inRange (value))
        return std::nullopt;
    return value;
}
} // namespace tempotext
