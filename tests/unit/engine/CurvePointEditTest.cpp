/*
 * Runs tables of inserts, moves and removals against curves and checks both the edited point and
 * the curve as a whole. Each row works on its own curve, so no edit carries over to the next. An
 * accepted edit must leave a curve that expectStorable() passes, and a refused insert or move must
 * leave the points exactly as they were.
 */
#include <gtest/gtest.h>

#include "engine/curves/Curves.h"

#include <limits>

using quimber::Curve;
using quimber::CurvePoint;

namespace
{
// Comparisons with NaN are false, so range checks written as "too small" or "too large" would let
// it through. The tables therefore have rows for it.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Replaces the constructor's points directly, without the checks of insertPoint(). That allows
// full curves and even one with no points, but the caller must give x in rising order.
Curve curveWith (int type, bool live, std::vector<double> xs, double y)
{
    Curve c (type, live);
    c.points.clear();
    for (auto x : xs)
        c.points.push_back ({ x, y });
    return c;
}

// Needs a count of at least 2, since 1 would divide 0 by 0. Eight points lie 1/7 apart, about
// 0.143, and 129 points lie 1/128 apart, about 0.0078.
std::vector<double> evenlySpaced (int count)
{
    std::vector<double> xs;
    for (int i = 0; i < count; ++i)
        xs.push_back ((double) i / (count - 1));
    return xs;
}

// Every stored-curve rule: end points at 0 and 1, x rising by at least 0.0001, y in range.
void expectStorable (const Curve& c)
{
    // Must come first and be an ASSERT, because front() and back() on an empty vector are
    // undefined.
    ASSERT_GE (c.points.size(), 2u);
    EXPECT_EQ (c.points.front().x, 0.0);
    EXPECT_EQ (c.points.back().x, 1.0);
    for (size_t i = 0; i < c.points.size(); ++i)
    {
        EXPECT_GE (c.points[i].y, c.getMinValue());
        EXPECT_LE (c.points[i].y, c.getMaxValue());
        if (i > 0)
        {
            EXPECT_GE (c.points[i].x - c.points[i - 1].x, Curve::minPointSpacing);
        }
    }
}
} // namespace

