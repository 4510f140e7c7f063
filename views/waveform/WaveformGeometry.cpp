/*
 * Converts between fractions of the whole, sample positions and pixels, and lays out the fixed
 * areas of a view. A window computed from zoom and scroll feeds both mapping directions, so the
 * zoom passed along must be the one that window was built from. Zoom steps work on windows: the
 * proposed start may lie outside the source until it is turned back into a zoom and a clamped
 * scroll. No state is kept between calls.
 */
#include "views/waveform/WaveformGeometry.h"

#include <algorithm>
#include <cmath>

namespace waveform
{
ViewWindow viewWindow (double zoom, double scroll) noexcept
{
    // Scroll is a fraction of the hidden part, not of the whole: zoom 4 and scroll 0.5 give 0.75 *
    // 0.5 = 0.375 to 0.625.
    const double start = (1.0 - 1.0 / zoom) * scroll;
    return { start, std::max (std::min (start + 1.0 / zoom, 1.0), start) };
}

double fractionToX (double fraction, ViewWindow view, double zoom, int width) noexcept
{
    return (fraction - view.start) * zoom * (double) width;
}

double sampleToX (std::int64_t sample, double durationSeconds, double sampleRate, ViewWindow view,
                  double zoom, int width) noexcept
{
    // The negated comparisons also catch NaN, which a plain <= 0 test would let through to the
    // division.
    if (! (durationSeconds > 0.0) || ! (sampleRate > 0.0))
        return 0.0;
    return fractionToX ((double) sample / (durationSeconds * sampleRate), view, zoom, width);
}

std::int64_t xToSample (double x, double durationSeconds, double sampleRate, std::int64_t totalSamples,
                        ViewWindow view, double zoom, int width) noexcept
{
    if (! (durationSeconds > 0.0) || ! (sampleRate > 0.0) || totalSamples < 1)
        return 0;

    const double sample = durationSeconds * (x / ((double) std::max (width, 1) * zoom) + view.start) * sampleRate;
    // Both limits are tested on the double, because llround has no defined result for NaN or
    // values beyond 64 bits.
    if (! (sample > 0.0))
        return 0;
    if (sample >= (double) (totalSamples - 1))
        return totalSamples - 1;
    return std::clamp<std::int64_t> (std::llround (sample), 0, totalSamples - 1);
}

ZoomScroll sourceViewFor (double start, double width, std::int64_t totalSamples) noexcept
{
    const double minimum = 1.0 / (double) std::max<std::int64_t> (totalSamples, 1);
    width = width < minimum ? minimum : std::min (width, 1.0);

    ZoomScroll result;
    result.zoom = 1.0 / width;
    // Inverts start = (1 - width) * scroll: start 0.375 and width 0.25 give 0.5. At full width
    // there is nothing to scroll and the divisor would be zero.
    result.scroll = width < 1.0 ? std::clamp (start / (1.0 - width), 0.0, 1.0) : 0.0;
    return result;
}

WindowRequest zoomedSourceWindow (ViewWindow view, bool zoomIn, double anchor, std::int64_t totalSamples) noexcept
{
    const double visible = view.width();
    const double width = zoomIn ? std::max (visible / zoomStep, 1.0 / (double) std::max<std::int64_t> (totalSamples, 1))
                                : std::min (visible * zoomStep, 1.0);
    // Keeps the point under the anchor fixed. Zooming out from 0..0.5 around 0.5 gives width 0.75
    // and start -0.125, which sourceViewFor clamps to scroll 0.
    return { view.start + (visible - width) * anchor, width };
}

double takeScrollKeepingPoint (double durationSeconds, double oldZoom, double newZoom, double oldScroll,
                               double g) noexcept
{
    const double visibleNew = durationSeconds / newZoom;
    const double visibleOld = durationSeconds / oldZoom;
    const double scrollable = durationSeconds - visibleNew;

    if (! (scrollable > 0.0))
        return 0.0;

    // The first two terms are the time under g in the old view; taking off visibleNew * g leaves
    // the new left edge. For 100 s, zoom 1 to 2 and g 0.5, that is (0 + 50 - 25) / 50 = 0.5.
    const double scroll = (std::max (durationSeconds - visibleOld, 0.0) * oldScroll + visibleOld * g - visibleNew * g)
                          / std::max (scrollable, 0.0);
    return std::clamp (scroll, 0.0, 1.0);
}

int overviewColumnsFor (int width) noexcept
{
    return width < overviewMargin + 1 ? 0 : width - overviewMargin;
}

juce::Rectangle<int> overviewStrip (int width) noexcept
{
    // Has the same width as overviewColumnsFor, so one column falls on each pixel.
    return { overviewLeft, overviewTop, std::max (width - overviewMargin, 0), overviewHeight };
}

juce::Rectangle<int> overviewLabelCell() noexcept
{
    return { 0, overviewTop, 57, overviewHeight };
}

juce::Rectangle<int> detailArea (int width, int height) noexcept
{
    return { 0, detailTopInset, std::max (width, 0), std::max (height - detailTopInset - detailBottomInset, 0) };
}

juce::Rectangle<int> infoStrip (int width, int height) noexcept
{
    // A view lower than the strip shrinks it, so its top never goes above 0.
    const int h = std::min (infoStripHeight, std::max (height, 0));
    return { 0, std::max (height, 0) - h, std::max (width, 0), h };
}
} // namespace waveform
