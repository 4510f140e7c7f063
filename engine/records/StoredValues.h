#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// What it is for: the take records (takes, arrangements, slices, the workflow's takes), which must
// keep loading from old and damaged projects. They read leniently, as the versions that wrote
// them did (the leading digits of "12abc", "yes" as true), and report a missing value apart from a
// malformed one. Settings and controls, where anything but a clean value means "use the default",
// read through StrictProperties instead.
namespace quimber
{
// Stored trees come from old or damaged projects and from XML, where every property is
// text. These readers accept typed values and text alike, never overflow, and tell a
// missing property apart from one that cannot be a value of the wanted type.

enum class DecimalParse
{
    ok,        // an optional sign and at least one digit, within range
    noDigits,  // no digit after the optional sign: reads as 0
    overflow   // the digits do not fit in 64 signed bits: out is 0
};

// An optional '+' or '-' followed by the leading decimal digits; anything after the
// digits is ignored. "-9223372036854775808" is in range, one more either way is not.
DecimalParse parseDecimalInt64 (const char* utf8, std::int64_t& out) noexcept;
DecimalParse parseDecimalInt64 (const juce::String& text, std::int64_t& out) noexcept;

enum class StoredRead
{
    ok,
    missing,    // the property is not there (void)
    malformed   // there, but out of range or of a type that cannot be this value
};

// Integers: whole typed values, doubles that are finite and in range (truncated), or
// decimal text (see parseDecimalInt64; text without digits reads 0).
StoredRead readStoredInt64 (const juce::var& value, std::int64_t& out) noexcept;
StoredRead readStoredInt32 (const juce::var& value, std::int32_t& out) noexcept;

// A real: typed numbers or text through the framework's parser, so "nan" and "inf" give
// non-finite values the caller must check. Missing gives the fallback; a value of another
// kind (array, object, binary) gives NaN.
double readStoredDouble (const juce::var& value, double fallbackWhenMissing) noexcept;

// A flag: typed values, or text "true"/"yes" (any case) or a non-zero decimal.
bool readStoredBool (const juce::var& value, bool fallbackWhenMissing) noexcept;

// Narrowing that keeps the meaning of values a float cannot hold: beyond the float range
// becomes infinite (so finiteness checks still catch it), NaN stays NaN.
float toStoredFloat (double value) noexcept;
} // namespace quimber
