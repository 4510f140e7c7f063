#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The take tempo as the user types it: the tempo field's lenient reading and the Set BPM dialog's
// strict one (transport::tempoText shows it). Neither depends on the C library's locale, so a host
// running with a comma as decimal separator still reads "120.5".
namespace tempotext
{
constexpr double minBpm = 60.0;
constexpr double maxBpm = 200.0;

// The tempo field: the leading number of the text (0 when there is none); a value only when it
// lies within 60..200.
std::optional<double> readField (const juce::String& text);

// The dialog: the trimmed text must be one decimal number, optionally signed, followed by nothing
// but spaces or tabs; a value only when it is finite and within 60..200.
std::optional<double> readDialog (const juce::String& text);
} // namespace tempotext
