// RemixAudioProcessor::replaceEventSlice and rerenderChangedEvents: selected events of a take
// get another slice or are re-rendered with the phrase curves, and the take audio changes only
// by the difference between each event's old and new sound.

#include "engine/generation/RemixAudioProcessor.h"

#include "engine/generation/EventRendering.h"
#include "engine/generation/GenerationDraws.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <random>

namespace
{
using quimber::Arrangement;
using quimber::Curve;
using quimber::Event;

constexpr std::uint32_t sliceSeedMultiplier = 0x9E3779B9u;
constexpr std::uint32_t densitySeedMask = 0x44454E53u;
constexpr float silentLevel = 1.0e-9f;

void log (const juce::String& text)
{
    juce::Logger::writeToLog (text);
}

bool fitsTake (const Arrangement& arrangement, const juce::AudioBuffer<float>& audio)
{
    return arrangement.isValid() && audio.getNumChannels() == 2 && audio.getNumSamples() == arrangement.frames;
}

// The sixteenth the event belongs to: its grid step, or the step nearest `position`.
std::int64_t stepOf (const Event& e, std::int64_t position, const Arrangement& arrangement) noexcept
{
    if (e.gridStep >= 0)
        return e.gridStep;

    return quimber::roundHalfAway ((double) position / arrangement.rate * arrangement.bpm / 60.0 * 4.0);
}

double phraseX (std::int64_t step) noexcept
{
    return (double) (((step % 16) + 16) % 16) / 16.0;
}

// A copy of every field but the audio, so a trial costs no copy of the samples.
Event fieldsOf (Event& e)
{
    auto audio = std::move (e.audio);
    e.audio.clear();
    Event copy = e;
    e.audio = std::move (audio);
    return copy;
}

void putFields (Event& e, Event&& fields)
{
    fields.audio = std::move (e.audio);
    e = std::move (fields);
}

float sampleAt (const Event& e, int channel, std::int64_t frame) noexcept
{
    if (frame < e.start || frame >= (std::int64_t) e.start + e.length)
        return 0.0f;

    return e.audio[(size_t) channel * (size_t) e.length + (size_t) (frame - e.start)];
}

// The largest s in [0, 1] for which adding s x (change at each frame) keeps every touched take
// sample within [-1, 1]; change (c, frame) is the new minus the old event sample.
template <typename Change>
float headroomOf (const juce::AudioBuffer<float>& take, std::int64_t from, std::int64_t to, Change change)
{
    float s = 1.0f;

    for (int c = 0; c < 2; ++c)
    {
        const float* b = take.getReadPointer (c);

        for (std::int64_t p = from; p < to; ++p)
        {
            const float d = change (c, p);
            if (d > 0.0f)
                s = std::min (s, (1.0f - b[p]) / d);
            else if (d < 0.0f)
                s = std::min (s, (-1.0f - b[p]) / d);
        }
    }

    return std::clamp (s, 0.0f, 1.0f);
}

// Adds d to a take sample; a zero change leaves the sample's bits as they were (-0 stays -0).
void addChange (float& sample, float d) noexcept
{
    if (d != 0.0f)
        sample += d;
}

// The slices of the take's saved list inside the selection [a, limit), except the one the
// event already plays.
std::vector<std::pair<std::int64_t, std::int64_t>> candidatesFor (const Event& e, const std::vector<Slice>& list,
                                                                  std::int64_t n, const SourceSelection& selection)
{
    const std::int64_t a = std::clamp<std::int64_t> (quimber::roundHalfAway ((double) n * selection.rangeStart), 0, n - 1);
    const std::int64_t end = quimber::roundHalfAway ((double) n * selection.rangeEnd);
    const std::int64_t limit = end < a + 1 ? a + 1 : std::min (n, end);

    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    out.reserve (list.size());

    for (const auto& slice : list)
    {
        const std::int64_t from = std::max (a, slice.start);
        const std::int64_t to = std::min (slice.end > 0 ? slice.end : from + slice.length, limit);

        if (to > from && from != e.in)
            out.emplace_back (from, to);
    }

    return out;
}

enum class Outcome
{
    unchanged,
    changed,
    failed
};

// Every selected event's source is loaded; logs the first that is not.
bool selectedSourcesLoaded (const SourceSlots& sources, const Arrangement& arrangement, const std::set<std::int64_t>& selectedIds)
{
    for (const auto& e : arrangement.events)
    {
        if (selectedIds.count (e.id) == 0)
            continue;

        const auto* source = sources.getBuffer (e.source);
        if (source == nullptr || source->getNumSamples() < 1)
        {
            log ("Slice regeneration: source " + juce::String (e.source) + " is not loaded");
            return false;
        }
    }
    return true;
}

using Candidate = std::pair<std::int64_t, std::int64_t>;

// Each revision of an event shuffles differently, so asking again proposes another slice.
void shuffleForRevision (std::vector<Candidate>& candidates, const Event& e, std::uint32_t seed)
{
    const std::uint32_t shuffleSeed = (((std::uint32_t) e.revision + 1u) * sliceSeedMultiplier)
                                      ^ (std::uint32_t) (std::uint64_t) e.id ^ seed;
    std::mt19937 g (shuffleSeed);

    for (size_t i = 1; i < candidates.size(); ++i)
    {
        const auto j = (size_t) quimber::shuffleDraw (g, (std::uint32_t) (i + 1));
        if (j != i)
            std::swap (candidates[i], candidates[j]);
    }
}

// Adds the difference between the trial's fresh audio and the event's old audio to the take, scaled
// to keep the take within full scale; the trial keeps the old audio plus that scaled difference.
void mixReplacement (juce::AudioBuffer<float>& takeAudio, const Event& e, Event& trial)
{
    const auto& old = e.audio;
    const auto& fresh = trial.audio; // each sample is read before it is overwritten
    const std::int64_t start = e.start, length = e.length;
    const float s = headroomOf (takeAudio, start, start + length, [&] (int c, std::int64_t p)
    {
        const auto i = (size_t) c * (size_t) length + (size_t) (p - start);
        return fresh[i] - old[i];
    });

    for (int c = 0; c < 2; ++c)
    {
        float* take = takeAudio.getWritePointer (c) + start;
        for (std::int64_t i = 0; i < length; ++i)
        {
            const auto k = (size_t) c * (size_t) length + (size_t) i;
            const float d = (fresh[k] - old[k]) * s;
            trial.audio[k] = old[k] + d;
            addChange (take[i], d);
        }
    }
}

// What choosing another slice for an event reads.
struct Replacement
{
    const RemixAudioProcessor& engine;
    const Arrangement& arrangement;
    const std::array<std::vector<Slice>, 2>& takeSlices;
    const std::array<SourceSelection, 2>& selections;
    const Curve& densityCurve;
    std::uint32_t seed;
};

// Tries the other slices of e's source in e's shuffled order: the first whose audio sounds and
// differs from e's replaces it. A muted event, and a fill the density curve silences, keep theirs.
Outcome replaceSlice (const Replacement& in, Event& e, juce::AudioBuffer<float>& takeAudio)
{
    const auto* source = in.engine.getSources().getBuffer (e.source);
    if (source == nullptr)
        return Outcome::failed;

    std::vector<Candidate> candidates;
    try
    {
        candidates = candidatesFor (e, in.takeSlices[(size_t) e.source], source->getNumSamples(), in.selections[(size_t) e.source]);
    }
    catch (const std::bad_alloc&)
    {
        return Outcome::failed;
    }

    if (candidates.empty() || e.velocity == 0.0f)
        return Outcome::unchanged;

    if (e.ghost && in.densityCurve.valueAt (phraseX (stepOf (e, e.start, in.arrangement))) <= 0.0)
        return Outcome::unchanged;

    shuffleForRevision (candidates, e, in.seed);

    for (const auto& [from, to] : candidates)
    {
        Event trial = fieldsOf (e);
        trial.revision = (std::int32_t) ((std::uint32_t) e.revision + 1u);
        trial.in = (std::int32_t) from; // candidates lie inside the source, n < 2^31
        trial.out = (std::int32_t) to;

        if (! in.engine.renderEventAudio (trial))
            return Outcome::failed;

        const auto& fresh = trial.audio;
        const bool audible = std::any_of (fresh.begin(), fresh.end(), [] (float x) { return std::abs (x) > silentLevel; });
        if (fresh == e.audio || ! audible)
            continue;

        mixReplacement (takeAudio, e, trial);
        e = std::move (trial);
        return Outcome::changed;
    }

    return Outcome::unchanged;
}

// A stored take may lack the generated position, level or edit window of an event: the event's
// own values stand in for them (taking -1 as a level would mute the event).
void fillMissingBases (Event& next)
{
    if (next.baseStart < 0)
    {
        next.baseStart = next.start;
        next.baseLength = next.length;
        next.baseVelocity = next.velocity;
    }

    if (next.baseVelocity < 0.0f)
        next.baseVelocity = next.velocity;

    if (next.editStart < 0)
    {
        next.editStart = next.start;
        next.editLength = next.length;
    }
}

// Moves next (event index, formerly at oldStart) as close to target as its edit window and its
// neighbours allow: an earlier target may take the free room before the window, and the event never
// crosses another one. Its length follows, at most its generated length.
void placeInWindow (Event& next, const std::vector<Event>& events, size_t index, std::int64_t oldStart, std::int64_t target)
{
    const std::int64_t windowEnd = (std::int64_t) next.editStart + next.editLength;

    std::int64_t prevEnd = 0;
    for (size_t other = 0; other < events.size(); ++other)
        if (other != index && events[other].start < next.editStart)
            prevEnd = std::max (prevEnd, (std::int64_t) events[other].start + events[other].length);

    if (target < next.editStart && prevEnd < next.editStart)
    {
        next.editStart = (std::int32_t) std::max (prevEnd, target);
        next.editLength = (std::int32_t) (windowEnd - next.editStart);
    }

    std::int64_t lower = next.editStart, upper = windowEnd - 1;
    for (size_t other = 0; other < events.size(); ++other)
    {
        if (other == index)
            continue;

        const std::int64_t otherStart = events[other].start;
        if (otherStart < oldStart)
            lower = std::max (lower, otherStart + 1);
        else if (otherStart > oldStart)
            upper = std::min (upper, otherStart - 1);
    }

    const std::int64_t newStart = target < lower ? lower : std::min (std::max (lower, upper), target);
    next.start = (std::int32_t) newStart;
    next.length = (std::int32_t) std::min (windowEnd - newStart, (std::int64_t) next.baseLength);
    next.fade = std::min (next.fade, next.length);
}

// The accent curve sets the level from the generated one; a fill the density curve drops is muted,
// by a draw that is the same for the same fill of the same take.
void shapeLevel (Event& next, double x, const Curve& accentCurve, const Curve& densityCurve, std::uint32_t takeSeed)
{
    next.velocity = (float) std::clamp ((double) next.baseVelocity * accentCurve.valueAt (x), 0.0, 1.0);

    if (next.ghost)
    {
        std::mt19937 g (takeSeed ^ (std::uint32_t) (std::uint64_t) next.id ^ densitySeedMask);
        if (quimber::fineUnitDraw (g) >= densityCurve.valueAt (x))
            next.velocity = 0.0f;
    }
}

// The re-rendered event replaces the old one in the take over its edit window: next's audio is
// scaled to keep the take within full scale, and the take changes by the difference alone.
void mixReRender (juce::AudioBuffer<float>& takeAudio, const Event& e, Event& next)
{
    const std::int64_t start = next.start, end = (std::int64_t) next.start + next.length;
    const float s = headroomOf (takeAudio, start, end, [&] (int c, std::int64_t p)
    {
        return next.audio[(size_t) c * (size_t) next.length + (size_t) (p - start)] - sampleAt (e, c, p);
    });

    next.velocity *= s;
    for (auto& a : next.audio)
        a *= s;

    const std::int64_t windowStart = next.editStart, windowStop = windowStart + next.editLength;
    for (int c = 0; c < 2; ++c)
    {
        float* take = takeAudio.getWritePointer (c);
        for (std::int64_t p = windowStart; p < windowStop; ++p)
            addChange (take[p], sampleAt (next, c, p) - sampleAt (e, c, p));
    }
}
} // namespace

