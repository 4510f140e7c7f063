// RemixAudioProcessor::createRemix: the step plan (StepPlan.cpp), then placement in time,
// each event's audio, the mix, normalisation and the arrangement.

#include "engine/generation/RemixAudioProcessor.h"

#include "engine/generation/EventRendering.h"
#include "engine/generation/GenerationDraws.h"
#include "engine/generation/StepPlan.h"
#include "engine/styles/StyleProfiles.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <random>

namespace
{
// XORed into the take's seed to start the second generator, so the two generators run different
// sequences while both still depend on the one seed.
constexpr std::uint32_t fillSeedMask = 0x43555256u;
// Odd, so multiplying by it modulo 2^64 is one-to-one and two steps of a take cannot get the same
// event id.
constexpr std::uint64_t idMultiplier = 0x9E3779B97F4A7C15ull;
constexpr double minBpm = 40.0, maxBpm = 300.0;
// Peak at or below which an event's audio counts as silence and is left out of the arrangement.
constexpr float silentEventLevel = 1.0e-9f;

void log (const juce::String& text)
{
    juce::Logger::writeToLog (text);
}

// The first loaded source's rate is the take rate; a source at another rate is converted to it.
// False when a conversion fails.
bool alignSampleRates (RemixAudioProcessor& engine, double& takeRate)
{
    struct Listed
    {
        int index;
        double rate;
    };

    // Filled in slot order without gaps, so entry 0 is the lowest loaded slot, not the source that
    // was loaded earliest. With just Source B loaded, entry 0 is slot 1.
    std::array<Listed, 2> listed {};
    int count = 0;

    for (int i = 0; i < 2; ++i)
    {
        const double rate = engine.getSources().getSampleRate (i);
        if (engine.getSources().isLoaded (i) && rate > 0.0)
        {
            listed[(size_t) count++] = { i, rate };
            log ("Sample " + juce::String (i) + " has sample rate: " + juce::String (rate) + " Hz");
        }
    }

    // Used when no loaded source reports a positive rate; the function then succeeds without
    // converting anything.
    takeRate = 44100.0;
    if (count == 0)
        return true;

    takeRate = listed[0].rate;
    log ("Using sample rate from first loaded sample: " + juce::String (takeRate) + " Hz");

    std::array<bool, 2> differs { false, false };
    bool anyDiffers = false;

    for (int p = 1; p < count; ++p)
    {
        // Rates within 0.01 Hz count as equal, so a tiny rounding difference in a stored rate does
        // not trigger a conversion.
        if (std::abs (listed[(size_t) p].rate - takeRate) > 0.01)
        {
            differs[(size_t) p] = anyDiffers = true;
            log ("WARNING: Sample rate mismatch detected!");
            log ("  Sample 0: " + juce::String (takeRate) + " Hz");
            log ("  Sample " + juce::String (listed[(size_t) p].index) + ": " + juce::String (listed[(size_t) p].rate) + " Hz");
        }
    }

    if (! anyDiffers)
    {
        log ("All loaded samples have consistent sample rate: " + juce::String (takeRate) + " Hz");
        return true;
    }

    log ("CRITICAL: Sample rate mismatch will cause pitch shifting during remix!");
    log ("All samples should have the same sample rate for proper remix generation.");
    log ("Using " + juce::String (takeRate) + " Hz for remix consistency, but audio may sound incorrect.");

    for (int p = 1; p < count; ++p)
    {
        if (! differs[(size_t) p])
            continue;

        // This replaces the source's audio and moves its slices, so it has to finish before
        // createRemix takes pointers to the slice lists or measures buffers.
        if (! engine.resampleSource (listed[(size_t) p].index, takeRate))
            return false;

        log ("FORCED: Updated sample " + juce::String (p) + " to use " + juce::String (takeRate) + " Hz");
    }

    return true;
}

// The largest s <= 1 (at least 0) for which adding s x audio keeps every touched take sample
// within [-1, 1].
float headroomFor (const juce::AudioBuffer<float>& take, const std::vector<float>& audio, int start, int length)
{
    // Starts at full level and is lowered by each sample that would overshoot. The audio is
    // planar: the left channel's length samples, then the right's.
    float s = 1.0f;

    for (int c = 0; c < 2; ++c)
    {
        const float* b = take.getReadPointer (c) + start;
        const float* a = audio.data() + (size_t) c * (size_t) length;

        for (int i = 0; i < length; ++i)
        {
            // A positive sample can only hit the upper limit and a negative one the lower. With
            // 0.8 in the take and 0.5 to add, s becomes (1 - 0.8) / 0.5 = 0.4, and 0.8 + 0.4 x 0.5
            // lands on 1. Zero samples are skipped, which also avoids dividing by zero.
            if (a[i] > 0.0f)
                s = std::min (s, (1.0f - b[i]) / a[i]);
            else if (a[i] < 0.0f)
                s = std::min (s, (-1.0f - b[i]) / a[i]);
        }
    }

    // Where the take is already beyond full scale in the direction of the new sample, the quotient
    // is negative; the clamp turns it into 0, so the event adds nothing.
    return std::clamp (s, 0.0f, 1.0f);
}

// A NaN sample fails the comparison, so audio containing one counts as audible.
bool isInaudible (const std::vector<float>& audio) noexcept
{
    return std::all_of (audio.begin(), audio.end(), [] (float x) { return std::abs (x) <= silentEventLevel; });
}

// The upper bound is applied last and wins if lo exceeds hi, a case in which std::clamp would be
// undefined.
std::int64_t clamp64 (std::int64_t v, std::int64_t lo, std::int64_t hi) noexcept
{
    return std::min (std::max (v, lo), hi);
}

// The take's grid: its rate, the role string over the phrase and its length.
struct TakeGrid
{
    double rate = 44100.0;
    std::string roles;
    int numSteps = 0;
    double stepSeconds = 0.0;
    int frames = 0;
    std::int32_t framesPerStep = 0;
};

// The bar repeated over the phrase, and the length it gives at the tempo; false (logged) when
// the length is out of range.
bool layOutGrid (const std::string& bar, int phraseBars, double bpm, TakeGrid& grid)
{
    grid.roles.clear();
    for (int i = 0; i < phraseBars; ++i)
        grid.roles += bar;

    grid.numSteps = (int) grid.roles.size();
    // A step is a sixteenth note, a quarter of a beat: at 120 BPM 60 / 120 x 0.25 = 0.125 s, so 16
    // steps at 44100 Hz make 88200 frames.
    grid.stepSeconds = 60.0 / bpm * 0.25;
    const double exactFrames = (double) grid.numSteps * grid.stepSeconds * grid.rate;

    // Written as a negated range so that NaN is refused too. An empty role string gives 0 frames
    // and stops here, before the division by numSteps below.
    if (! (exactFrames >= 1.0 && exactFrames <= (double) quimber::Arrangement::maxFrames))
    {
        log ("Remix length out of range: " + juce::String (exactFrames) + " frames");
        return false;
    }

    grid.frames = (int) exactFrames; // toward zero
    // Truncated as well, so the last step can end a few frames before the take does. At 130 BPM
    // and 44100 Hz, 16 steps give 81415 frames and 5088 per step, which leaves 7 frames after the
    // grid.
    grid.framesPerStep = grid.frames / grid.numSteps;
    return true;
}

// A cleared stereo buffer of the take's length; null (logged) when memory runs out.
std::unique_ptr<juce::AudioBuffer<float>> silentTake (int frames)
{
    std::unique_ptr<juce::AudioBuffer<float>> take;
    try
    {
        take = std::make_unique<juce::AudioBuffer<float>> (2, frames);
    }
    catch (const std::bad_alloc&)
    {
        log ("Not enough memory for the remix buffer");
        return nullptr;
    }
    // A new AudioBuffer's samples are uninitialised, and events are added onto what is there, so
    // the buffer must start at zero.
    take->clear();
    return take;
}

// The slices each source may play: its whole list in place when the selection covers the source,
// else a copy of those inside the selection.
struct Candidates
{
    // Backing storage for filtered lists; a source whose selection covers it leaves its entry
    // empty.
    std::array<std::vector<Slice>, 2> own;
    // Each points either into own or at the engine's slice list, so this object must stay alive,
    // and the engine's lists unchanged, while a plan is being built from it.
    std::array<const std::vector<Slice>*, 2> lists {};
    std::array<bool, 2> available {};

