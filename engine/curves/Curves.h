#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <cstdint>
#include <vector>

namespace quimber
{
struct CurvePoint
{
    double x = 0.0; // position 0..1 along the phrase or take
    double y = 0.0;

    bool operator== (const CurvePoint& other) const noexcept { return x == other.x && y == other.y; }
    bool operator!= (const CurvePoint& other) const noexcept { return ! (*this == other); }
};

// A point curve over a phrase (event curve) or a rendered take (live curve).
// Stored curves have 2..getMaxPoints() points, the first at x = 0, the last at x = 1,
// x rising by at least minPointSpacing, every y finite within getMinValue..getMaxValue.
struct Curve
{
    static constexpr std::int32_t accentType = 0;
    static constexpr std::int32_t timingType = 1;
    static constexpr std::int32_t densityType = 2;

    static constexpr std::int32_t linearShape = 0;
    static constexpr std::int32_t smoothShape = 1;
    static constexpr std::int32_t stepShape = 2;

    static constexpr int maxEventPoints = 8;
    static constexpr int maxLivePoints = 129;
    static constexpr double minPointSpacing = 0.0001;

    std::int32_t type = accentType;
    std::int32_t shape = linearShape;
    bool liveRange = false;
    std::vector<CurvePoint> points { { 0.0, 1.0 }, { 1.0, 1.0 } };

    Curve() = default;

    // A curve of the given type with its default points and shape 0.
    Curve (std::int32_t curveType, bool isLive);

    // Default points of the curve's type; type, shape and liveRange stay.
    void resetToDefault();

    double getNeutralValue() const noexcept;
    double getMinValue() const noexcept;
    double getMaxValue() const noexcept;
    int getMaxPoints() const noexcept;

    // True without points or when every y is exactly the neutral value.
    bool isNeutral() const noexcept;

    // Value at x (clamped to 0..1, NaN reads as 0); the neutral value when there are no points.
    double valueAt (double x) const noexcept;

    static double neutralValueFor (std::int32_t curveType) noexcept;

    // Point edits that keep the stored invariants. insertPoint returns the new point's index,
    // or -1 when the curve is full, x or y is not finite, x is not clear of 0 and 1, the curve
    // has no points, or x lies within 0.0002 of a neighbour. y is clamped to the curve's range.
    int insertPoint (double x, double y);

    // End points keep x = 0 and 1; an inner point's x stays 0.000101 clear of its neighbours
    // (unchanged when there is no room). False for a bad index or a non-finite x or y.
    bool movePoint (int index, double x, double y);

    // Removes an inner point; the end points are never removed.
    bool removePoint (int index);

    bool operator== (const Curve& other) const noexcept
    {
        return type == other.type && shape == other.shape && liveRange == other.liveRange && points == other.points;
    }
    bool operator!= (const Curve& other) const noexcept { return ! (*this == other); }
};

// The three default event curves: accent/velocity, timing, density.
std::array<Curve, 3> makeDefaultCurves();

// The "Curve" tree as a curve of the requested type and range, or that type's default
// curve when the tree is not acceptable as a whole.
Curve readCurve (const juce::ValueTree& tree, int type, bool liveRange);

// The "Curve" tree of a curve; "shape" only for live curves.
juce::ValueTree createCurveTree (const Curve& curve);
} // namespace quimber
