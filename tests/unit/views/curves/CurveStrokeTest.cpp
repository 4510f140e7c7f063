#include <gtest/gtest.h>

#include "views/curves/CurveStroke.h"

using quimber::Curve;
using quimber::CurvePoint;
using quimber::CurveStroke;

namespace
{
// A stroke through the given (x, value) samples, each x already on the grid in use.
Curve strokeOver (const Curve& snapshot, double beats, int snap, std::initializer_list<CurvePoint> samples)
{
    CurveStroke stroke;
    stroke.begin (beats);
    for (const auto& s : samples)
        stroke.addPoint (s.x, s.y, CurveStroke::stepForSnap (snap));
    return stroke.applyTo (snapshot, snap == 0);
}
} // namespace

TEST (CurveStroke, CellCountFollowsTheTake)
{
    struct Case { double beats; int cells; };
    for (const auto& c : { Case { 4.0, 32 }, Case { 1.0, 8 }, Case { 0.5, 8 }, Case { 6.0, 48 }, Case { 16.0, 128 }, Case { 20.0, 128 } })
    {
        CurveStroke stroke;
        stroke.begin (c.beats);
        EXPECT_EQ (stroke.getCellCount(), c.cells) << c.beats;
    }
    EXPECT_EQ (CurveStroke::stepForSnap (16), 2);
    EXPECT_EQ (CurveStroke::stepForSnap (4), 8);
    EXPECT_EQ (CurveStroke::stepForSnap (32), 1);
    EXPECT_EQ (CurveStroke::stepForSnap (0), 1);
}

TEST (CurveStroke, SnappedStrokeMakesAPointOnEverySecondCell)
{
    // A fast sweep over a 4-beat take with snap 16: only the two ends are sampled, the cells in
    // between are filled in, and every second one becomes a point.
    const auto curve = strokeOver (Curve (Curve::accentType, true), 4.0, 16, { { 0.0, 0.0 }, { 1.0, 2.0 } });

    ASSERT_EQ (curve.points.size(), 17u);
    for (size_t i = 0; i < curve.points.size(); ++i)
    {
        EXPECT_DOUBLE_EQ (curve.points[i].x, (double) i / 16.0);
        EXPECT_NEAR (curve.points[i].y, 2.0 * (double) i / 16.0, 1e-12);
    }
}

TEST (CurveStroke, SnapOffCollapsesStraightRunsAndKeepsCorners)
{
    Curve snapshot (Curve::accentType, true);
    snapshot.points = { { 0.0, 1.0 }, { 0.1, 0.4 }, { 0.3, 1.7 }, { 0.9, 0.6 }, { 1.0, 1.0 } };

    // From 0.25 to 0.75 and back up to 0.5: a straight ramp with one corner at 0.5 (cell 16).
    const auto curve = strokeOver (snapshot, 4.0, 0, { { 0.25, 0.5 }, { 0.5, 1.5 }, { 0.75, 0.5 } });

    // Snapshot points under the stroke (0.3) are gone, those outside it stay.
    const std::vector<CurvePoint> expected { { 0.0, 1.0 }, { 0.1, 0.4 }, { 0.25, 0.5 }, { 0.5, 1.5 }, { 0.75, 0.5 }, { 0.9, 0.6 }, { 1.0, 1.0 } };
    ASSERT_EQ (curve.points.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_DOUBLE_EQ (curve.points[i].x, expected[i].x);
        EXPECT_NEAR (curve.points[i].y, expected[i].y, 1e-12);
    }
}

TEST (CurveStroke, BackwardStrokesFillAndEndsSetTheEndValues)
{
    // Right to left, past both ends, on a live density curve (highest value 1).
    const auto curve = strokeOver (Curve (Curve::densityType, true), 1.0, 32, { { 1.0, 1.4 }, { 0.0, 0.2 } });

    ASSERT_EQ (curve.points.size(), 9u); // 8 cells, step 1: every cell
    EXPECT_EQ (curve.points.front().y, 0.2);
    EXPECT_EQ (curve.points.back().y, 1.0); // clamped
    for (size_t i = 1; i < curve.points.size(); ++i)
        EXPECT_LE (curve.points[i - 1].y, curve.points[i].y);
}

TEST (CurveStroke, AStrokeThatWasNeverStartedLeavesTheSnapshot)
{
    Curve snapshot (Curve::timingType, true);
    snapshot.points = { { 0.0, 0.0 }, { 0.5, -0.5 }, { 1.0, 0.0 } };
    CurveStroke stroke;
    stroke.begin (4.0);
    EXPECT_EQ (stroke.applyTo (snapshot, true), snapshot);
}
