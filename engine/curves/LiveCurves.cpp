/*
 * Stores the live curves with their editor settings and decides whether they call for a new
 * render. Reading starts from defaults and replaces one item at a time, so a bad value costs only
 * itself, while a wrong tree type or version leaves everything at default.
 */
#include "engine/curves/LiveCurves.h"

#include "engine/records/StrictProperties.h"

namespace quimber
{
juce::ValueTree LiveCurves::toValueTree() const
{
    juce::ValueTree tree ("LiveCurves");
    tree.setProperty ("version", 1, nullptr);
    tree.setProperty ("bypass", bypass, nullptr);
    tree.setProperty ("snap", (int) snap, nullptr);

    for (const auto& curve : curves)
        tree.appendChild (createCurveTree (curve), nullptr);

    return tree;
}

bool LiveCurves::isValidSnap (std::int32_t value) noexcept
{
    return value == 0 || value == 4 || value == 8 || value == 16 || value == 32;
}

LiveCurves LiveCurves::fromValueTree (const juce::ValueTree& tree)
{
    LiveCurves result;

    std::int32_t version = 0;
    if (! tree.hasType ("LiveCurves") || ! readStrictInt (tree, "version", 0, version) || version != 1)
        return result;

    bool storedBypass = false;
    if (readStrictBool (tree, "bypass", false, storedBypass))
        result.bypass = storedBypass;

    std::int32_t storedSnap = 16;
    // A stored snap of 5 is readable but not allowed, so the default of 16 stays.
    if (readStrictInt (tree, "snap", 16, storedSnap) && isValidSnap (storedSnap))
        result.snap = storedSnap;

    // Looping over the known types keeps the index in range whatever a child holds. If a type
    // occurs twice, the last child wins.
    for (int type = 0; type < 3; ++type)
    {
        for (const auto& child : tree)
        {
            std::int32_t childType = -1;
            if (readStrictInt (child, "type", -1, childType) && childType == type)
                result.curves[(size_t) type] = readCurve (child, type, true);
        }
    }

    return result;
}

bool LiveCurves::hasEffect (double timingMinMs, double timingMaxMs) const noexcept
{
    if (bypass)
        return false;

    // Both types are neutral at 1, and the comparison is exact, so the slightest edit counts.
    for (const auto* curve : { &curves[(size_t) Curve::accentType], &curves[(size_t) Curve::densityType] })
        for (const auto& p : curve->points)
            if (p.y != 1.0)
                return true;

    const auto& timing = curves[(size_t) Curve::timingType];
    // Timing values are multiplied by the bounds, so with both at 0 even a bent timing curve moves
    // nothing.
    return ! timing.isNeutral() && (timingMinMs != 0.0 || timingMaxMs != 0.0);
}

double storedTimingBound (const juce::ValueTree& liveCurves, const juce::ValueTree& controls,
                          const juce::Identifier& name, double fallback)
{
    double value = fallback;
    if (liveCurves.hasProperty (name) && parseStrictDouble (liveCurves[name], value))
        return value;
    if (controls.hasProperty (name) && parseStrictDouble (controls[name], value))
        return value;
    // Returns the fallback itself, not value, so nothing depends on what a failed parse left
    // there.
    return fallback;
}
} // namespace quimber
