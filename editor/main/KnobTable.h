#pragma once

#include <array>

// The window's ten knobs, by index: "knob-" + index. Rotary knobs 0-2 and 9 (Slice Shape, Spread,
// Fills, Swing) carry a large caption with an ID of its own; the linear ones (Timing min and max,
// Silence, Sensitivity, Variety A and B) a small caption with their name.
namespace quimber
{
struct KnobRow
{
    const char* name;      // name and title
    const char* caption;   // caption text
    const char* captionId; // component ID of the caption, or null
    double minimum, maximum, step;
    double initial;        // also the double-click value
    int decimals;
    const char* suffix;
    bool rotary;
    const char* tooltip;   // empty: none
};

enum KnobIndex
{
    sliceShapeKnob, spreadKnob, fillsKnob, timingMinKnob, timingMaxKnob, silenceKnob, sensitivityKnob,
    varietyAKnob, varietyBKnob, swingKnob, numKnobs
};

const std::array<KnobRow, numKnobs>& knobTable();
} // namespace quimber
