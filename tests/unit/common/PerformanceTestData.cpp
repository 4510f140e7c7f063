/*
 * Builds events, arrangements and playback assets in memory from plain numbers and a sample
 * function. Events move into an arrangement, and that arrangement is then shared with an asset,
 * whose pads refer to its event list by index.
 */
#include "tests/unit/common/PerformanceTestData.h"

namespace quimber::test
{
quimber::Event performanceEvent (int64_t id, int start, int length, int source, float left, float right)
{
    quimber::Event e;
    e.id = id;
    e.start = start;
    e.length = length;
    e.source = source;
    e.in = 0;
    e.out = length;
    e.fade = 0;
    e.velocity = 1.0f;
    e.gain = 1.0f;
    // The audio is planar: the first length values are the left channel and the rest the right, so
    // length 4 gives 8 floats with the right channel from index 4.
    e.audio.assign ((size_t) length * 2, left);
    std::fill (e.audio.begin() + length, e.audio.end(), right);
    return e;
}

std::shared_ptr<quimber::Arrangement> performanceArrangement (double rate, int frames, uint32_t seed,
                                                              std::vector<quimber::Event> events)
{
    auto a = std::make_shared<quimber::Arrangement>();
    a->rate = rate;
    a->frames = frames;
    a->seed = seed;
    a->profileId = "test";
    a->events = std::move (events);
    return a;
}

std::shared_ptr<const quimber::MidiPerformance::Asset> performanceAsset (
    double rate, int channels, int frames, const std::function<float (int, int)>& fn,
    std::shared_ptr<const quimber::Arrangement> arrangement)
{
    auto asset = std::make_shared<quimber::MidiPerformance::Asset>();
    asset->sampleRate = rate;
    asset->buffer.setSize (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            asset->buffer.setSample (c, i, fn (c, i));
    // Pads hold positions in the event list, not event ids. This has to run before the move below,
    // which leaves arrangement empty.
    if (arrangement != nullptr)
        for (int i = 0; i < (int) arrangement->events.size(); ++i)
            asset->padEvents.push_back (i);
    asset->arrangement = std::move (arrangement);
    return asset;
}
} // namespace quimber::test
