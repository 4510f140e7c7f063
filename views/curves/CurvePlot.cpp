/*
 * Converts between graph pixels and curve space, where x runs 0..1 across the take and values grow
 * upwards. Callers get a plot from forCurve for the current bounds and curve; the hit tests
 * measure in pixels, so their reach stays the same at any graph size.
 */
#include "views/curves/CurvePlot.h"

#include <algorithm>
#include <cmath>

namespace quimber
{
CurvePlot CurvePlot::forCurve (juce::Rectangle<float> graphBounds, const Curve& curve)
{
    CurvePlot plot;
    plot.area = { graphBounds.getX() + leftMargin, graphBounds.getY() + topMargin,
                  std::max (0.0f, graphBounds.getWidth() - leftMargin - rightMargin),
                  std::max (0.0f, graphBounds.getHeight() - topMargin - bottomMargin) };
    plot.lowest = curve.getMinValue();
    plot.highest = curve.getMaxValue();
    return plot;
}

float CurvePlot::toScreenX (double x) const noexcept
{
    return (float) (area.getX() + x * area.getWidth());
}

float CurvePlot::toScreenY (double value) const noexcept
{
    // Screen y grows downwards, so values count up from the bottom; highest must differ from
    // lowest. With range 0..2, bottom 207 and height 200, value 0.5 lands at 157.
    return (float) (area.getBottom() - (value - lowest) / (highest - lowest) * area.getHeight());
}

CurvePoint CurvePlot::toCurve (juce::Point<float> screen) const noexcept
{
    // At least 1 px, so an empty plot doesn't divide by zero.
    const auto width = std::max ((double) area.getWidth(), 1.0);
    const auto height = std::max ((double) area.getHeight(), 1.0);
    const auto x = std::clamp ((screen.x - (double) area.getX()) / width, 0.0, 1.0);
    const auto value = std::clamp (((double) area.getBottom() - screen.y) / height * (highest - lowest) + lowest, lowest, highest);
    return { x, value };
}

bool CurvePlot::acceptsPress (juce::Point<float> screen) const noexcept
{
    return area.expanded (pressMargin).contains (screen);
}

int CurvePlot::findPointAt (const Curve& curve, juce::Point<float> screen) const noexcept
{
    int best = -1;
    float bestDistance = hitRadius;
    for (size_t i = 0; i < curve.points.size(); ++i)
    {
        const auto d = toScreen (curve.points[i].x, curve.points[i].y).getDistanceFrom (screen);
        if (d < bestDistance)
        {
            best = (int) i;
            bestDistance = d;
        }
    }
    return best;
}

bool CurvePlot::hitsLine (const Curve& curve, juce::Point<float> screen) const noexcept
{
    // x is clamped, so a press in the side margin is compared with the curve's end.
    const auto x = toCurve (screen).x;
    return std::abs (toScreenY (curve.valueAt (x)) - screen.y) <= hitRadius;
}

int effectiveSnap (int snap, bool altDown) noexcept
{
    if (! altDown)
        return snap;
    return snap == 0 ? 16 : 0;
}

double snapCurveX (double x, int snap, bool altDown, double takeBeats) noexcept
{
    const auto s = effectiveSnap (snap, altDown);
    if (s == 0)
        return x;

    // Snap 16 over 8 beats gives 32 divisions, so x 0.4 becomes 13 / 32 = 0.40625.
    const auto divisions = std::max (std::round (s * takeBeats / 4.0), 1.0);
    return std::clamp (std::round (divisions * x) / divisions, 0.0, 1.0);
}
} // namespace quimber