    Candidates() = default;
    Candidates (const Candidates&) = delete; // lists may point into own
    Candidates& operator= (const Candidates&) = delete;

    bool anyAvailable() const noexcept { return available[0] || available[1]; }
};

void gatherCandidates (const RemixAudioProcessor& engine, const std::array<SourceSelection, 2>& selections, Candidates& out)
{
    for (int s = 0; s < 2; ++s)
    {
        const auto* buffer = engine.getSources().getBuffer (s);
        const auto i = (size_t) s;

        // Without a buffer there is no length to apply the selection to, so the full list is taken
        // and the availability test below decides whether it counts.
        if (buffer == nullptr || selections[i].isWholeSource())
        {
            out.lists[i] = &engine.getSlices (s);
        }
        else
        {
            out.own[i] = quimber::candidateSlices (engine.getSlices (s), buffer->getNumSamples(), selections[i], s);
            out.lists[i] = &out.own[i];
        }

        // A selection that leaves no slice makes its source unavailable even though it is loaded.
        // When neither source is available, createRemix returns the silent take.
        out.available[i] = ! out.lists[i]->empty() && engine.getSources().isLoaded (s);
    }
}

// The controls in frames at the take rate.
struct StepQuantities
{
    std::int32_t timingMin = 0, timingMax = 0;
    std::int32_t stepSamples = 0, minLength = 0, maxLength = 0, spreadSamples = 0;
    float groove = 0.0f;
};

// The casts truncate toward zero, so a timing minimum of -5 ms at 44100 Hz (-220.5 frames) becomes
// -220. The length limits are 20 ms and 200 ms, or 882 and 8820 frames at that rate.
StepQuantities stepQuantities (const RemixSettings& settings, const TakeGrid& grid)
{
    const double rate = grid.rate;
    StepQuantities q;
    q.timingMin = (std::int32_t) ((double) settings.timingMinMs / 1000.0 * rate);
    q.timingMax = (std::int32_t) ((double) settings.timingMaxMs / 1000.0 * rate);
    q.stepSamples = (std::int32_t) (grid.stepSeconds * rate);
    q.minLength = (std::int32_t) (rate * 0.02);
    q.maxLength = (std::int32_t) (rate * 0.2);
    q.spreadSamples = (std::int32_t) ((double) settings.spread / 1000.0 * rate);
    // Percent to fraction: a shape of 50 becomes 0.5.
    q.groove = settings.shape / 100.0f;
    return q;
}

void logQuantities (const RemixSettings& settings, const StepQuantities& q, double rate)
{
    log ("Hybrid slice length system initialized:");
    log ("  Base length (1/16 note): " + juce::String (q.stepSamples) + " samples ("
         + juce::String ((double) q.stepSamples * 1000.0 / rate, 1) + " ms)");
    log ("  Groove variation: " + juce::String (settings.shape, 1) + "%");
    log ("  Random spread: " + juce::String (settings.spread, 1) + " ms");
    log ("  Silence probability: " + juce::String (quimber::roundHalfAway ((double) settings.silenceProbability * 100.0)) + "% (musically intelligent)");
}

// The style profile of a style index, null for the built-in patterns.
const StyleProfile* styleForPattern (int patternIndex)
{
    // Pattern indices run through the built-in patterns first and then the style profiles, so the
    // first style sits at numBuiltInPatterns and has profile index 0.
    const bool styleSelected = patternIndex >= GroovePatternManager::numBuiltInPatterns
                               && patternIndex < GroovePatternManager::numBuiltInPatterns + numStyleProfiles;
    return styleSelected ? getStyleProfile (patternIndex - GroovePatternManager::numBuiltInPatterns) : nullptr;
}

// The result carries pointers to the candidate lists, the profile and the curves instead of
// copies, so all of them must outlive the buildStepPlan call.
quimber::StepPlanInputs planInputsFor (const TakeGrid& grid, const Candidates& candidates, const StepQuantities& q,
                                       const RemixSettings& settings, const StyleProfile* profile,
                                       const quimber::EventCurves& curves)
{
    quimber::StepPlanInputs in;
    in.roles = grid.roles;
    in.candidates = candidates.lists;
    in.available = candidates.available;
    in.silenceProbability = settings.silenceProbability;
    in.groove = q.groove;
    in.fills = settings.fills;
    in.variety = { settings.varietyA, settings.varietyB };
    in.stepSamples = q.stepSamples;
    in.minLength = q.minLength;
    in.maxLength = q.maxLength;
    in.spreadSamples = q.spreadSamples;
    in.framesPerStep = grid.framesPerStep;
    in.profile = profile;
    in.curves = &curves;
    return in;
}

// Where the steps land in time: the grid, the timing preset, the style's micro-timing, swing and
// the phrase timing curve. The same for every step of one take.
struct StepTiming
{
    std::int64_t microTiming = 0;
    std::int64_t swingFrames = 0;
    int timingMode = 0;
    // Unsigned in effect: gridTime picks the direction from timingMode.
    std::int64_t presetShift = 0;
    const quimber::Curve* timingCurve = nullptr; // null when the curve is neutral
    double timingMinMs = 0.0, timingMaxMs = 0.0;
    double rate = 44100.0;
    std::int32_t framesPerStep = 0;
    std::int64_t lastFrame = 0;

