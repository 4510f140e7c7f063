#pragma once

#include "engine/curves/Curves.h"

#include <juce_graphics/juce_graphics.h>

namespace quimber
{
// Where a curve sits inside the graph, and the arithmetic between screen and curve space.
struct CurvePlot
{
    static constexpr float leftMargin = 48.0f, topMargin = 7.0f, rightMargin = 13.0f, bottomMargin = 18.0f;
    static constexpr float hitRadius = 10.0f;  // points and the line
    static constexpr float pressMargin = 8.0f; // presses count this far outside the plot

    juce::Rectangle<float> area;
    double lowest = 0.0, highest = 2.0;

    // The plot of curve inside a graph of the given bounds.
    static CurvePlot forCurve (juce::Rectangle<float> graphBounds, const Curve& curve);

    float toScreenX (double x) const noexcept;
    float toScreenY (double value) const noexcept;
    juce::Point<float> toScreen (double x, double value) const noexcept { return { toScreenX (x), toScreenY (value) }; }

    // Clamped into the plot: x 0..1, value lowest..highest.
    CurvePoint toCurve (juce::Point<float> screen) const noexcept;

    bool acceptsPress (juce::Point<float> screen) const noexcept;

    // The nearest point strictly within hitRadius (the first on a tie), or -1.
    int findPointAt (const Curve& curve, juce::Point<float> screen) const noexcept;

    // Whether the curve at the mouse's x passes within hitRadius vertically.
    bool hitsLine (const Curve& curve, juce::Point<float> screen) const noexcept;
};

// The snap in force: Alt turns an off snap into 16 and any other snap off.
int effectiveSnap (int snap, bool altDown) noexcept;

// x on the grid of the snap (divisions per 4 beats) across a take of takeBeats; x itself with
// no snap.
double snapCurveX (double x, int snap, bool altDown, double takeBeats) noexcept;
} // namespace quimber