bool RemixAudioProcessor::renderEventAudio (quimber::Event& event) const
{
    const auto* source = sources.getBuffer (event.source);
    if (source == nullptr || source->getNumSamples() < 1)
        return false;

    return quimber::renderEventSamples (*source, event);
}

std::int64_t RemixAudioProcessor::timingOffsetSamples (int step, double rate, double timingMinMs, double timingMaxMs) const noexcept
{
    const double v = eventCurves.curves[(size_t) Curve::timingType].valueAt (phraseX (step));
    const double reach = v < 0.0 ? std::abs (timingMinMs) : timingMaxMs;
    return quimber::roundHalfAway (reach * v * 0.001 * rate);
}

bool RemixAudioProcessor::replaceEventSlice (quimber::Arrangement& takeArrangement, juce::AudioBuffer<float>& takeAudio,
                                             const std::set<std::int64_t>& selectedIds,
                                             const std::array<std::vector<Slice>, 2>& takeSlices,
                                             const std::array<SourceSelection, 2>& selections, std::uint32_t seed)
{
    if (! fitsTake (takeArrangement, takeAudio))
        return false;

    // Every selected event's source must be there before anything changes, so a refusal never
    // leaves half of the selection changed.
    if (! selectedSourcesLoaded (sources, takeArrangement, selectedIds))
        return false;

    const Replacement in { *this, takeArrangement, takeSlices, selections,
                           eventCurves.curves[(size_t) Curve::densityType], seed };
    bool changed = false;

    for (auto& e : takeArrangement.events)
    {
        if (selectedIds.count (e.id) == 0)
            continue;

        const auto outcome = replaceSlice (in, e, takeAudio);

        if (outcome == Outcome::failed)
        {
            // The event is as it was; events changed before stay changed and are reported.
            log ("Slice regeneration: event " + juce::String (e.id) + " could not be rendered");
            return changed;
        }

        changed = changed || outcome == Outcome::changed;
    }

    return changed;
}