    // Step k before the timing curve: grid, preset shift, micro-timing, jitter and swing.
    std::int64_t gridTime (int k, std::int64_t jitter) const noexcept
    {
        // Position within the beat, 0 to 3. Step 0 of a beat gets no micro-timing, preset shift or
        // swing, so beats stay on the grid apart from jitter; swing delays steps 2 and 3, the
        // second half of the beat.
        const int inBeat = k % 4;
        const std::int64_t m = inBeat != 0 ? microTiming : 0;
        const std::int64_t w = inBeat >= 2 ? swingFrames : 0;

        std::int64_t o = 0;
        if (timingMode != 0 && inBeat != 0)
        {
            // Mode 1 pulls steps 1 to 3 of the beat earlier and mode 2 pushes them later; other
            // non-zero modes push just steps 2 and 3.
            if (timingMode == 1)
                o = -presetShift;
            else if (timingMode == 2 || inBeat >= 2)
                o = presetShift;
        }

        // Unclamped: a negative jitter on step 0 gives a time before the take, so placeSteps
        // limits the result to the take's frames.
        return (std::int64_t) k * framesPerStep + o + m + jitter + w;
    }

    // The timing curve moves t, never before the previous recorded event (floor), never past the
    // end of the own step.
    std::int64_t curveTime (int k, std::int64_t t, std::int64_t floor) const noexcept
    {
        // With a neutral curve the time passes through unchanged, and neither floor nor the end of
        // the step is applied.
        if (timingCurve == nullptr)
            return t;
        // Sampled at the step's place in a 16-step bar, so each bar of a longer phrase is bent the
        // same way.
        const double v = timingCurve->valueAt ((double) (k % 16) / 16.0);
        // Negative curve values scale the timing minimum and the others the maximum. A value of
        // -0.5 with a minimum of -20 ms moves the step 10 ms earlier, 441 frames at 44100 Hz.
        const double reach = v < 0.0 ? std::abs (timingMinMs) : timingMaxMs;
        const std::int64_t c = t + quimber::roundHalfAway (reach * v * 0.001 * rate);
        const std::int64_t limit = std::min ((std::int64_t) (k + 1) * framesPerStep - 1, lastFrame);
        // Event order outranks the step's end: when floor already lies past limit, the result is
        // floor. With floor 6000 and limit 5511, any c yields 6000.
        return c < floor ? floor : std::min (std::max (floor, limit), c);
    }
};

StepTiming stepTimingFor (const TakeGrid& grid, const RemixSettings& settings, const quimber::EventCurves& curves,
                          const StyleProfile* profile, float swing, double bpm)
{
    const double rate = grid.rate;
    StepTiming timing;
    timing.microTiming = profile != nullptr ? quimber::roundHalfAway ((double) profile->microTimingMs * 0.001 * rate) : 0;

    // A non-finite swing leaves the delay at 0. At 100 percent the delay is a sixth of a beat,
    // which moves the middle of the beat from 1/2 to 2/3, a triplet feel: 3675 frames at 120 BPM
    // and 44100 Hz.
    if (std::isfinite (swing) && std::isfinite (rate) && rate > 0.0 && bpm > 0.0)
        timing.swingFrames = quimber::roundHalfAway (60.0 / bpm * rate * (double) std::clamp (swing, 0.0f, 100.0f) / 600.0);

    timing.timingMode = curves.curveMode[0];
    // The shift is at most 15 ms or 15 percent of a step, whichever is smaller, times the preset
    // amount. At 120 BPM and 44100 Hz a step has 5512 frames, so the 15 ms limit (661.5 frames)
    // applies rather than 826.8.
    timing.presetShift = timing.timingMode != 0
        ? quimber::roundHalfAway (std::min (rate * 0.015, (double) grid.framesPerStep * 0.15) * (double) curves.curveAmount[0])
        : 0;

    const auto& timingCurve = curves.curves[(size_t) quimber::Curve::timingType];
    // The null pointer is also how placeSteps learns that no timing curve shapes the take.
    // Otherwise this points into the caller's curves, which must outlive the result.
    timing.timingCurve = timingCurve.isNeutral() ? nullptr : &timingCurve;
    timing.timingMinMs = (double) settings.timingMinMs;
    timing.timingMaxMs = (double) settings.timingMaxMs;
    timing.rate = rate;
    timing.framesPerStep = grid.framesPerStep;
    timing.lastFrame = (std::int64_t) grid.frames - 1;
    return timing;
}

// The event of step k at start (before accent and audio); false when the chosen slice does not
// fit its source or the take.
bool makeStepEvent (const quimber::StepChoice& choice, const juce::AudioBuffer<float>& source, const SourceSelection& selection,
                    const TakeGrid& grid, const quimber::EventCurves& curves, int k, std::int64_t start, std::int64_t baseStart,
                    std::uint32_t seed, quimber::Event& event)
{
    const std::int64_t n = source.getNumSamples();
    if (choice.sliceStart < 0 || choice.sliceStart >= n)
        return false;

    // The chosen length is cut to what remains of the take and of the source: an event starting at
    // frame 88000 of 88200 gets at most 200 frames.
    const std::int64_t length = std::min ({ (std::int64_t) choice.length, (std::int64_t) grid.frames - start, n - choice.sliceStart });
    if (length < 1)
        return false;

    const std::int64_t selectionEnd = quimber::roundHalfAway ((double) n * selection.rangeEnd);
    const std::int64_t in = choice.sliceStart;
    // The selection's end in source frames, held between in + 1 and n so the event's source range
    // is not empty even when the slice starts at or after that end.
    const std::int64_t out = selectionEnd >= in + 1 ? std::min (n, selectionEnd) : in + 1;
    const auto fadeLimit = (std::int64_t) (grid.rate * 0.01);

    // Depends on step and seed alone, so generating again with the same seed gives each step the
    // same id. Using k + 1 keeps the product for step 0 from being zero.
    event.id = (std::int64_t) (((std::uint64_t) (k + 1) * idMultiplier) ^ ((std::uint64_t) seed << 32));
    event.revision = 0;
    event.start = (std::int32_t) start;
    event.length = (std::int32_t) length;
    event.source = choice.source;
    event.in = (std::int32_t) in;
    event.out = (std::int32_t) out; // in < out <= n < 2^31
    // A quarter of the event, at least one frame, capped at 10 ms. At 44100 Hz a 2000-frame event
    // would get 500 and is capped to 441.
    event.fade = (std::int32_t) std::min (std::max<std::int64_t> (length / 4, 1), fadeLimit);
    // A zero, negative or non-finite selection gain is replaced by 1, so a source is not muted
    // through it.
    event.gain = std::isfinite (selection.gain) && selection.gain > 0.0f ? selection.gain : 1.0f;
    // baseVelocity keeps the planned gain, while placeSteps may change velocity for accent and
    // headroom. Keeping the two apart lets later edits start from the generated level.
    event.velocity = event.baseVelocity = choice.gain;
    event.fadeMode = curves.curveMode[3];
    event.fadeAmount = curves.curveAmount[3];
    event.gridStep = k;
    // The position before the timing curve, so the curve can be applied again later without adding
    // to its earlier shift.
    event.baseStart = (std::int32_t) baseStart;
    event.baseLength = event.length;
    // The edit window starts out as exactly the span the event occupies.
    event.editStart = event.start;
    event.editLength = event.length;
    // Marks an event the plan placed on a step that the role string has as a rest.
    event.ghost = grid.roles[(size_t) k] == '0';
    return true;
}

// Copies without bounds checks: the event must lie inside the take and hold two channels of length
// samples. makeStepEvent guarantees the first by cutting the length.
void mixInto (juce::AudioBuffer<float>& take, const quimber::Event& event)
{
    for (int c = 0; c < 2; ++c)
    {
        float* dst = take.getWritePointer (c) + event.start;
        const float* src = event.audio.data() + (size_t) c * (size_t) event.length;
        for (int i = 0; i < event.length; ++i)
            dst[i] += src[i];
    }
}

// The take's arrangement before its events: style, length, rate, tempo and seed.
quimber::Arrangement emptyArrangement (const TakeGrid& grid, double bpm, std::uint32_t seed, const StyleProfile* style, int patternIndex)
{
    quimber::Arrangement a;
    // Receives the selected style even while a custom pattern replaces its roles, so the take
    // still carries that style's id.
    a.profileId = style != nullptr ? juce::String (style->id) : "legacy." + juce::String (patternIndex);
    a.frames = grid.frames;
    a.rate = grid.rate;
    a.bpm = bpm;
    a.seed = seed;
    // A step yields at most one event, so the list does not reallocate while the take is being
    // filled.
    a.events.reserve ((size_t) grid.numSteps);
    return a;
}

// What placing the planned steps reads.
struct PlacementInputs
{
    // Holds references to createRemix's locals and the engine's members, so it is valid only
    // during that call.
    const TakeGrid& grid;
    const quimber::StepPlan& plan;
    const StepQuantities& quantities;
    const StepTiming& timing;
    const quimber::Curve* accentCurve; // null when the curve is neutral
    const quimber::EventCurves& curves;
    const std::string& customPattern;
    const SourceSlots& sources;
    const std::array<SourceSelection, 2>& selections;
    std::uint32_t seed;
};

// Every planned step that plays becomes an event: placed in time, cut from its source, shaped by
// the accent curve, kept within full scale when curves shape the take, mixed into the take and
// recorded in the arrangement unless it is inaudible. False (logged) when a slice does not fit
// its source.
bool placeSteps (const PlacementInputs& in, std::mt19937& g, std::mt19937& f,
                 juce::AudioBuffer<float>& take, quimber::Arrangement& arrangement)
{
    const auto& timing = in.timing;
    const bool timingShapes = timing.timingCurve != nullptr;

    for (int k = 0; k < in.grid.numSteps; ++k)
    {
        // A rest in the custom pattern skips the step before any random draw, so it uses up no
        // number and cannot become a ghost event.
        if (! in.customPattern.empty() && in.customPattern[(size_t) k % in.customPattern.size()] == '0')
            continue;

        const auto& choice = in.plan.steps[(size_t) k];
        // A negative source means the plan left this step silent; no jitter is drawn for it
        // either.
        if (choice.source < 0)
            continue;

        // The jitter is drawn for every playing step, kept or not, so later draws stay in place.
        const bool fromFill = in.plan.useFillGenerator.test ((size_t) k);
        // Steps the plan marked take their jitter from f, which leaves g's sequence untouched for
        // the other steps.
        const std::int64_t jitter = quimber::boundedDraw (fromFill ? f : g, in.quantities.timingMin, in.quantities.timingMax);

        if (! in.plan.keep.test ((size_t) k))
            continue;

        const std::int64_t t = timing.gridTime (k, jitter);
        const std::int64_t baseStart = clamp64 (t, 0, timing.lastFrame);
        // One frame after the last recorded event. Events dropped as inaudible do not count, so
        // they do not hold back later ones.
        const std::int64_t floor = arrangement.events.empty() ? 0 : (std::int64_t) arrangement.events.back().start + 1;
        // The outer clamp is still needed, because a neutral curve returns t as it is and floor
        // can lie past the last frame.
        const std::int64_t start = clamp64 (timing.curveTime (k, t, floor), 0, timing.lastFrame);

        const auto* source = in.sources.getBuffer (choice.source);
        if (source == nullptr)
            continue;

        quimber::Event event;
        // A slice that does not fit here costs just this step, whereas a failed render below
        // abandons the whole take.
        if (! makeStepEvent (choice, *source, in.selections[(size_t) choice.source], in.grid, in.curves, k, start, baseStart, in.seed, event))
            continue;

        // Set before rendering, while choice.gain still holds the planned level. A gain of 0.8
        // under a curve value of 1.5 gives 1.2 and is held at 1.
        if (in.accentCurve != nullptr)
            event.velocity = (float) std::clamp ((double) choice.gain * in.accentCurve->valueAt ((double) (k % 16) / 16.0), 0.0, 1.0);

        if (! quimber::renderEventSamples (*source, event))
        {
            log ("Remix failed: slice bounds do not fit source " + juce::String (choice.source));
            return false;
        }

        // Without these curves events are mixed at their own level, and any overshoot is left to
        // cleanAndNormalise. Here velocity is scaled along with the audio so the recorded event
        // matches what is mixed.
        if (in.accentCurve != nullptr || timingShapes)
        {
            const float s = headroomFor (take, event.audio, event.start, event.length);
            event.velocity *= s;
            for (auto& x : event.audio)
                x *= s;
        }

        mixInto (take, event);

        // An event at zero velocity is recorded although it is silent, so an accent or headroom
        // mute stays in the arrangement. Other silent events are dropped.
        if (event.velocity == 0.0f || ! isInaudible (event.audio))
            arrangement.events.push_back (std::move (event));
    }
    return true;
}

// Non-finite samples become 0; a take louder than full scale is scaled to a peak of 0.98, its
// events' gains and audio with it.
void cleanAndNormalise (juce::AudioBuffer<float>& take, quimber::Arrangement& arrangement)
{
    const int frames = take.getNumSamples();
    float peak = 0.0f;
    for (int c = 0; c < 2; ++c)
    {
        float* x = take.getWritePointer (c);
        for (int i = 0; i < frames; ++i)
        {
            // Cleared before measuring, since one infinite sample would make the peak infinite and
            // the scale factor zero.
            if (! std::isfinite (x[i]))
                x[i] = 0.0f;
            peak = std::max (peak, std::abs (x[i]));
        }
    }

    // Quieter takes are left alone, not raised. A peak of 1.4 gives a factor of 0.98 / 1.4 = 0.7.
    if (peak > 1.0f)
    {
        const float s = 0.98f / peak;
        for (int c = 0; c < 2; ++c)
        {
            float* x = take.getWritePointer (c);
            for (int i = 0; i < frames; ++i)
                x[i] *= s;
        }

        for (auto& event : arrangement.events)
        {
            // The factor goes into gain and leaves velocity as it is, so the accent levels stay
            // readable and the stored event audio still matches its share of the scaled take.
            event.gain *= s;
            for (auto& x : event.audio)
                x *= s;
        }
    }
}
} // namespace

