#pragma once

#include "processor/MidiPerformance.h"
#include "tests/unit/common/PerformanceTestData.h"

#include <algorithm>
#include <set>
#include <vector>

namespace quimber::test
{
constexpr double mapRate = 48000.0;
constexpr int mapSliceLength = 480;
constexpr int64_t mapFirstId = 500;

// A performance engine whose pad queue the test can read, as the audio thread would.
struct ObservedEngine : quimber::MidiPerformance
{
    using MidiPerformance::padQueue;
    using MidiPerformance::padQueueEvents;

    // Takes every queued pad event, oldest first.
    std::vector<quimber::PadEvent> drainPadQueue()
    {
        std::vector<quimber::PadEvent> events;
        int start1, size1, start2, size2;
        padQueue.prepareToRead (padQueue.getNumReady(), start1, size1, start2, size2);
        for (int i = 0; i < size1; ++i)
            events.push_back (padQueueEvents[(size_t) (start1 + i)]);
        for (int i = 0; i < size2; ++i)
            events.push_back (padQueueEvents[(size_t) (start2 + i)]);
        padQueue.finishedRead (size1 + size2);
        return events;
    }
};

// Slot 0: a constant loop (0.1 left, 0.05 right) with eventCount slices; slice i plays a constant
// 0.001 (i + 1) and comes from Source A for even i, B for odd i. Variation slots 1..variations hold
// constant loops at 0.1 (slot + 1). The selected group holds the events whose ids are in selected.
inline quimber::MidiPerformance::AssetSet mapAssetSet (int eventCount, int variations = 4,
                                                       const std::set<int64_t>& selected = {})
{
    std::vector<quimber::Event> events;
    for (int i = 0; i < eventCount; ++i)
    {
        const float level = 0.001f * (float) (i + 1);
        events.push_back (performanceEvent (mapFirstId + i, i * mapSliceLength, mapSliceLength, i % 2, level, level));
    }
    const int frames = std::max (48000, eventCount * mapSliceLength);
    auto arrangement = performanceArrangement (mapRate, frames, 7, std::move (events));

    quimber::MidiPerformance::AssetSet set;
    set.assets[0] = performanceAsset (mapRate, 2, frames, [] (int c, int) { return c == 0 ? 0.1f : 0.05f; }, arrangement);
    for (int s = 1; s <= variations; ++s)
        set.assets[(size_t) s] = performanceAsset (mapRate, 2, 24000, [s] (int, int) { return 0.1f * (float) (s + 1); });
    set.rebuildSliceGroups (selected);
    return set;
}
} // namespace quimber::test
