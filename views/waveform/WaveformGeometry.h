#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

// View arithmetic of a waveform view: the visible part of the whole as fractions, the mapping
// between sample positions and pixels, zooming, and the fixed areas of a source view.
namespace waveform
{
constexpr double zoomStep = 1.5;
constexpr double maxTakeZoom = 256.0;
constexpr int overviewLeft = 59;
constexpr int overviewTop = 1;
constexpr int overviewHeight = 23;
constexpr int overviewMargin = 114;   // the label cell on the left, the zoom buttons on the right
constexpr int detailTopInset = 29;
constexpr int detailBottomInset = 28;
constexpr int infoStripHeight = 24;

// The visible part of the whole, as fractions 0..1.
struct ViewWindow
{
    double start = 0.0;
    double end = 1.0;

    double width() const noexcept { return end - start; }
};

// viewStart = (1 - 1/zoom) scroll; viewEnd = max (min (viewStart + 1/zoom, 1), viewStart).
ViewWindow viewWindow (double zoom, double scroll) noexcept;

// x of a fraction of the whole: (f - viewStart) zoom width.
double fractionToX (double fraction, ViewWindow view, double zoom, int width) noexcept;

// x of a sample position, the whole being duration x rate samples; 0 without a duration or rate.
double sampleToX (std::int64_t sample, double durationSeconds, double sampleRate, ViewWindow view,
                  double zoom, int width) noexcept;

// Sample under x, rounded and clamped to 0..totalSamples - 1; 0 without a duration or rate.
std::int64_t xToSample (double x, double durationSeconds, double sampleRate, std::int64_t totalSamples,
                        ViewWindow view, double zoom, int width) noexcept;

// Zoom and scroll that show [start, start + width) of a source of totalSamples samples; the
// visible width is at least one sample and at most the whole.
struct ZoomScroll
{
    double zoom = 1.0;
    double scroll = 0.0;
};
ZoomScroll sourceViewFor (double start, double width, std::int64_t totalSamples) noexcept;

// Source view: the window after one zoom step in or out around anchor a (0..1 of the width).
struct WindowRequest
{
    double start = 0.0;
    double width = 1.0;
};
WindowRequest zoomedSourceWindow (ViewWindow view, bool zoomIn, double anchor, std::int64_t totalSamples) noexcept;

// Take view: scroll that keeps the point at fraction g of the width in place when the zoom
// changes from oldZoom to newZoom over a duration of D seconds.
double takeScrollKeepingPoint (double durationSeconds, double oldZoom, double newZoom, double oldScroll,
                               double g) noexcept;

// Overview strip width of a view: width - 114, none below 115.
int overviewColumnsFor (int width) noexcept;

juce::Rectangle<int> overviewStrip (int width) noexcept;
juce::Rectangle<int> overviewLabelCell() noexcept;
juce::Rectangle<int> detailArea (int width, int height) noexcept;
juce::Rectangle<int> infoStrip (int width, int height) noexcept;
} // namespace waveform
