#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>

// What it is for: settings and controls (the host state chunk, the UI document's controls, curves,
// the workflow's settings), where a value is taken only when all of it is a value of the asked
// kind and anything else falls back to the default. Take records that must keep loading from
// old and damaged projects read through StoredValues instead.
//
// Strict readers for properties of stored value trees (XML text or binary). A property
// read from XML arrives as text; juce::var's own conversions would turn "abc" into 0 and
// "nan" into a non-finite number, so every stored number goes through these instead.
//
// Each reader returns true and sets result to defaultValue when the property is missing,
// true and the value when it is readable, and false (result = defaultValue) when it is
// present but not a value of the asked kind.
namespace quimber
{
// Decimal integer text, or an integral number, within the 32-bit range.
bool readStrictInt (const juce::ValueTree& tree, const juce::Identifier& name, std::int32_t defaultValue, std::int32_t& result);

// Decimal number text or a number; finite only ("nan", "inf" and overflowing text are refused).
bool readStrictDouble (const juce::ValueTree& tree, const juce::Identifier& name, double defaultValue, double& result);

// A bool, the integers 0 and 1, or the text "0", "1", "true", "false".
bool readStrictBool (const juce::ValueTree& tree, const juce::Identifier& name, bool defaultValue, bool& result);

// The property's value, or defaultValue when it is missing or unreadable.
double strictDoubleOr (const juce::ValueTree& tree, const juce::Identifier& name, double defaultValue);
bool strictBoolOr (const juce::ValueTree& tree, const juce::Identifier& name, bool defaultValue);

// A number truncated toward zero and held to the 32-bit range (so "500" or "1e12" still clamp
// as numbers), or defaultValue when it is missing or unreadable.
std::int32_t strictTruncatedIntOr (const juce::ValueTree& tree, const juce::Identifier& name, std::int32_t defaultValue);

// The same rules applied to one value.
bool parseStrictInt (const juce::var& value, std::int32_t& result);
bool parseStrictDouble (const juce::var& value, double& result);
bool parseStrictBool (const juce::var& value, bool& result);
} // namespace quimber
