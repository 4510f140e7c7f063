#pragma once

#include "engine/curves/Curves.h"

namespace quimber
{
// The three curves that bend a rendered take, with the editor's bypass and snap.
struct LiveCurves
{
    std::array<Curve, 3> curves { Curve (Curve::accentType, true), Curve (Curve::timingType, true), Curve (Curve::densityType, true) };
    bool bypass = false;
    std::int32_t snap = 16; // 0 (off), 4, 8, 16 or 32

    LiveCurves() = default;

    juce::ValueTree toValueTree() const;

    // The curves in a "LiveCurves" tree; what cannot be read keeps its default.
    static LiveCurves fromValueTree (const juce::ValueTree& tree);

    // Whether applying the curves could change the take, for a timing range in milliseconds.
    bool hasEffect (double timingMinMs, double timingMaxMs) const noexcept;

    static bool isValidSnap (std::int32_t value) noexcept;

    bool operator== (const LiveCurves& other) const noexcept
    {
        return curves == other.curves && bypass == other.bypass && snap == other.snap;
    }
    bool operator!= (const LiveCurves& other) const noexcept { return ! (*this == other); }
};

// One bound of the timing range (ms) a take's live curves go with: the property of its
// "LiveCurves" tree, else of its "Controls", else fallback (unreadable values are skipped).
double storedTimingBound (const juce::ValueTree& liveCurves, const juce::ValueTree& controls,
                          const juce::Identifier& name, double fallback);
} // namespace quimber
