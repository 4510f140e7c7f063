/*
 * Draws the graph from back to front: background, grid, value lines, the take's peaks, the curve
 * with its fill, the points and last the playhead. CurvePlot turns curve positions into pixels,
 * and the mouse code builds its plot the same way, so what is drawn matches what can be hit.
 * Painting only reads the editor's state and leaves the curve as it is.
 */
#include "views/curves/CurveEditor.h"

#include "views/curves/CurvePalette.h"
#include "views/curves/CurvePlot.h"

#include <algorithm>
#include <cmath>

namespace quimber
{
namespace
{
// Each segment ends with the shared lineTo to b; the shape only decides what comes before it. Step
// runs level to b's x, which turns the shared line into the vertical jump, and a linear segment
// adds nothing.
juce::Path curvePath (const Curve& curve, const CurvePlot& plot)
{
    juce::Path path;
    if (curve.points.empty())
        return path;

    const auto& first = curve.points.front();
    path.startNewSubPath (plot.toScreen (first.x, first.y));

    for (size_t i = 1; i < curve.points.size(); ++i)
    {
        const auto& a = curve.points[i - 1];
        const auto& b = curve.points[i];

        if (curve.shape == Curve::stepShape)
        {
            path.lineTo (plot.toScreen (b.x, a.y));
        }
        else if (curve.shape == Curve::smoothShape)
        {
            // Eleven points follow an S-shaped rise that is flat at both ends, and the shared
            // lineTo makes the twelfth piece. At k = 3, t is 0.25 and s is 0.0625 * 2.5 = 0.156: a
            // quarter of the way across, but under a sixth of the rise.
            for (int k = 1; k < 12; ++k)
            {
                const auto t = k / 12.0;
                const auto s = t * t * (3.0 - 2.0 * t);
                path.lineTo (plot.toScreen (a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * s));
            }
        }
        path.lineTo (plot.toScreen (b.x, b.y));
    }
    return path;
}
} // namespace

void CurveEditor::Graph::paint (juce::Graphics& g)
{
    using namespace curvePalette;

    const auto& curve = owner.activeCurve();
    const auto plot = CurvePlot::forCurve (getLocalBounds().toFloat(), curve);
    const auto area = plot.area;

    g.setColour (juce::Colour (plotBackground));
    g.fillRoundedRectangle (area, 3.0f);
    // A graph no larger than its margins leaves no plot to draw in.
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;

    if (! owner.hasEditableTake)
    {
        g.setColour (juce::Colour (dimText));
        g.setFont (font (14.0f));
        g.drawText ("Generate a take with slice events to edit its live curves", area, juce::Justification::centred, true);
        return;
    }

    const auto left = area.getX(), top = area.getY(), width = area.getWidth(), bottom = area.getBottom();
    // Whole beats, and at least 1 because the line spacing divides by it.
    const auto beats = std::max (1, (int) std::lround (owner.takeBeats));

    // Grid cells of the snap between the beats.
    const auto perBeat = (int) owner.curves->snap / 4;
    if (perBeat > 1)
    {
        g.setColour (juce::Colour (subBeatLine));
        const auto lines = beats * perBeat;
        for (int i = 1; i < lines; ++i)
            if (i % perBeat != 0)
                g.drawLine (left + (float) i * width / (float) lines, top, left + (float) i * width / (float) lines, bottom, 1.0f);
    }

    g.setFont (font (10.0f));
    for (int i = 0; i <= beats; ++i)
    {
        const auto x = left + (float) i * width / (float) beats;
        g.setColour (juce::Colour (i % 4 == 0 ? barLine : beatLine));
        g.drawLine (x, top, x, bottom, 1.0f);

        // Past 4 beats only the even ones and the last get a label, which leaves room for the
        // text: 7 beats show 0, 2, 4, 6 and 7.
        if (beats <= 4 || i % 2 == 0 || i == beats)
        {
            g.setColour (juce::Colour (dimText));
            g.drawText (curveBeatLabel (i, beats), juce::Rectangle<float> (x - 16.0f, bottom + 1.0f, 32.0f, 16.0f),
                        juce::Justification::centred, false);
        }
    }

    for (const auto value : { plot.lowest, (plot.lowest + plot.highest) * 0.5, plot.highest })
    {
        const auto y = plot.toScreenY (value);
        g.setColour (juce::Colour (beatLine));
        g.drawLine (left, y, area.getRight(), y, 1.0f);
        g.setColour (juce::Colour (dimText));
        g.drawText (formatCurveValue (value, owner.isTimingTab(), owner.getTimingRange()),
                    juce::Rectangle<float> (0.0f, y - 8.0f, 44.0f, 16.0f), juce::Justification::centredRight, false);
    }

    // The take's waveform behind the curve.
    g.setColour (juce::Colour (text).withAlpha (0.14f));
    const auto centre = area.getCentreY();
    for (size_t i = 0; i < owner.backgroundPeaks.size(); ++i)
    {
        // Peaks above 1 are cut to stay inside the plot; at 200 px high a full peak reaches 92 px
        // each way from the centre.
        const auto h = std::min (owner.backgroundPeaks[i], 1.0f) * area.getHeight() * 0.46f;
        if (h > 0.1f)
        {
            const auto x = left + (float) i * width / (float) (peakColumns - 1);
            g.drawLine (x, centre - h, x, centre + h, 1.5f);
        }
    }

    const auto bypassed = owner.curves->bypass;
    const auto accentColour = juce::Colour (accent);
    const auto path = curvePath (curve, plot);
    // front and back need at least one point. The fill closes a copy of the path, so the stroke
    // below doesn't trace its sides and floor.
    if (! curve.points.empty())
    {
        auto fill = path;
        fill.lineTo (plot.toScreenX (curve.points.back().x), bottom);
        fill.lineTo (plot.toScreenX (curve.points.front().x), bottom);
        fill.closeSubPath();
        g.setColour (accentColour.withAlpha (bypassed ? 0.03f : 0.1f));
        g.fillPath (fill);
    }
    g.setColour (accentColour.withAlpha (bypassed ? 0.44f : 1.0f));
    g.strokePath (path, juce::PathStrokeType (2.0f));

    for (size_t i = 0; i < curve.points.size(); ++i)
    {
        // Both dot sizes are smaller than the 10 px hitRadius, so a press just beside a dot still
        // grabs it.
        const auto marked = (int) i == selectedPoint || (int) i == hoveredPoint;
        const auto radius = marked ? 5.0f : 3.8f;
        const auto centrePoint = plot.toScreen (curve.points[i].x, curve.points[i].y);
        const auto dot = juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centrePoint);

        g.setColour (accentColour.withAlpha (bypassed ? 0.5f : 1.0f));
        g.fillEllipse (dot);
        if (marked)
        {
            g.setColour (juce::Colour (text));
            g.drawEllipse (dot, 1.0f);
        }
    }

    const auto playheadAt = owner.playhead;
    // A position outside 0..1 hides the playhead. The line starts 7 px down, at the tip of the
    // triangle.
    if (playheadAt >= 0.0 && playheadAt <= 1.0)
    {
        const auto x = left + (float) playheadAt * width;
        g.setColour (juce::Colour (text).withAlpha (0.84f));
        g.drawLine (x, top + 7.0f, x, bottom, 1.4f);

        juce::Path marker;
        marker.addTriangle (x - 5.0f, top, x + 5.0f, top, x, top + 7.0f);
        g.setColour (accentColour);
        g.fillPath (marker);
    }
}
} // namespace quimber