std::unique_ptr<juce::AudioBuffer<float>> RemixAudioProcessor::createRemix (double bpm, std::uint32_t seed,
                                                                            const std::array<SourceSelection, 2>& selections)
{
    using namespace quimber;

    // NaN passes both range comparisons, so it needs the separate finite test.
    if (! std::isfinite (bpm) || bpm < minBpm || bpm > maxBpm)
        return nullptr;

    log ("Creating remix with BPM: " + juce::String (bpm) + ", Seed: " + juce::String ((juce::uint64) seed));
    // Both generators run on from the step plan into placeSteps, so an added or removed draw in
    // either place changes the jitter that follows for the same seed.
    std::mt19937 g (seed);
    std::mt19937 f (seed ^ fillSeedMask);

    if (! sources.isLoaded (0) && ! sources.isLoaded (1))
    {
        log ("No audio source available for remix");
        return nullptr;
    }

    TakeGrid grid;
    // Runs first because the grid length, the quantities in frames and the candidate slices all
    // depend on the final rate.
    if (! alignSampleRates (*this, grid.rate))
        return nullptr;

    takeSampleRate = grid.rate;

    // The selected preset must be valid even when a custom pattern is set, since its index also
    // determines the arrangement's profile id.
    if (patternIndex < 0 || patternIndex >= (int) patterns.size() || patterns[(size_t) patternIndex].roles.size() != 16)
    {
        log ("No active pattern available for remix");
        return nullptr;
    }

    const std::string& bar = customPattern.empty() ? patterns[(size_t) patternIndex].roles : customPattern;
    if (! layOutGrid (bar, std::clamp<int> (eventCurves.phraseBars, 1, 4), bpm, grid))
        return nullptr;

    auto take = silentTake (grid.frames);
    if (take == nullptr)
        return nullptr;

    Candidates candidates;
    gatherCandidates (*this, selections, candidates);
    if (! candidates.anyAvailable())
    {
        log ("No slices available for remix");
        return take;
    }

    const auto quantities = stepQuantities (settings, grid);
    logQuantities (settings, quantities, grid.rate);

    const StyleProfile* style = styleForPattern (patternIndex);
    // A custom pattern switches off the style's influence on the plan and the micro-timing, while
    // style itself stays set for the profile id.
    const StyleProfile* profile = style != nullptr && customPattern.empty() ? style : nullptr;

    const auto plan = buildStepPlan (planInputsFor (grid, candidates, quantities, settings, profile, eventCurves), g, f);

    // Exits above this point leave the previous take's arrangement in place. If placeSteps fails,
    // the member holds the new header and the events placed so far.
    arrangement = emptyArrangement (grid, bpm, seed, style, patternIndex);

    const auto timing = stepTimingFor (grid, settings, eventCurves, profile, swing, bpm);
    const auto& accentCurve = eventCurves.curves[(size_t) Curve::accentType];
    const PlacementInputs placement { grid, plan, quantities, timing, accentCurve.isNeutral() ? nullptr : &accentCurve,
                                      eventCurves, customPattern, sources, selections, seed };
    if (! placeSteps (placement, g, f, *take, arrangement))
        return nullptr;

    // Must follow the last mix: the peak is known only once all events are summed, and the events
    // are scaled with the take.
    cleanAndNormalise (*take, arrangement);
    log ("Remix buffer created successfully");
    return take;
}
