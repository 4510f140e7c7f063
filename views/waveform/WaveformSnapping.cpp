/*
 * Pulls a sample position onto a beat grid line or a slice marker. The position is first clamped
 * to the allowed range, then the mode selects the grid or the marker path, and a target that fails
 * a check leaves the clamped position as the result. Marker lookups are binary searches, so the
 * marker list must be in ascending order.
 */
#include "views/waveform/WaveformSnapping.h"

#include <algorithm>
#include <cmath>

namespace waveform
{
double gridStepSamples (int mode, double bpm, double sampleRate) noexcept
{
    if (mode < snapGridQuarter || mode > snapGridSixteenth || ! std::isfinite (bpm) || bpm < 40.0 || bpm > 300.0
        || ! std::isfinite (sampleRate))
        return 0.0;

    // Each finer mode halves the step: at 120 bpm and 44100 Hz a quarter is 22050 samples and a
    // sixteenth 5512.5.
    return sampleRate * 60.0 / bpm / (double) (1 << (mode - snapGridQuarter));
}

bool isOccupiedByOtherMarker (const std::vector<std::int64_t>& markers, std::int64_t position, std::int64_t exclude)
{
    return position != exclude && std::binary_search (markers.begin(), markers.end(), position);
}

std::int64_t snapPosition (const SnapTargets& targets, const SnapRequest& request)
{
    const auto r = std::max (request.min, std::min (request.position, request.max));

    // A position on a limit stays there, so nearby targets can't pull it back inside.
    if (request.bypass || r == request.min || r == request.max)
        return r;

    if (targets.mode >= snapGridQuarter && targets.mode <= snapGridSixteenth)
    {
        const double grid = gridStepSamples (targets.mode, targets.bpm, targets.sampleRate);
        if (! (grid > 0.0))
            return r;

        const auto g = (std::int64_t) std::llround (std::round ((double) r / grid) * grid);
        if (g < request.min || g > request.max || std::abs ((double) (r - g)) > request.tolerance)
            return r;
        if (request.avoidMarkers && targets.markers != nullptr && isOccupiedByOtherMarker (*targets.markers, g, request.exclude))
            return r;
        return g;
    }

    // With avoidMarkers set, this mode has no permitted target left, as its targets are all
    // markers.
    if (targets.mode != snapTransient || targets.markers == nullptr || request.avoidMarkers)
        return r;

    const auto& markers = *targets.markers;
    // Rounding up starts the search low enough; the strict test below drops the excess. For r 100
    // and tolerance 2.5 it starts at 97, whose distance 3 is refused.
    const auto low = r - (std::int64_t) std::ceil (request.tolerance);
    auto best = r;
    double bestDistance = request.tolerance;

    for (auto it = std::lower_bound (markers.begin(), markers.end(), low);
         it != markers.end() && (double) *it <= (double) r + request.tolerance; ++it)
    {
        const auto m = *it;
        if (m == request.exclude || m < request.min || m > request.max
            || (targets.boundaries != nullptr && targets.boundaries->count (m) != 0))
            continue;

        const double distance = std::abs ((double) (m - r));
        if (distance < bestDistance)   // ascending, so the lower position keeps a tie
        {
            best = m;
            bestDistance = distance;
        }
    }

    return best;
}

double snapToleranceSamples (std::int64_t totalSamples, int width, double zoom) noexcept
{
    // 441000 samples over 1000 pixels at zoom 2 are 220.5 per pixel, so the tolerance is 1543.5.
    return 7.0 * (double) totalSamples / ((double) std::max (width, 1) * zoom);
}
} // namespace waveform
