/*
 * Records a freehand stroke in a row of cells, about 8 per beat, and turns it into curve points.
 * begin sets the cell count and has to come first; addPoint then fills cells, and applyTo edits a
 * copy of the snapshot, so it can run again after each added point.
 */
#include "views/curves/CurveStroke.h"

#include <algorithm>
#include <cmath>

namespace quimber
{
void CurveStroke::begin (double takeBeats) noexcept
{
    cellCount = (int) std::clamp (std::round (takeBeats * 8.0), 8.0, (double) maxCells);
    cellWritten.fill (false);
    cellValues.fill (0.0);
    // An inverted range, so the first addPoint sets both ends.
    minCell = cellCount;
    maxCell = 0;
    lastCell = -1;
}

int CurveStroke::stepForSnap (int snap) noexcept
{
    // 32 cells cover 4 beats, so snap 16 gives a step of 2.
    return snap > 0 ? std::max (32 / snap, 1) : 1;
}

void CurveStroke::addPoint (double x, double value, int step) noexcept
{
    if (cellCount <= 0)
        return;

    step = std::max (step, 1);
    const auto c = (int) std::clamp (std::round (cellCount * x), 0.0, (double) cellCount);

    if (lastCell >= 0 && c != lastCell)
    {
        const auto from = cellValues[(size_t) lastCell];
        const auto lo = std::min (lastCell, c), hi = std::max (lastCell, c);
        for (int i = lo; i <= hi; ++i)
        {
            // Fills the cells a fast mouse skipped: from cell 4 at 1.0 to cell 8 at 2.0, cell 6
            // gets 1.5. With step 2, cells 5 and 7 get values too but aren't marked here.
            const auto t = (double) (i - lastCell) / (double) (c - lastCell);
            cellValues[(size_t) i] = from + (value - from) * t;
            cellWritten[(size_t) i] = cellWritten[(size_t) i] || i % step == 0;
        }
    }

    cellValues[(size_t) c] = value;
    cellWritten[(size_t) c] = true;
    lastCell = c;
    minCell = std::min (minCell, c);
    maxCell = std::max (maxCell, c);
}

Curve CurveStroke::applyTo (const Curve& snapshot, bool simplify) const
{
    auto curve = snapshot;
    if (cellCount <= 0 || lastCell < 0 || curve.points.size() < 2)
        return curve;

    const auto count = (double) cellCount;
    const auto from = minCell / count - 0.0002, to = maxCell / count + 0.0002;
    // Runs backwards so a removal doesn't shift the indices still to come, and spares the first
    // and last point.
    for (int i = (int) curve.points.size() - 2; i >= 1; --i)
    {
        const auto x = curve.points[(size_t) i].x;
        if (x >= from && x <= to)
            curve.removePoint (i);
    }

    const auto lowest = curve.getMinValue(), highest = curve.getMaxValue();
    for (int i = minCell; i <= maxCell; ++i)
    {
        if (! cellWritten[(size_t) i])
            continue;

        const auto v = std::clamp (cellValues[(size_t) i], lowest, highest);
        if (simplify && i > minCell && i < maxCell)
        {
            // Drops cells nearly level with their neighbours' mean: between 1.00 and 1.10, a value
            // of 1.06 goes and 1.07 stays.
            const auto mean = (cellValues[(size_t) i - 1] + cellValues[(size_t) i + 1]) * 0.5;
            if (std::abs (v - mean) < 0.015)
                continue;
        }

        // The outermost cells change the existing end points, which works even when the curve is
        // full.
        if (i == 0)
            curve.points.front().y = v;
        else if (i == cellCount)
            curve.points.back().y = v;
        else if ((int) curve.points.size() < curve.getMaxPoints())
            curve.insertPoint (i / count, v);
    }

    return curve;
}
} // namespace quimber
