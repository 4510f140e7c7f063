#pragma once

#include <cstdint>
#include <set>
#include <vector>

// Snapping of sample positions in a source view, to a beat grid or to the slice markers.
namespace waveform
{
enum SnapMode
{
    snapOff = 1,
    snapTransient = 2,
    snapGridQuarter = 3,
    snapGridEighth = 4,
    snapGridSixteenth = 5
};

// What a position snaps to: the snap box's id, the grid tempo, the marker rate and the markers.
struct SnapTargets
{
    int mode = snapOff;
    double bpm = 120.0;
    double sampleRate = 44100.0;
    const std::vector<std::int64_t>* markers = nullptr;     // ascending
    const std::set<std::int64_t>* boundaries = nullptr;     // never snapped to
};

struct SnapRequest
{
    std::int64_t position = 0;
    double tolerance = 0.0;                 // in samples
    std::int64_t min = 0;
    std::int64_t max = 0;
    bool bypass = false;
    std::int64_t exclude = -1;              // a marker position that is not a target
    bool avoidMarkers = false;              // a moving marker: no target may be another marker's position
};

// Grid step in samples for a grid mode, or 0 when the mode is no grid or the tempo lies outside 40..300.
double gridStepSamples (int mode, double bpm, double sampleRate) noexcept;

// The position clamped to min..max and pulled to the nearest grid line or marker within the
// tolerance (grid: at most the tolerance away; markers: strictly nearer than it, the lower on a tie).
std::int64_t snapPosition (const SnapTargets& targets, const SnapRequest& request);

// Snap tolerance: 7 pixels of the detail view in samples.
double snapToleranceSamples (std::int64_t totalSamples, int width, double zoom) noexcept;

// True when position is a marker other than the one at exclude.
bool isOccupiedByOtherMarker (const std::vector<std::int64_t>& markers, std::int64_t position, std::int64_t exclude);
} // namespace waveform
