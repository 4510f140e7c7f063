/*
 * Plays takes and their slices from MIDI and pad events through a fixed pool of voices, mixing
 * them into an audio block. A set of assets enters through install, which leaves a copy in
 * pendingSet; process picks it up at the start of a block, adopt moves sounding voices onto it,
 * and the old set goes back through a queue to be freed outside process. Within a block, pad
 * events come first, then audio is rendered up to each MIDI message before that message is
 * handled, so notes start on their own sample. Voices hold raw pointers into the current set, so a
 * set may be handed back only when no voice still reads from it. Starts, stops and swaps are
 * smoothed by short linear fades that share one length, set by prepare.
 */
#include "processor/MidiPerformance.h"

#include "processor/FifoSlots.h"

#include "engine/records/Arrangement.h"

#include <algorithm>
#include <cmath>

namespace quimber
{
namespace
{
float cleanSample (float v) noexcept
{
    // The finite test has to come first: comparisons with NaN are false, so jlimit would let NaN
    // through, and an infinity would become a full-scale sample instead of silence.
    if (! std::isfinite (v))
        return 0.0f;
    return juce::jlimit (-1.0f, 1.0f, v);
}

bool validEvent (const MidiPerformance::Asset* asset, int index) noexcept
{
    // The sign is tested before the cast, since a negative index would turn into a huge size_t.
    return asset != nullptr && asset->arrangement != nullptr && index >= 0
           && (size_t) index < asset->arrangement->events.size();
}

uint32_t xorshift32 (uint32_t x) noexcept
{
    // Zero maps to zero, so the state must never be 0; adopt replaces a zero seed with 1. From 1
    // the steps give 8193, 8193 and then 270369.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}
} // namespace

MidiPerformance::MidiPerformance() = default;

MidiPerformance::~MidiPerformance()
{
    // A set is owned by pendingSet, by the return queue or by currentSet, and each of the three is
    // emptied here. process must no longer be running.
    delete pendingSet.exchange (nullptr);
    freeReturnedSets();
    delete currentSet;
}

//==============================================================================
bool PerformanceControls::pushPadEvent (const PadEvent& event) noexcept
{
    if (quimber::pushToFifo (padQueue, padQueueEvents, event))
        return true;
    // The lost event may be a note-off, which would leave a voice sounding. So the next process
    // call throws away what is still queued, and the voices are reset.
    flushPadQueue = true;
    stopRequested = true;
    return false;
}

void MidiPerformance::prepare (double rate)
{
    // At 44100 Hz the fade is 88 samples and the gain ramp 220. The fade is at least one sample
    // because the envelopes divide by it.
    deviceRate = (std::isfinite (rate) && rate > 0.0) ? rate : 44100.0;
    fadeLength = std::max (1, (int) (deviceRate * 0.002));
    gain.reset ((int) std::floor (deviceRate * 0.005)); // also lands the gain on its target
    resetVoices();
}

//==============================================================================
bool MidiPerformance::install (const AssetSet& set)
{
    // Emptying the return queue first makes room in it; process takes a new set only when it has a
    // free slot for the old one.
    freeReturnedSets();
    AssetSet* copy = nullptr;
    try
    {
        copy = new AssetSet (set);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    // What comes back from the exchange is a set that process has not picked up yet, so no voice
    // can point into it and it can be deleted at once.
    delete pendingSet.exchange (copy);
    return true;
}

void MidiPerformance::freeReturnedSets()
{
    const bool wasBusy = consumerBusy.exchange (true);
    jassert (! wasBusy); // two threads consume the returned-set queue: call only under the processor's lock
    juce::ignoreUnused (wasBusy);

    // Each slot is nulled as its set is deleted, so no stale pointer stays behind in the queue's
    // storage.
    quimber::drainFifo (returnedFifo, returnedSets, [] (AssetSet*& s) { delete std::exchange (s, nullptr); });
    consumerBusy = false;
}

bool MidiPerformance::returnSet (AssetSet* set) noexcept
{
    // Null counts as returned and takes no slot, as when the first set arrives and there is no old
    // one. On false the set was not queued and still belongs to the caller.
    return set == nullptr || quimber::pushToFifo (returnedFifo, returnedSets, set);
}

//==============================================================================
void MidiPerformance::resetVoices() noexcept
{
    // This is a hard stop: the tail is cleared too, so nothing fades out as it does after
    // stopWithDeclick. The random state and the last picks are kept.
    for (auto& v : voices)
        v = Voice {};
    sustainHeld.fill (false);
    tailL = tailR = 0.0f;
    tailRemaining = 0;
    activeVoices = 0;
    position = -1.0;
}

MidiPerformance::VoiceView MidiPerformance::getVoice (int index) const noexcept
{
    VoiceView view;
    if (index < 0 || index >= voiceCount)
        return view;
    const auto& v = voices[(size_t) index];
    view.sounding = v.asset != nullptr;
    view.slot = v.slot;
    view.eventIndex = v.eventIndex;
    view.note = v.note;
    view.channel = v.channel;
    view.eventId = v.eventId;
    view.position = v.position;
    view.releasing = v.releaseRemaining >= 0;
    view.sustained = v.sustained;
    view.crossfading = v.crossfadeRemaining > 0;
    return view;
}

//==============================================================================
MidiPerformance::Source MidiPerformance::sourceFor (const Asset* asset, int eventIndex) const noexcept
{
    // A negative index means the whole take, looped. Otherwise the slice comes from the asset's
    // own event buffers or, if it has none, from the arrangement. When there is nothing to read
    // the default Source is returned, and callers check its length.
    Source s;
    if (asset == nullptr)
        return s;

    if (eventIndex < 0)
    {
        const auto& b = asset->buffer;
        if (b.getNumChannels() < 1)
            return s;
        s.left = b.getReadPointer (0);
        // With one channel the index becomes 0, so both sides read the same data.
        s.right = b.getReadPointer (std::min (1, b.getNumChannels() - 1));
        s.length = b.getNumSamples();
        s.rate = asset->sampleRate;
        s.loop = true;
        return s;
    }

    if (! asset->eventAudio.empty())
    {
        // Once an asset has event buffers they alone count: an index past their end gives no
        // source instead of falling back to the arrangement.
        if ((size_t) eventIndex >= asset->eventAudio.size())
            return s;
        const auto& b = asset->eventAudio[(size_t) eventIndex];
        if (b.getNumChannels() < 1)
            return s;
        s.left = b.getReadPointer (0);
        s.right = b.getReadPointer (std::min (1, b.getNumChannels() - 1));
        s.length = b.getNumSamples();
        s.rate = asset->sampleRate;
        return s;
    }

    if (! validEvent (asset, eventIndex))
        return s;
    const auto& audio = asset->arrangement->events[(size_t) eventIndex].audio;
    // The event's samples are stored as all of the left channel, then all of the right: 2000
    // floats give n = 1000, with the right side starting at 1000. They run at the arrangement's
    // rate, not the asset's.
    const int n = (int) (audio.size() / 2);
    s.left = audio.data();
    s.right = audio.data() + n;
    s.length = n;
    s.rate = asset->arrangement->rate;
    return s;
}

void MidiPerformance::readAt (const Source& s, double pos, float& l, float& r) noexcept
{
    // Linear interpolation; the length must be above 0. With 100 samples and pos 99.25, a loop
    // blends 0.75 of sample 99 with 0.25 of sample 0, while a slice just holds sample 99.
    const int n = s.length;
    const int i = juce::jlimit (0, n - 1, (int) pos);
    int j = i + 1;
    if (j >= n)
        j = s.loop ? 0 : n - 1;
    const float frac = juce::jlimit (0.0f, 1.0f, (float) (pos - (double) i));
    l = s.left[i] + (s.left[j] - s.left[i]) * frac;
    r = s.right[i] + (s.right[j] - s.right[i]) * frac;
}

float MidiPerformance::envelopeOf (const Voice& v) const noexcept
{
    const float f = (float) fadeLength;
    // render raises attackCount before using it, so the + 1 here gives the gain the next sample
    // would get, without changing the voice.
    float e = (float) std::min (v.attackCount + 1, fadeLength) / f;
    if (v.releaseRemaining >= 0)
        e *= (float) v.releaseRemaining / f;
    return e;
}

// The voice's next output before its envelope: the running crossfade plus the sample it reads now.
bool MidiPerformance::preEnvelopeOutput (const Voice& v, const Source& s, float& l, float& r) const noexcept
{
    l = r = 0.0f;
    if (v.asset == nullptr || s.length <= 0)
        return false;
    double pos = v.position;
    // A swap or a step can leave the position at or past the end: a loop wraps round, a slice has
    // no more output.
    if (pos >= (double) s.length)
    {
        if (! s.loop)
            return false;
        pos = std::fmod (pos, (double) s.length);
    }
    readAt (s, pos, l, r);
    l *= v.velocityGain;
    r *= v.velocityGain;
    if (v.crossfadeRemaining > 0)
    {
        const float k = (float) v.crossfadeRemaining / (float) fadeLength;
        l += k * v.crossfadeL;
        r += k * v.crossfadeR;
    }
    return true;
}

void MidiPerformance::stopWithDeclick (Voice& v) noexcept
{
    if (v.asset != nullptr)
    {
        // The voice's next sample, envelope included, becomes the start of a tail that render
        // fades to zero, so the voice can be reused at once without a jump.
        float l = 0.0f, r = 0.0f;
        if (preEnvelopeOutput (v, sourceFor (v), l, r))
        {
            const float e = envelopeOf (v);
            l *= e;
            r *= e;
        }
        // There is only one tail, so what is left of a running one is folded into the new start.
        // With 44 of 88 samples left, tailL 0.4 and a voice at 0.1, the new tail starts at 0.1 +
        // 0.5 * 0.4 = 0.3 and runs the full 88 again.
        const float held = tailRemaining > 0 ? (float) tailRemaining / (float) fadeLength : 0.0f;
        const float newL = l + held * tailL;
        const float newR = r + held * tailR;
        if (std::abs (newL) > 1e-7f || std::abs (newR) > 1e-7f)
        {
            tailL = newL;
            tailR = newR;
            tailRemaining = fadeLength;
        }
        else
        {
            tailL = tailR = 0.0f;
            tailRemaining = 0;
        }
    }
    v = Voice {};
}

void MidiPerformance::startRelease (Voice& v) noexcept
{
    // A release already running is left alone; restarting it would make the fading voice jump back
    // up.
    if (v.releaseRemaining < 0)
        v.releaseRemaining = fadeLength;
}

//==============================================================================
void MidiPerformance::adopt (AssetSet* incoming) noexcept
{
    // After this loop no voice may point at an asset that only the old set holds, because that set
    // is handed back below and then deleted.
    for (auto& v : voices)
    {
        if (v.asset == nullptr)
            continue;
        const Asset* next = incoming->assets[(size_t) v.slot].get();
        // The incoming set holds the same asset, so the voice plays on untouched.
        if (next == v.asset)
            continue;
        if (next == nullptr)
        {
            stopWithDeclick (v);
            continue;
        }

        // A slice is found again by its event id, since its index may differ in the new
        // arrangement. Only events on pads are searched; a slice that is no longer there is
        // stopped. For a whole-take voice the index stays -1.
        int nextIndex = -1;
        if (v.eventIndex >= 0)
        {
            if (next->arrangement != nullptr)
                for (int idx : next->padEvents)
                    if (validEvent (next, idx) && next->arrangement->events[(size_t) idx].id == v.eventId)
                    {
                        nextIndex = idx;
                        break;
                    }
            if (nextIndex < 0)
            {
                stopWithDeclick (v);
                continue;
            }
        }

        const Source oldSource = sourceFor (v);
        const Source newSource = sourceFor (next, nextIndex);
        if (newSource.length <= 0 || oldSource.rate <= 0.0)
        {
            stopWithDeclick (v);
            continue;
        }

        // Keeps the same moment in seconds: position 44100 in a 44100 Hz source becomes 48000 in a
        // 48000 Hz one. The rate test above keeps the division valid.
        double pos = v.position * newSource.rate / oldSource.rate;
        if (! std::isfinite (pos) || pos < 0.0)
            pos = 0.0;
        if (pos >= (double) newSource.length)
        {
            if (! newSource.loop)
            {
                stopWithDeclick (v);
                continue;
            }
            pos = std::fmod (pos, (double) newSource.length);
        }

        // Both outputs are taken before the envelope: rendering applies it once to the crossfade sum.
        float oldL = 0.0f, oldR = 0.0f;
        preEnvelopeOutput (v, oldSource, oldL, oldR);
        float newL = 0.0f, newR = 0.0f;
        readAt (newSource, pos, newL, newR);
        newL *= v.velocityGain;
        newR *= v.velocityGain;

        v.asset = next;
        v.eventIndex = nextIndex;
        v.position = pos;
        // The crossfade stores the old output minus the new. At its full count the weight is 1, so
        // new + (old - new) gives exactly the old value and the swap starts without a step.
        v.crossfadeL = oldL - newL;
        v.crossfadeR = oldR - newR;
        v.crossfadeRemaining = fadeLength;
    }

    // With an unchanged seed the random sequence and the memory of the last picks carry on across
    // the swap instead of starting over.
    if (currentSet == nullptr || incoming->seed != currentSet->seed)
    {
        randomState = incoming->seed == 0 ? 1u : incoming->seed;
        lastPickedEventId.fill (0);
    }

    // This must come after the voices have moved and the seeds were compared: once queued, the old
    // set can be deleted by the consumer at any time.
    returnSet (currentSet); // room was checked before the exchange
    currentSet = incoming;
}

//==============================================================================
void MidiPerformance::process (juce::AudioBuffer<float>& out, const juce::MidiBuffer& midi, bool active, float newGain)
{
    // render adds nothing to the buffer when no voice or tail sounds, so silence has to be written
    // here.
    out.clear();
    triggeredThisBlock = false;
    gain.setTargetValue (std::isfinite (newGain) ? newGain : 0.0f);

    // The free slot is checked before the set is taken, because adopt must be able to hand the old
    // one back. With a full queue the new set stays pending until a later block.
    if (returnedFifo.getFreeSpace() >= 1)
        if (AssetSet* incoming = pendingSet.exchange (nullptr))
            adopt (incoming);

    const int channel = performanceChannel.load();
    const int base = performanceBase.load();
    // After a channel change, note-offs and pedal-ups on the old channel can be filtered out, so
    // sounding voices are released now rather than left hanging.
    if (channel != previousChannel || base != previousBase)
    {
        sustainHeld.fill (false);
        for (auto& v : voices)
            if (v.asset != nullptr)
            {
                v.sustained = false;
                startRelease (v);
            }
        previousChannel = channel;
        previousBase = base;
    }

    // stopRequested is read only in an active block, so a stop asked for while inactive stays
    // pending until then.
    if (! active)
        resetVoices();
    else if (stopRequested.exchange (false))
        resetVoices();

    if (flushPadQueue.exchange (false))
        quimber::drainFifo (padQueue, padQueueEvents, [] (const PadEvent&) {});
    // Pads use the chosen channel so that they pass the channel filter: channel 10 gives 9, and a
    // note-on status of 0x99. When 0 accepts every channel, pads play on the first.
    const int padChannel = channel > 0 ? ((channel - 1) & 0x0F) : 0;
    quimber::drainFifo (padQueue, padQueueEvents, [&] (const PadEvent& e)
    {
        handleMessage ((e.noteOn ? 0x90 : 0x80) | padChannel, e.note & 0x7F, e.velocity & 0x7F, active);
    });

    const int numSamples = out.getNumSamples();
    int rendered = 0;
    for (const auto meta : midi)
    {
        // Keeps event times from running backwards or past the block: with 100 samples rendered,
        // an event at 90 acts at 100, and in a block of 512 one at 600 acts at 512.
        const int at = juce::jlimit (rendered, std::max (rendered, numSamples), meta.samplePosition);
        if (at > rendered)
        {
            render (out, rendered, at);
            rendered = at;
        }
        // Shorter messages, such as program changes, have no third byte to read.
        if (meta.numBytes >= 3)
            handleMessage (meta.data[0], meta.data[1] & 0x7F, meta.data[2] & 0x7F, active);
    }
    if (rendered < numSamples)
        render (out, rendered, numSamples);

    publish();
}

void MidiPerformance::publish() noexcept
{
    int count = 0;
    for (const auto& v : voices)
        if (v.asset != nullptr)
            ++count;
    activeVoices = count;

    // The scan runs from the last voice down, so a sounding slice wins over the whole take in
    // voice 0. Only slot 0 reports a position; -1 means there is none.
    double published = -1.0;
    for (int i = voiceCount - 1; i >= 0; --i)
    {
        const auto& v = voices[(size_t) i];
        if (v.asset == nullptr || v.slot != 0)
            continue;
        if (v.eventIndex < 0)
        {
            const int n = v.asset->buffer.getNumSamples();
            published = n > 0 ? v.position / (double) n : -1.0;
        }
        else if (validEvent (v.asset, v.eventIndex))
        {
            const auto& arrangement = *v.asset->arrangement;
            const double readRate = v.asset->eventAudio.empty() ? arrangement.rate : v.asset->sampleRate;
            const auto& event = arrangement.events[(size_t) v.eventIndex];
            // The slice position is converted to arrangement frames and added to the event's
            // start. With start 48000, an arrangement rate of 48000, position 22050 read at 44100
            // Hz and 96000 frames, this is (48000 + 24000) / 96000 = 0.75.
            published = ((double) event.start + arrangement.rate * v.position / readRate) / (double) arrangement.frames;
        }
        if (! std::isfinite (published))
            published = -1.0;
        break;
    }
    position = published;
}

//==============================================================================
void MidiPerformance::handleMessage (int status, int d1, int d2, bool active) noexcept
{
    const int type = status & 0xF0;
    const int c = status & 0x0F;
    const bool noteOn = type == 0x90 && d2 > 0;

    // Recorded before the filters below, so notes that are then ignored still show up here.
    if (noteOn)
    {
        lastNote = d1;
        lastChannel = c + 1;
        lastVelocity = d2;
        noteOnCount.fetch_add (1);
    }

    if (! active)
    {
        if (noteOn)
            setStatus (PerformanceStatus::inactive);
        return;
    }

    const int wanted = performanceChannel.load();
    // The setting counts channels from 1 while the status byte counts from 0; a setting of 0 lets
    // every channel through.
    if (wanted > 0 && wanted != c + 1)
    {
        if (noteOn)
            setStatus (PerformanceStatus::otherChannel);
        return;
    }

    if (type == 0xB0)
    {
        // Controllers 120 (all sound off) and 123 (all notes off) cut every voice at once,
        // whatever channel started it.
        if (d1 == 120 || d1 == 123)
            resetVoices();
        else if (d1 == 64)
        {
            sustainHeld[(size_t) c] = d2 >= 64;
            // Lifting the pedal releases only voices whose key is already up; keys still held keep
            // sounding.
            if (d2 < 64)
                for (auto& v : voices)
                    if (v.asset != nullptr && v.channel == c && v.sustained)
                    {
                        v.sustained = false;
                        startRelease (v);
                    }
        }
        return;
    }

    if (type == 0x80 || (type == 0x90 && d2 == 0))
    {
        const bool gate = sliceGate.load();
        for (auto& v : voices)
            if (v.asset != nullptr && v.channel == c && v.note == d1 && (v.eventIndex < 0 || gate))
            {
                if (sustainHeld[(size_t) c])
                    v.sustained = true;
                else
                    startRelease (v);
            }
        return;
    }

    if (noteOn)
        handleNoteOn (d1, c, d2);
}

void MidiPerformance::handleNoteOn (int n, int c, int velocity) noexcept
{
    // Keys are laid out around the base. With base 60: 59 stops everything, 60 plays the whole
    // take of slot 0, 36 to 39 the whole takes of slots 1 to 4, 48 to 51 a random slice from
    // groups 0 to 3, and 61 to 92 the slices of the current page.
    const int b = performanceBase.load();

    if (n == b - 1)
    {
        resetVoices();
        triggeredThisBlock = true;
        setStatus (PerformanceStatus::triggered);
        return;
    }
    if (n == b)
    {
        startVoice (0, -1, n, c, velocity);
        return;
    }
    if (n >= b - 24 && n <= b - 21)
    {
        startVoice (1 + n - (b - 24), -1, n, c, velocity);
        return;
    }
    if (n >= b - 12 && n <= b - 9)
    {
        const int g = n - (b - 12);
        if (currentSet == nullptr || currentSet->groups[(size_t) g].empty())
        {
            setStatus (PerformanceStatus::noSlice);
            return;
        }
        const auto& group = currentSet->groups[(size_t) g];
        const Asset* asset = currentSet->assets[0].get();
        randomState = xorshift32 (randomState);
        if (asset == nullptr)
        {
            setStatus (PerformanceStatus::noAsset);
            return;
        }
        const size_t size = group.size();
        size_t k = randomState % size;
        auto idOf = [&] (size_t at) -> int64_t
        {
            const int idx = group[at];
            return validEvent (asset, idx) ? asset->arrangement->events[(size_t) idx].id : 0;
        };
        // Avoids playing the same event twice in a row: with state 270369 and 4 slices k is 1, and
        // if that event was the last pick, 2 is used. A group of one has to repeat.
        if (size > 1 && idOf (k) == lastPickedEventId[(size_t) g])
            k = (k + 1) % size;
        if (! validEvent (asset, group[k]))
        {
            setStatus (PerformanceStatus::noSlice);
            return;
        }
        lastPickedEventId[(size_t) g] = idOf (k);
        startVoice (0, group[k], n, c, velocity);
        return;
    }
    if (n >= b + 1 && n <= b + 32)
    {
        const Asset* asset = currentSet != nullptr ? currentSet->assets[0].get() : nullptr;
        // A page is 32 events, so the first pad key on page 2 gives index 64. The 64-bit sum
        // cannot overflow for large pages, and a negative page fails the range test.
        const int64_t index = (int64_t) (n - b - 1) + 32 * (int64_t) performancePage.load();
        if (asset == nullptr || index < 0 || index >= (int64_t) asset->padEvents.size()
            || ! validEvent (asset, asset->padEvents[(size_t) index]))
        {
            setStatus (PerformanceStatus::noSlice);
            return;
        }
        startVoice (0, asset->padEvents[(size_t) index], n, c, velocity);
        return;
    }
    setStatus (PerformanceStatus::notMapped);
}

void MidiPerformance::startVoice (int slot, int eventIndex, int note, int channel, int velocity) noexcept
{
    const Asset* asset = currentSet != nullptr ? currentSet->assets[(size_t) slot].get() : nullptr;
    if (asset == nullptr)
    {
        setStatus (PerformanceStatus::noAsset);
        return;
    }

    // Voice 0 is kept for whole takes, so starting one replaces the one playing, whatever its
    // slot. Slices take the first free voice from 1 up or, if none is free, the one started
    // longest ago. A slice index must already be valid, as the event is read below without a
    // check.
    Voice* chosen = &voices[0];
    if (eventIndex >= 0)
    {
        chosen = nullptr;
        for (int i = 1; i < voiceCount && chosen == nullptr; ++i)
            if (voices[(size_t) i].asset == nullptr)
                chosen = &voices[(size_t) i];
        if (chosen == nullptr)
        {
            chosen = &voices[1];
            for (int i = 2; i < voiceCount; ++i)
                if (voices[(size_t) i].startOrder < chosen->startOrder)
                    chosen = &voices[(size_t) i];
        }
    }

    // A voice that is still sounding fades out through the shared tail; an idle one is just reset
    // and leaves a running tail alone.
    stopWithDeclick (*chosen);
    Voice& v = *chosen;
    v.asset = asset;
    v.slot = slot;
    v.eventIndex = eventIndex;
    v.note = note;
    v.channel = channel;
    v.velocityGain = (float) velocity / 127.0f;
    v.startOrder = ++startCounter;
    v.eventId = eventIndex >= 0 ? asset->arrangement->events[(size_t) eventIndex].id : 0;
    v.position = 0.0;
    v.attackCount = 0;
    v.releaseRemaining = -1;
    v.crossfadeL = v.crossfadeR = 0.0f;
    v.crossfadeRemaining = 0;
    v.sustained = false;

    triggeredThisBlock = true;
    setStatus (PerformanceStatus::triggered);
}

//==============================================================================
void MidiPerformance::render (juce::AudioBuffer<float>& out, int start, int end) noexcept
{
    const int count = end - start;
    if (count <= 0)
        return;

    bool anyVoice = false;
    for (const auto& v : voices)
        anyVoice = anyVoice || v.asset != nullptr;
    if (! anyVoice && tailRemaining <= 0)
    {
        // The gain ramp still moves on through silent stretches, so it does not lag behind when a
        // voice starts.
        gain.skip (count);
        return;
    }

    std::array<Source, voiceCount> sources;
    std::array<double, voiceCount> steps {};
    for (int i = 0; i < voiceCount; ++i)
    {
        auto& v = voices[(size_t) i];
        if (v.asset == nullptr)
            continue;
        sources[(size_t) i] = sourceFor (v);
        if (sources[(size_t) i].length <= 0)
        {
            v = Voice {}; // nothing to read: ends without a tail
            continue;
        }
        // Source samples per output sample: 44100 Hz audio on a 48000 Hz device steps by 0.91875.
        // Sources can be looked up once per call because messages change voices only between
        // calls.
        steps[(size_t) i] = sources[(size_t) i].rate / deviceRate;
    }

    const int channels = out.getNumChannels();
    float* left = channels > 0 ? out.getWritePointer (0) : nullptr;
    float* right = channels > 1 ? out.getWritePointer (1) : nullptr;
    const float f = (float) fadeLength;

    for (int s = start; s < end; ++s)
    {
        const float g = gain.getNextValue();
        float L = 0.0f, R = 0.0f;

        if (tailRemaining > 0)
        {
            const float k = (float) tailRemaining / f;
            L = k * tailL;
            R = k * tailR;
            if (--tailRemaining == 0)
                tailL = tailR = 0.0f;
        }

        for (int i = 0; i < voiceCount; ++i)
        {
            auto& v = voices[(size_t) i];
            if (v.asset == nullptr)
                continue;
            const Source& src = sources[(size_t) i];
            if (v.position >= (double) src.length)
            {
                if (! src.loop)
                {
                    v = Voice {};
                    continue;
                }
                v.position = std::fmod (v.position, (double) src.length);
            }

            // Counting up before use makes the first sample 1/f rather than silent, and full level
            // comes on sample f. envelopeOf has to match this order.
            v.attackCount = std::min (v.attackCount + 1, fadeLength);
            float e = (float) v.attackCount / f;
            if (v.releaseRemaining >= 0)
                e *= (float) v.releaseRemaining / f;

            float l, r;
            readAt (src, v.position, l, r);
            l *= v.velocityGain;
            r *= v.velocityGain;
            if (v.crossfadeRemaining > 0)
            {
                const float k = (float) v.crossfadeRemaining / f;
                // The crossfade is added before the envelope, so a voice swapped during its attack
                // or release keeps its fade.
                l += k * v.crossfadeL;
                r += k * v.crossfadeR;
                --v.crossfadeRemaining;
            }
            L += l * e;
            R += r * e;

            v.position += steps[(size_t) i];
            // The release ends when its count reaches 0: with a fade of 88 the gains run from
            // 88/88 to 1/88, then the voice is free.
            if (v.releaseRemaining >= 0 && --v.releaseRemaining <= 0)
                v = Voice {};
            else if (! src.loop && v.position >= (double) src.length)
                v = Voice {}; // a slice that played to its end
        }

        // A mono output gets the average of both sides, so equal left and right keep their level.
        if (channels == 1)
            left[s] = cleanSample ((L + R) * 0.5f * g);
        else if (channels > 1)
        {
            left[s] = cleanSample (L * g);
            right[s] = cleanSample (R * g);
        }
    }

    // Channels beyond the second get a copy of the finished right channel.
    for (int c = 2; c < channels; ++c)
        out.copyFrom (c, start, out, 1, start, count);
}
} // namespace quimber
