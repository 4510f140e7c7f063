/*
 * Resolves a mouse position to the zone, marker or event beneath it. The zone test runs through
 * its cases in a fixed order and the first match wins, so reordering them changes what can be
 * grabbed where they overlap. The marker and event searches are linear scans that replace the best
 * candidate only on a strictly better one, which leaves ties to the earlier entry.
 */
#include "views/waveform/WaveformHitTesting.h"

#include "views/waveform/WaveformGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace waveform
{
namespace
{
constexpr float labelBoxWidth = 27.0f;
constexpr float labelBoxHeight = 16.0f;
constexpr double narrowRange = 56.0;
constexpr double edgeGrab = 8.0;

bool inLabelBox (float x, float y, double boxX)
{
    return juce::Rectangle<float> ((float) boxX, (float) detailTopInset, labelBoxWidth, labelBoxHeight).contains (x, y);
}
} // namespace

bool isInOverviewBand (float x, float y, int width) noexcept
{
    // At width 115 the band is 58 < x < 60, around the strip's single column at 59.
    const float right = width < overviewMargin + 1 ? 59.0f : (float) width - 55.0f;
    return x > 58.0f && x < right && y >= 1.0f && y < 24.0f;
}

int hitTestZone (const ZoneQuery& q) noexcept
{
    if (isInOverviewBand (q.x, q.y, q.width))
        return zoneOverview;

    if (! detailArea (q.width, q.height).toFloat().contains (q.x, q.y))
        return zoneNone;

    // Tested before the edges, so ctrl starts a new range even on top of a handle.
    if (q.ctrl)
        return zoneNewRange;

    // An IN edge left of the view, or an OUT edge right of it, gets a distance beyond edgeGrab and
    // can't be picked up from the border.
    const double dIn = q.inX >= -0.5 ? std::abs ((double) q.x - q.inX) : 100.0;
    const double dOut = q.outX <= q.width + 0.5 ? std::abs ((double) q.x - q.outX) : 100.0;
    // When both edges are equally near, as when they coincide, IN wins.
    if (std::min (dIn, dOut) <= edgeGrab)
        return dIn <= dOut ? zoneInEdge : zoneOutEdge;

    // The two 27 pixel boxes sit inside a range of 56 pixels or more; in a narrower one they move
    // outside it. With inX 100 the IN box starts at 100 or at 73.
    const bool narrow = q.outX - q.inX < narrowRange;
    // std::clamp needs its upper limit not below the lower one, which a view narrower than a box
    // would break.
    const double maxBoxX = std::max (q.width - (double) labelBoxWidth, 0.0);

    if (q.inX >= -0.5 && q.inX <= q.width
        && inLabelBox (q.x, q.y, std::clamp (q.inX - (narrow ? labelBoxWidth : 0.0), 0.0, maxBoxX)))
        return zoneInEdge;

    if (q.outX >= 0.0 && q.outX <= q.width + 0.5
        && inLabelBox (q.x, q.y, std::clamp (q.outX - (narrow ? 0.0 : labelBoxWidth), 0.0, maxBoxX)))
        return zoneOutEdge;

    if (q.x > q.inX && q.x < q.outX)
        return q.wholeRange ? zoneNewRange : zoneInsideRange;

    return zoneNewRange;
}

int findNearestMarker (const std::vector<std::int64_t>& markers, const std::set<std::int64_t>& boundaries,
                       const std::function<double (std::int64_t)>& markerX, double x, double maxDistance)
{
    int best = -1;
    double bestDistance = maxDistance;

    for (size_t i = 0; i < markers.size(); ++i)
    {
        if (boundaries.count (markers[i]) != 0)
            continue;

        // Starting bestDistance at maxDistance lets one comparison enforce both the limit and the
        // nearest choice.
        const double distance = std::abs (markerX (markers[i]) - x);
        if (distance < bestDistance)
        {
            best = (int) i;
            bestDistance = distance;
        }
    }

    return best;
}

std::int64_t findEventAt (const std::vector<EventSpan>& events, double x) noexcept
{
    std::int64_t best = 0;
    double bestScore = std::numeric_limits<double>::infinity();

    for (const auto& e : events)
    {
        if (x < e.startX - 2.0 || x > e.endX + 2.0)
            continue;

        // The penalty ranks hits in the 2 pixel margin behind real ones. At x = 100, a span 0..100
        // scores 50 and a span 101..103 scores 100002, though its centre is nearer.
        const double score = std::abs (x - (e.startX + e.endX) * 0.5) + (e.startX <= x && x <= e.endX ? 0.0 : 100000.0);
        if (score < bestScore)
        {
            best = e.id;
            bestScore = score;
        }
    }

    return best;
}
} // namespace waveform
