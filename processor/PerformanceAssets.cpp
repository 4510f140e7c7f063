// Building and converting the performance engine's assets (MidiPerformance::Asset, AssetSet).

#include "processor/MidiPerformance.h"

#include "engine/audio/SampleRateConverter.h"
#include "engine/audio/StoredWavReader.h"
#include "engine/records/Arrangement.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace quimber
{
namespace
{
// Peak threshold for a pad event: 1e-9 is about -180 dB relative to full scale, so only an event
// that is practically digital silence falls below it.
constexpr float audibleLevel = 1e-9f;

using Asset = MidiPerformance::Asset;

bool rateUsable (double r) { return isUsableSampleRate (r); }

// Bytes of one buffer after conversion, or -1 when it cannot be converted.
int64_t convertedBytes (int channels, int64_t frames, double fromRate, double toRate)
{
    // A negative length from resampledLength marks a refused conversion and is passed on as -1.
    // For two channels and a length of 96000 frames the result is 2 x 96000 x 4 = 768000 bytes.
    const int64_t length = resampledLength (frames, fromRate, toRate);
    if (length < 0 || channels < 1)
        return -1;
    return (int64_t) channels * length * (int64_t) sizeof (float);
}

// Event audio is planar, with the whole left channel followed by the whole right, so the frame
// count is half the sample count.
int eventFrames (const Event& e) { return (int) (e.audio.size() / 2); }

// Sizes every per-event conversion before anything is allocated: each converted buffer and its
// staging copy within the per-buffer budget, and all of them together within it too.
bool eventAudioFits (const Arrangement& arrangement, const std::vector<int>& padEvents, double rate)
{
    // The indices are used unchecked here and in convertEventAudio. buildAsset makes them from the
    // event list itself, and prepareAsset checks their range before calling.
    int64_t total = 0;
    for (int idx : padEvents)
    {
        const int frames = eventFrames (arrangement.events[(size_t) idx]);
        // The staging copy is at the arrangement's rate, so when converting down it is the larger
        // of the two: going from 96000 to 48000 it needs about twice the bytes of the result.
        const int64_t staging = 2 * (int64_t) frames * (int64_t) sizeof (float);
        const int64_t bytes = convertedBytes (2, frames, arrangement.rate, rate);
        if (bytes < 0 || bytes > maxAudioBufferBytes || staging > maxAudioBufferBytes)
            return false;
        total += bytes;
        // Testing after each addition keeps the sum below twice the budget, so it cannot overflow
        // however many events there are.
        if (total > maxAudioBufferBytes)
            return false;
    }
    return true;
}

// Converts the two-channel audio of every pad event from the arrangement's rate to rate; other entries
// stay empty. May throw std::bad_alloc; callers catch it.
bool convertEventAudio (const Arrangement& arrangement, const std::vector<int>& padEvents, double rate,
                        std::vector<juce::AudioBuffer<float>>& result)
{
    // Sized by the number of events, not pads, because entries are looked up by event index.
    // Working in a local vector leaves result untouched when a conversion fails or throws.
    std::vector<juce::AudioBuffer<float>> converted (arrangement.events.size());
    for (int idx : padEvents)
    {
        const auto& audio = arrangement.events[(size_t) idx].audio;
        const int frames = (int) (audio.size() / 2);
        juce::AudioBuffer<float> planar (2, frames);
        planar.copyFrom (0, 0, audio.data(), frames);
        planar.copyFrom (1, 0, audio.data() + frames, frames);
        if (! resampleBuffer (planar, arrangement.rate, rate, converted[(size_t) idx]))
            return false;
    }
    result = std::move (converted);
    return true;
}

// Stops at the first sample above the threshold. Empty audio counts as silent, and so does audio
// made only of NaN, since that comparison is false.
bool isAudible (const Event& e)
{
    for (float s : e.audio)
        if (std::abs (s) > audibleLevel)
            return true;
    return false;
}

} // namespace

//==============================================================================
std::shared_ptr<const MidiPerformance::Asset> MidiPerformance::buildAsset (const juce::MemoryBlock& wav,
                                                                          std::shared_ptr<const Arrangement> arrangement,
                                                                          double deviceRate)
{
    try
    {
        StoredWavReader reader (wav);
        if (! reader.hasTakeShape() || ! rateUsable (reader.getSampleRate()))
            return nullptr;

        auto asset = std::make_shared<Asset>();
        asset->sampleRate = reader.getSampleRate();
        if (! reader.readAll (asset->buffer, true))
            return nullptr;

        // A missing or invalid arrangement does not fail the build: the asset then keeps its
        // buffer but has no pads and a null arrangement.
        if (arrangement != nullptr && arrangement->isValid())
        {
            const auto& events = arrangement->events;
            std::vector<int> pads;
            pads.reserve (events.size());
            for (size_t i = 0; i < events.size(); ++i)
                if (isAudible (events[i]))
                    pads.push_back ((int) i);

            // eventAudio stays empty when the rates agree to within 0.01 Hz, which means that the
            // arrangement's own event audio already fits this asset. The size check must come
            // first, as the conversion allocates.
            if (std::abs (asset->sampleRate - arrangement->rate) > 0.01)
            {
                if (! eventAudioFits (*arrangement, pads, asset->sampleRate)
                    || ! convertEventAudio (*arrangement, pads, asset->sampleRate, asset->eventAudio))
                    return nullptr;
            }

            // Pads follow time, with the id settling ties: (start 0, id 7), (start 480, id 1),
            // (start 0, id 3) become ids 3, 7, 1. Sorting after the conversion is harmless because
            // eventAudio is indexed by event, not by pad.
            std::stable_sort (pads.begin(), pads.end(), [&events] (int a, int b)
            {
                const auto& x = events[(size_t) a];
                const auto& y = events[(size_t) b];
                return x.start != y.start ? x.start < y.start : x.id < y.id;
            });
            asset->padEvents = std::move (pads);
            asset->arrangement = std::move (arrangement);
        }

        // With an unusable device rate the asset is returned at the WAV's own rate; otherwise a
        // failed conversion makes the whole build return null.
        if (rateUsable (deviceRate))
            return prepareAsset (asset, deviceRate);
        return asset;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

std::shared_ptr<const MidiPerformance::Asset> MidiPerformance::prepareAsset (std::shared_ptr<const Asset> asset, double rate)
{
    if (asset == nullptr || ! rateUsable (rate))
        return nullptr;
    if (std::abs (asset->sampleRate - rate) < 0.01)
        return asset;

    // Starting from the source keeps resampling losses from adding up: a 44100 asset converted to
    // 48000 and then asked for at 96000 is resampled from 44100 again. Asking for 44100 returns
    // the source itself.
    std::shared_ptr<const Asset> base = asset->source != nullptr ? asset->source : asset;
    if (std::abs (base->sampleRate - rate) < 0.01)
        return base;

    // Size everything first: a refusal allocates nothing.
    const int64_t bufferBytes = convertedBytes (base->buffer.getNumChannels(), base->buffer.getNumSamples(),
                                                base->sampleRate, rate);
    if (bufferBytes < 0 || bufferBytes > maxAudioBufferBytes)
        return nullptr;

    const Arrangement* arrangement = base->arrangement.get();
    // Events are compared with the arrangement's rate, not the buffer's. With a 44100 WAV, a 48000
    // arrangement and a target of 48000, the buffer is converted but the events are not.
    const bool convertEvents = arrangement != nullptr && std::abs (rate - arrangement->rate) > 0.01;
    if (convertEvents)
    {
        for (int idx : base->padEvents)
            if (idx < 0 || (size_t) idx >= arrangement->events.size())
                return nullptr;
        if (! eventAudioFits (*arrangement, base->padEvents, rate))
            return nullptr;
    }

    try
    {
        auto result = std::make_shared<Asset>();
        if (! resampleBuffer (base->buffer, base->sampleRate, rate, result->buffer))
            return nullptr;
        result->sampleRate = rate;
        result->arrangement = base->arrangement;
        result->padEvents = base->padEvents;
        // Base has no source of its own, so the chain is at most one link deep. The link also
        // keeps the unconverted audio in memory as long as this asset lives.
        result->source = base;
        if (convertEvents && ! convertEventAudio (*arrangement, base->padEvents, rate, result->eventAudio))
            return nullptr;
        return result;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

//==============================================================================
void MidiPerformance::AssetSet::rebuildSliceGroups (const std::set<int64_t>& selectedIds)
{
    // Cleared before the early return, so a set without a current take or arrangement ends up with
    // empty groups and its seed unchanged.
    for (auto& g : groups)
        g.clear();

    const auto& asset = assets[0];
    if (asset == nullptr || asset->arrangement == nullptr)
        return;

    const auto& events = asset->arrangement->events;
    try
    {
        for (int idx : asset->padEvents)
        {
            if (idx < 0 || (size_t) idx >= events.size())
                continue;
            const auto& e = events[(size_t) idx];
            // Groups hold event indices in padEvents order and may overlap: a selected event with
            // source 1 lands in groups 0, 2 and 3, while one with another source value misses
            // groups 1 and 2.
            groups[0].push_back (idx);
            if (e.source == 0)
                groups[1].push_back (idx);
            else if (e.source == 1)
                groups[2].push_back (idx);
            if (selectedIds.count (e.id) > 0)
                groups[3].push_back (idx);
        }
    }
    catch (const std::bad_alloc&)
    {
        // All or nothing: running out of memory leaves four empty groups rather than partly filled
        // ones, and the old seed stays.
        for (auto& g : groups)
            g.clear();
        return;
    }
    // A zero seed is replaced by 1, which is also the field's default.
    seed = asset->arrangement->seed == 0 ? 1u : asset->arrangement->seed;
}
} // namespace quimber