bool RemixAudioProcessor::rerenderChangedEvents (quimber::Arrangement& takeArrangement, juce::AudioBuffer<float>& takeAudio,
                                                 const std::set<std::int64_t>& selectedIds,
                                                 double timingMinMs, double timingMaxMs)
{
    if (! fitsTake (takeArrangement, takeAudio))
        return false;

    const auto& accentCurve = eventCurves.curves[(size_t) Curve::accentType];
    const auto& densityCurve = eventCurves.curves[(size_t) Curve::densityType];
    auto& events = takeArrangement.events;
    bool changed = false;

    for (size_t index = 0; index < events.size(); ++index)
    {
        Event& e = events[index];
        if (selectedIds.count (e.id) == 0)
            continue;

        const std::int64_t oldStart = e.start, oldLength = e.length;
        const float oldVelocity = e.velocity;

        // The event's fields change on a copy; the event itself keeps its old sound until the
        // new one is rendered, and stays exactly as it was when rendering fails.
        Event next = fieldsOf (e);
        fillMissingBases (next);

        const std::int64_t step = stepOf (next, next.baseStart, takeArrangement);
        const std::int64_t target = (std::int64_t) next.baseStart
                                    + timingOffsetSamples ((int) step, takeArrangement.rate, timingMinMs, timingMaxMs);
        placeInWindow (next, events, index, oldStart, target);
        shapeLevel (next, phraseX (step), accentCurve, densityCurve, (std::uint32_t) takeArrangement.seed);

        if (next.start == oldStart && next.length == oldLength && next.velocity == oldVelocity)
        {
            putFields (e, std::move (next));
            continue;
        }

        if (! renderEventAudio (next))
        {
            log ("Slice regeneration: event " + juce::String (e.id) + " could not be rendered");
            continue;
        }

        mixReRender (takeAudio, e, next);
        next.revision = (std::int32_t) ((std::uint32_t) next.revision + 1u);
        e = std::move (next);
        changed = true;
    }

    return changed;
}
