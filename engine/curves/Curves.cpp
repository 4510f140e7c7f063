/*
 * Evaluates, edits and stores curves made of points joined over x from 0 to 1. The type and the
 * live flag decide the neutral value, the allowed y range and the point limit, and both the edits
 * and the tree reader take their limits from there. Edits clamp y and refuse whatever would upset
 * the order of the points. Reading collects the points in a separate list, which replaces the
 * default ones only after every point has passed.
 */
#include "engine/curves/Curves.h"

#include "engine/records/StrictProperties.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>

namespace quimber
{
namespace
{
// Plain literals: no static objects with start-up code.
constexpr const char* curveId = "Curve";
constexpr const char* pointId = "Point";
constexpr const char* typeId = "type";
constexpr const char* shapeId = "shape";
constexpr const char* xId = "x";
constexpr const char* yId = "y";
} // namespace

Curve::Curve (std::int32_t curveType, bool isLive)
    : type (curveType), liveRange (isLive)
{
    // Needs type, which the initialiser list has already set: a timing curve starts flat at 0, the
    // others flat at 1.
    resetToDefault();
}

double Curve::neutralValueFor (std::int32_t curveType) noexcept
{
    return curveType == timingType ? 0.0 : 1.0;
}

void Curve::resetToDefault()
{
    const auto neutral = neutralValueFor (type);
    points = { { 0.0, neutral }, { 1.0, neutral } };
}

double Curve::getNeutralValue() const noexcept
{
    return neutralValueFor (type);
}

double Curve::getMinValue() const noexcept
{
    return type == timingType ? -1.0 : 0.0;
}

double Curve::getMaxValue() const noexcept
{
    // A live density is compared with a draw that stays below 1, so 1 already keeps every event
    // and a higher value would add nothing.
    if (type == timingType || (type == densityType && liveRange))
        return 1.0;
    return 2.0;
}

int Curve::getMaxPoints() const noexcept
{
    return liveRange ? maxLivePoints : maxEventPoints;
}

bool Curve::isNeutral() const noexcept
{
    const auto neutral = getNeutralValue();
    return std::all_of (points.begin(), points.end(), [neutral] (const CurvePoint& p) { return p.y == neutral; });
}

double Curve::valueAt (double x) const noexcept
{
    if (points.empty())
        return getNeutralValue();

    x = std::clamp (x, 0.0, 1.0);
    // The clamp has already turned infinities into 0 or 1, so only NaN can still fail here.
    if (! std::isfinite (x))
        x = 0.0;

    // Starting at 1 guarantees a left neighbour for the segment. An x exactly on an inner point
    // stops at that point and yields its y.
    size_t i = 1;
    while (i < points.size() && x > points[i].x)
        ++i;

    // Reached with a single point, or when the last point lies left of x.
    if (i >= points.size())
        return points.back().y;

    const auto& a = points[i - 1];
    const auto& b = points[i];
    const auto span = b.x - a.x;

    // Only a curve that breaks the stored invariants has a zero or negative span here.
    double t = span > 0.0 ? (x - a.x) / span : 1.0;
    t = std::clamp (t, 0.0, 1.0);

    // Smooth eases both ends of the segment: t = 0.25 becomes 0.0625 * 2.5 = 0.15625. Step holds
    // the left y until x reaches the right point exactly: between (0, 0.2) and (0.5, 0.8), x =
    // 0.49 gives 0.2 and x = 0.5 gives 0.8.
    if (shape == smoothShape)
        t = t * t * (3.0 - 2.0 * t);
    else if (shape == stepShape)
        t = (x == b.x) ? 1.0 : 0.0;

    return a.y + (b.y - a.y) * t;
}

int Curve::insertPoint (double x, double y)
{
    constexpr double endMargin = 0.0001;
    constexpr double neighbourMargin = 0.0002;

    if (points.empty() || (int) points.size() >= getMaxPoints())
        return -1;
    if (! std::isfinite (x) || ! std::isfinite (y) || x <= endMargin || x >= 1.0 - endMargin)
        return -1;

    // Finds the first point not left of x. Since the points are sorted, only this one and the one
    // before it can be too close.
    const auto at = std::find_if (points.begin(), points.end(), [x] (const CurvePoint& p) { return ! (p.x < x); });
    if (at != points.end() && std::abs (at->x - x) <= neighbourMargin)
        return -1;
    if (at != points.begin() && std::abs (x - std::prev (at)->x) <= neighbourMargin)
        return -1;

    // Taken before the insertion, which may reallocate the points and invalidate the iterator.
    const auto index = (int) std::distance (points.begin(), at);
    points.insert (at, { x, std::clamp (y, getMinValue(), getMaxValue()) });
    return index;
}

bool Curve::movePoint (int index, double x, double y)
{
    // Slightly more than minPointSpacing, so rounding in the subtraction cannot bring a moved
    // point under the spacing that readCurve demands.
    constexpr double gap = 0.000101;

    if (index < 0 || index >= (int) points.size() || ! std::isfinite (x) || ! std::isfinite (y))
        return false;

    auto& p = points[(size_t) index];
    const auto last = (int) points.size() - 1;

    if (index == 0)
        p.x = 0.0;
    else if (index == last)
        p.x = 1.0;
    else
    {
        const auto lo = points[(size_t) index - 1].x + gap;
        const auto hi = points[(size_t) index + 1].x - gap;
        // Clamping needs lo <= hi. With neighbours at 0.5 and 0.5002, lo is 0.500101 and hi
        // 0.500099, so x stays while y still changes.
        if (lo <= hi)
            p.x = std::clamp (x, lo, hi);
    }

    p.y = std::clamp (y, getMinValue(), getMaxValue());
    return true;
}

bool Curve::removePoint (int index)
{
    if (index <= 0 || index >= (int) points.size() - 1)
        return false;

    points.erase (points.begin() + index);
    return true;
}

std::array<Curve, 3> makeDefaultCurves()
{
    return { Curve (Curve::accentType, false), Curve (Curve::timingType, false), Curve (Curve::densityType, false) };
}

Curve readCurve (const juce::ValueTree& tree, int type, bool liveRange)
{
    // Each early return below hands back this default curve, so a bad point rejects the whole list
    // instead of leaving half a curve.
    Curve curve ((std::int32_t) type, liveRange);

    std::int32_t storedType = -1;
    if (! tree.hasType (curveId) || ! readStrictInt (tree, typeId, -1, storedType) || storedType != type)
        return curve;

    const int count = tree.getNumChildren();
    if (count < 2 || count > curve.getMaxPoints())
        return curve;

    std::vector<CurvePoint> read;
    try
    {
        read.reserve ((size_t) count);
    }
    catch (const std::bad_alloc&)
    {
        return curve;
    }

    const auto lowest = curve.getMinValue();
    const auto highest = curve.getMaxValue();

    for (int i = 0; i < count; ++i)
    {
        const auto child = tree.getChild (i);
        if (! child.hasType (pointId))
            return curve;

        double x = -1.0, y = 0.0;
        if (! readStrictDouble (child, xId, -1.0, x) || ! readStrictDouble (child, yId, curve.getNeutralValue(), y))
            return curve;

        // Written as a negated range test so that NaN, which fails every comparison, is rejected
        // as well.
        if (! (x >= 0.0 && x <= 1.0 && y >= lowest && y <= highest))
            return curve;

        if (! read.empty() && ! (x - read.back().x >= Curve::minPointSpacing))
            return curve;

        read.push_back ({ x, y });
    }

    // The count check above guarantees at least two points, so front and back exist.
    if (read.front().x != 0.0 || read.back().x != 1.0)
        return curve;

    curve.points = std::move (read);

    // A bad shape does not cost the points: an unreadable one becomes linear and 7 becomes 2.
    // Event curves keep shape 0.
    if (liveRange)
    {
        std::int32_t shape = Curve::linearShape;
        if (! readStrictInt (tree, shapeId, Curve::linearShape, shape))
            shape = Curve::linearShape;
        curve.shape = std::clamp (shape, Curve::linearShape, Curve::stepShape);
    }

    return curve;
}

juce::ValueTree createCurveTree (const Curve& curve)
{
    juce::ValueTree tree (curveId);
    tree.setProperty (typeId, (int) curve.type, nullptr);
    if (curve.liveRange)
        tree.setProperty (shapeId, (int) curve.shape, nullptr);

    for (const auto& p : curve.points)
    {
        juce::ValueTree point (pointId);
        point.setProperty (xId, p.x, nullptr);
        point.setProperty (yId, p.y, nullptr);
        tree.appendChild (point, nullptr);
    }

    return tree;
}
} // namespace quimber
