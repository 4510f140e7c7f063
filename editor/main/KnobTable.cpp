/*
 * Supplies the fixed settings of the knobs as one read-only table: names, label ids, ranges,
 * starting values, units and help texts. Callers share a single array through the reference.
 */
#include "editor/main/KnobTable.h"

namespace quimber
{
// The array is built on the first call and lives until the program ends, so the returned reference
// may be kept.
const std::array<KnobRow, numKnobs>& knobTable()
{
    // Columns are matched by position, so a new KnobRow field shifts values in every row. Too many
    // rows fail to compile, but too few leave blank ones at the end. Timing min stops at 0 where
    // Timing max begins, so the two cannot cross.
    static const std::array<KnobRow, numKnobs> rows { {
        { "Slice Shape", "SLICE SHAPE", "label-groove", 0, 100, 1, 35, 0, "%", true,
          "Shape slice lengths according to rhythmic importance. This is not swing timing." },
        { "Spread", "SPREAD", "label-spread", 0, 100, 1, 12, 0, " ms", true,
          "Random slice-length variation in milliseconds. This does not change stereo width." },
        { "Fills", "FILLS", "label-fills", 0, 100, 1, 40, 0, "%", true, "" },
        { "Timing min", "Timing min", nullptr, -20, 0, 0.2, -0.8, 1, " ms", false, "Earliest random hit offset, in milliseconds." },
        { "Timing max", "Timing max", nullptr, 0, 20, 0.2, 0.8, 1, " ms", false, "Latest random hit offset, in milliseconds." },
        { "Silence", "Silence", nullptr, 0, 100, 1, 0, 0, "%", false, "Probability of omitting a generated hit." },
        { "Sensitivity", "Sensitivity", nullptr, 0, 100, 1, 50, 0, "%", false,
          "Transient detection sensitivity. Higher values change which source onsets become slices." },
        { "Variety A", "Variety A", nullptr, 1, 10, 1, 3, 0, "", false, "Number of source A slices available to the generator." },
        { "Variety B", "Variety B", nullptr, 1, 10, 1, 3, 0, "", false, "Number of source B slices available to the generator." },
        { "Swing", "SWING", "label-swing", 0, 100, 1, 0, 0, "%", true,
          "Delay the second eighth-note pair. 0% is straight; 100% reaches a 2:1 triplet feel. Swing leaves quarter-note "
          "anchors unchanged; Advanced Timing adds separate random offsets." },
    } };
    return rows;
}
} // namespace quimber
