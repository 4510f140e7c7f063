#pragma once

#include "engine/curves/Curves.h"

namespace quimber
{
// The phrase presets and phrase curves that travel with the generation controls.
struct EventCurves
{
    // Preset order: timing, accent, density, fade shape. Mode 0 = none.
    std::array<std::int32_t, 4> curveMode { 0, 0, 0, 0 };
    std::array<float, 4> curveAmount { 0.0f, 0.0f, 0.0f, 0.0f };
    std::int32_t phraseBars = 1; // 1..4
    std::array<Curve, 3> curves = makeDefaultCurves();

    // Replaces the three curves from the first "EventCurves" child of parent (normally
    // the "Controls" tree); modes, amounts and phraseBars stay.
    void readFrom (const juce::ValueTree& parent);
};

// The "EventCurves" tree of the record's three curves.
juce::ValueTree createEventCurvesTree (const EventCurves& eventCurves);
} // namespace quimber
