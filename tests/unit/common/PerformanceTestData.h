#pragma once

#include "engine/records/Arrangement.h"
#include "processor/MidiPerformance.h"

#include <functional>
#include <memory>
#include <vector>

namespace quimber::test
{
// A valid event whose audio holds left on the left channel and right on the right channel.
quimber::Event performanceEvent (int64_t id, int start, int length, int source, float left, float right);

// A valid arrangement (when its events fit) at rate with the given frames, seed and events.
std::shared_ptr<quimber::Arrangement> performanceArrangement (double rate, int frames, uint32_t seed,
                                                              std::vector<quimber::Event> events);

// An asset built in memory: a loop whose sample i of channel c is fn (c, i), at rate, optionally with
// an arrangement at the same rate whose events are all pads in event order (slices read its audio).
std::shared_ptr<const quimber::MidiPerformance::Asset> performanceAsset (
    double rate, int channels, int frames, const std::function<float (int, int)>& fn,
    std::shared_ptr<const quimber::Arrangement> arrangement = nullptr);
} // namespace quimber::test
