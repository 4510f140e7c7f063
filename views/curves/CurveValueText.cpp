/*
 * Turns curve values into the text the editor shows and turns typed text back into numbers. A
 * value goes through curveValueToDisplay on its way to formatCurveValue; typed text goes through
 * parseCurveEntry, which yields a number in display units that still needs displayToCurveValue to
 * become a curve value. The functions hold no state, so the caller passes the timing flag and
 * range each time, and both directions need the same pair.
 */
#include "views/curves/CurveValueText.h"

#include <cmath>

namespace quimber
{
// With a range of -20 to 10 ms, -0.5 gives -10 and +0.5 gives 5; std::abs keeps the sign of the
// value.
double curveValueToDisplay (double value, bool timing, TimingRange range) noexcept
{
    // + 0.0 turns a negative zero into zero, so the text never reads "-0".
    if (timing)
        return (value < 0.0 ? value * std::abs (range.minMs) : value * range.maxMs) + 0.0;
    return value * 100.0 + 0.0;
}

juce::String formatCurveValue (double value, bool timing, TimingRange range)
{
    const auto shown = curveValueToDisplay (value, timing, range);
    if (timing)
        return juce::String (shown, 2) + " ms";
    // llround rounds halves away from zero, so 0.125 reads "13 %".
    return juce::String ((juce::int64) std::llround (shown)) + " %";
}

double displayToCurveValue (double display, bool timing, TimingRange range) noexcept
{
    if (! timing)
        return display / 100.0;

    const auto divisor = display < 0.0 ? std::abs (range.minMs) : range.maxMs;
    return divisor > 0.0 ? display / divisor : 0.0;
}

bool parseCurveEntry (const juce::String& text, double& out)
{
    const auto cleaned = text.trim().removeCharacters ("%").replace ("ms", "").trim();
    if (cleaned.isEmpty())
        return false;

    // Strict decimal: [sign] digits [. digits] [e [sign] digits]; no hex, no "inf" or "nan".
    auto p = cleaned.getCharPointer();
    if (*p == '+' || *p == '-')
        ++p;

    // Counted on both sides of the point, so "5." and ".5" pass while a lone "." fails.
    int digits = 0;
    while (p.isDigit()) { ++p; ++digits; }
    if (*p == '.')
    {
        ++p;
        while (p.isDigit()) { ++p; ++digits; }
    }
    if (digits == 0)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        int exponentDigits = 0;
        while (p.isDigit()) { ++p; ++exponentDigits; }
        if (exponentDigits == 0)
            return false;
    }

    while (*p == ' ' || *p == '\t')
        ++p;
    if (! p.isEmpty())
        return false;

    // A well-formed entry can still be too large for a double, hence the finite check.
    const auto value = cleaned.getDoubleValue();
    if (! std::isfinite (value))
        return false;

    out = value;
    return true;
}

juce::String curvePositionText (double x, double takeBeats)
{
    if (x == 1.0)
        return "End";

    const auto beats = x * takeBeats;
    // The cast comes before the division: 7.5 beats give 7 / 4 + 1 = bar 2, and fmod gives beat
    // 4.50.
    const auto bar = (int) beats / 4 + 1;
    return "Bar " + juce::String (bar) + " / Beat " + juce::String (std::fmod (beats, 4.0) + 1.0, 2);
}

juce::String curveBeatLabel (int beatIndex, int beats)
{
    if (beatIndex == beats)
        return "End";
    return juce::String (beatIndex / 4 + 1) + "." + juce::String (beatIndex % 4 + 1);
}

juce::String curveInfoText (bool hasEditableTake, bool updating, int activeTab, TimingRange range)
{
    if (! hasEditableTake)
        return {};
    if (updating)
        return "Updating live audio";
    if (activeTab == 1)
        return "Advanced range  " + juce::String (range.minMs, 1) + " to " + juce::String (range.maxMs, 1) + " ms";
    if (activeTab == 2)
        return "100% keeps every event in this take";
    return "Event level and MIDI velocity";
}
} // namespace quimber