TEST (CurvePointEdit, InsertByTable)
{
    struct Case
    {
        const char* what;
        Curve curve;
        double x, y;
        int index;       // -1: refused
        double storedY;  // when accepted
    };
    const auto plain = Curve (Curve::accentType, true);
    const auto middle = curveWith (Curve::accentType, true, { 0.0, 0.5, 1.0 }, 1.0);
    // The rows for full curves use an x with plenty of room, so that only the count can refuse it:
    // 0.07 lies between 0 and 0.143, and 0.003 between 0 and 0.0078. The same 0.07 goes in at
    // index 1 when the curve is live.
    const Case cases[] = {
        { "inner point", plain, 0.5, 1.5, 1, 1.5 },
        { "before an inner point", middle, 0.25, 0.5, 1, 0.5 },
        { "after an inner point", middle, 0.75, 0.5, 2, 0.5 },
        { "y above range clamps", plain, 0.5, 5.0, 1, 2.0 },
        { "timing y below range clamps", Curve (Curve::timingType, true), 0.5, -3.0, 1, -1.0 },
        { "live density tops out at 1", Curve (Curve::densityType, true), 0.5, 1.5, 1, 1.0 },
        { "event density reaches 2", Curve (Curve::densityType, false), 0.5, 1.5, 1, 1.5 },
        { "x hugging the start", plain, 0.00005, 1.0, -1, 0 },
        { "x at the start margin", plain, 0.0001, 1.0, -1, 0 },
        { "x hugging the end", plain, 0.99995, 1.0, -1, 0 },
        { "x at the end margin", plain, 0.9999, 1.0, -1, 0 },
        { "just inside the start margin", plain, 0.00011, 1.0, -1, 0 }, // within 0.0002 of x = 0
        { "clear of the start", plain, 0.00021, 1.0, 1, 1.0 },
        { "within 0.0002 after a point", middle, 0.5002, 1.0, -1, 0 },
        { "within 0.0002 before a point", middle, 0.4999, 1.0, -1, 0 },
        { "on a point", middle, 0.5, 1.0, -1, 0 },
        { "clear of a point", middle, 0.5003, 1.0, 2, 1.0 },
        { "x not a number", plain, notANumber, 1.0, -1, 0 },
        { "y infinite", plain, 0.5, inf, -1, 0 },
        { "event curve full at 8", curveWith (Curve::accentType, false, evenlySpaced (8), 1.0), 0.07, 1.0, -1, 0 },
        { "live curve takes a 9th", curveWith (Curve::accentType, true, evenlySpaced (8), 1.0), 0.07, 1.0, 1, 1.0 },
        { "live curve full at 129", curveWith (Curve::accentType, true, evenlySpaced (129), 1.0), 0.003, 1.0, -1, 0 },
        { "no points", curveWith (Curve::accentType, true, {}, 1.0), 0.5, 1.0, -1, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto curve = c.curve;
        const auto before = curve.points;
        const auto index = curve.insertPoint (c.x, c.y);
        EXPECT_EQ (index, c.index);
        if (c.index < 0)
        {
            // A refusal must not leave a half-done edit, such as a clamped y or a shifted point.
            EXPECT_EQ (curve.points, before);
            continue;
        }
        ASSERT_EQ (curve.points.size(), before.size() + 1);
        // x is stored exactly as given. Only y may be changed, by clamping to the range of the
        // curve's type.
        EXPECT_EQ (curve.points[(size_t) index].x, c.x);
        EXPECT_EQ (curve.points[(size_t) index].y, c.storedY);
        expectStorable (curve);
    }
}

TEST (CurvePointEdit, MoveByTable)
{
    struct Case
    {
        const char* what;
        std::vector<double> xs;
        int index;
        double x, y;
        bool ok;
        CurvePoint expected;
    };
    const std::vector<double> four { 0.0, 0.4, 0.6, 1.0 };
    // A move past a neighbour stops 0.000101 short of it, slightly more than the minimum spacing,
    // so rounding cannot bring the gap below 0.0001. In the row without room the limits are 0.25 +
    // 0.000101 = 0.250101 and 0.250201 - 0.000101 = 0.2501. The lower one exceeds the upper, so x
    // stays while y still changes.
    const Case cases[] = {
        { "inner point moves freely", four, 1, 0.5, 1.2, true, { 0.5, 1.2 } },
        { "stops before the next point", four, 1, 0.7, 1.0, true, { 0.6 - 0.000101, 1.0 } },
        { "stops after the previous point", four, 2, 0.1, 1.0, true, { 0.4 + 0.000101, 1.0 } },
        { "first point keeps x = 0", four, 0, 0.3, 0.5, true, { 0.0, 0.5 } },
        { "last point keeps x = 1, y clamps", four, 3, 0.2, 3.0, true, { 1.0, 2.0 } },
        { "no room between neighbours keeps x", { 0.0, 0.25, 0.2501005, 0.250201, 1.0 }, 2, 0.9, 0.25, true, { 0.2501005, 0.25 } },
        { "index past the end", four, 4, 0.5, 1.0, false, {} },
        { "negative index", four, -1, 0.5, 1.0, false, {} },
        { "x not a number", four, 1, notANumber, 1.0, false, {} },
        { "y infinite", four, 1, 0.5, -inf, false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto curve = curveWith (Curve::accentType, true, c.xs, 1.0);
        const auto before = curve.points;
        EXPECT_EQ (curve.movePoint (c.index, c.x, c.y), c.ok);
        if (! c.ok)
        {
            EXPECT_EQ (curve.points, before);
            continue;
        }
        // A stopped x is the result of a sum or difference and may be off in the last digits. y is
        // either given or a range limit, so it is compared exactly.
        EXPECT_NEAR (curve.points[(size_t) c.index].x, c.expected.x, 1e-12);
        EXPECT_EQ (curve.points[(size_t) c.index].y, c.expected.y);
        expectStorable (curve);
    }
}

TEST (CurvePointEdit, RemoveKeepsTheEnds)
{
    struct Case { int index; bool ok; };
    // The curve has four points, so 0 and 3 are the ends, which must stay, and 4 and -1 lie
    // outside it.
    const Case cases[] = { { 0, false }, { 1, true }, { 2, true }, { 3, false }, { 4, false }, { -1, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        auto curve = curveWith (Curve::timingType, true, { 0.0, 0.3, 0.6, 1.0 }, 0.5);
        EXPECT_EQ (curve.removePoint (c.index), c.ok);
        EXPECT_EQ (curve.points.size(), c.ok ? 3u : 4u);
        // Runs for refused removals too, since the ends at 0 and 1 must survive either way.
        expectStorable (curve);
    }
}
