#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

// What lies under the mouse in a waveform view: the zone of a source view, the marker near a
// column, the take event under a column.
namespace waveform
{
enum Zone
{
    zoneNone = 0,
    zoneInEdge = 1,
    zoneOutEdge = 2,
    zoneInsideRange = 3,
    zoneNewRange = 4,
    zoneOverview = 5
};

struct ZoneQuery
{
    float x = 0.0f, y = 0.0f;
    int width = 0, height = 0;
    bool ctrl = false;
    double inX = 0.0, outX = 0.0;     // x of the range's start and end
    bool wholeRange = false;          // the range covers the whole source
};

// The source-view zone at (x, y): overview strip, IN or OUT edge (or its label box), inside the
// range, elsewhere in the detail area (a new range), or none.
int hitTestZone (const ZoneQuery& query) noexcept;

// The overview strip's hit band along x: 58 < x < width - 55 (59 below a width of 115).
bool isInOverviewBand (float x, float y, int width) noexcept;

// Index of the marker (not a boundary start) whose x is nearest to x among those strictly closer
// than maxDistance pixels, or -1.
int findNearestMarker (const std::vector<std::int64_t>& markers, const std::set<std::int64_t>& boundaries,
                       const std::function<double (std::int64_t)>& markerX, double x, double maxDistance);

struct EventSpan
{
    std::int64_t id = 0;
    double startX = 0.0, endX = 0.0;   // x of the event's start and end, no minimum width
};

// Id of the event under x: within 2 pixels of its span, nearest centre first, inside before
// outside, the first on a tie; 0 for none.
std::int64_t findEventAt (const std::vector<EventSpan>& events, double x) noexcept;
} // namespace waveform
