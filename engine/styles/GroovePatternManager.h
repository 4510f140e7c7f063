#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Default control values of a pattern.
struct GroovePatternParameters
{
    float defaultShape = 0.0f;  // Slice Shape, percent
    float defaultSpread = 0.0f; // Spread, milliseconds
    float defaultSwing = 0.0f;  // Swing, percent
};

// One entry of the style list: a name (not unique) and a 16-step role pattern.
struct GroovePattern
{
    juce::String name;
    juce::String pattern;
    GroovePatternParameters parameters;
};

// The 89 styles: the 29 built-in patterns, then one entry per style profile.
// Built once by the constructor, never changed afterwards.
class GroovePatternManager
{
public:
    static constexpr int numBuiltInPatterns = 29;

    GroovePatternManager();

    int getNumPatterns() const noexcept;

    // Empty for an index outside the list.
    juce::String getPatternName (int index) const;
    juce::String getPatternString (int index) const;

    // The constant block Shape 35, Spread 12, Swing 0 for an index outside the list.
    const GroovePatternParameters& getPatternParameters (int index) const noexcept;

private:
    bool isValidIndex (int index) const noexcept;

    std::vector<GroovePattern> patterns;
    std::vector<juce::String> names;
};
