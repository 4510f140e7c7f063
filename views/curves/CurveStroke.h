#pragma once

#include "engine/curves/Curves.h"

#include <array>

namespace quimber
{
// A freehand stroke over a take, collected on a grid of cells (one per 32nd note, 8..128) and
// turned into curve points.
class CurveStroke
{
public:
    static constexpr int maxCells = 128;

    // A new stroke over a take of takeBeats beats: nothing written yet.
    void begin (double takeBeats) noexcept;

    // The stroke reached x (already snapped) at value. Cells skipped since the last point are
    // filled in linearly; of those only every step-th cell becomes a point.
    void addPoint (double x, double value, int step) noexcept;

    // snapshot with its inner points under the stroke replaced by the written cells. With
    // simplify, cells that lie on a straight run between their neighbours are left out.
    Curve applyTo (const Curve& snapshot, bool simplify) const;

    int getCellCount() const noexcept { return cellCount; }
    int getLastCell() const noexcept { return lastCell; }
    bool isWritten (int cell) const noexcept { return cell >= 0 && cell <= cellCount && cellWritten[(size_t) cell]; }

    // The cell step between points for a snap (divisions per 4 beats; 0 = off).
    static int stepForSnap (int snap) noexcept;

private:
    std::array<double, maxCells + 1> cellValues {};
    std::array<bool, maxCells + 1> cellWritten {};
    int cellCount = 0;
    int minCell = 0, maxCell = 0;
    int lastCell = -1;
};
} // namespace quimber
