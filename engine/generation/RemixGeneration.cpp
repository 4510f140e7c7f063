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
constexpr std::uint32_t fillSeedMask = 0x43555256u;
constexpr std::uint64_t idMultiplier = 0x9E3779B97F4A7C15ull;
constexpr double minBpm = 40.0, maxBpm = 300.0;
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

    takeRate = 44100.0;
    if (count == 0)
        return true;

    takeRate = listed[0].rate;
    log ("Using sample rate from first loaded sample: " + juce::String (takeRate) + " Hz");

    std::array<bool, 2> differs { false, false };
    bool anyDiffers = false;

    for (int p = 1; p < count; ++p)
    {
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
    float s = 1.0f;

    for (int c = 0; c < 2; ++c)
    {
        const float* b = take.getReadPointer (c) + start;
        const float* a = audio.data() + (size_t) c * (size_t) length;

        for (int i = 0; i < length; ++i)
        {
            if (a[i] > 0.0f)
                s = std::min (s, (1.0f - b[i]) / a[i]);
            else if (a[i] < 0.0f)
                s = std::min (s, (-1.0f - b[i]) / a[i]);
        }
    }

    return std::clamp (s, 0.0f, 1.0f);
}

bool isInaudible (const std::vector<float>& audio) noexcept
{
    return std::all_of (audio.begin(), audio.end(), [] (float x) { return std::abs (x) <= silentEventLevel; });
}

std::int64_t clamp64 (std::int64_t v, std::int64_t lo, std::int64_t hi) noexcept
{
    return std::min (std::max (v, lo), hi);
}
} // namespace

std::unique_ptr<juce::AudioBuffer<float>> RemixAudioProcessor::createRemix (double bpm, std::uint32_t seed,
                                                                            const std::array<SourceSelection, 2>& selections)
{
    using namespace quimber;

    if (! std::isfinite (bpm) || bpm < minBpm || bpm > maxBpm)
        return nullptr;

    log ("Creating remix with BPM: " + juce::String (bpm) + ", Seed: " + juce::String ((juce::uint64) seed));
    std::mt19937 g (seed);
    std::mt19937 f (seed ^ fillSeedMask);

    if (! sources.isLoaded (0) && ! sources.isLoaded (1))
    {
        log ("No audio source available for remix");
        return nullptr;
    }

    double rate = 44100.0;
    if (! alignSampleRates (*this, rate))
        return nullptr;

    takeSampleRate = rate;

    //==============================================================================
    // Role string over the phrase
    if (patternIndex < 0 || patternIndex >= (int) patterns.size() || patterns[(size_t) patternIndex].roles.size() != 16)
    {
        log ("No active pattern available for remix");
        return nullptr;
    }

    const std::string& bar = customPattern.empty() ? patterns[(size_t) patternIndex].roles : customPattern;
    const int phraseBars = std::clamp<int> (eventCurves.phraseBars, 1, 4);

    std::string roles;
    for (int i = 0; i < phraseBars; ++i)
        roles += bar;

    const int numSteps = (int) roles.size();

    //==============================================================================
    // Take length
    const double stepSeconds = 60.0 / bpm * 0.25;
    const double exactFrames = (double) numSteps * stepSeconds * rate;

    if (! (exactFrames >= 1.0 && exactFrames <= (double) Arrangement::maxFrames))
    {
        log ("Remix length out of range: " + juce::String (exactFrames) + " frames");
        return nullptr;
    }

    const auto frames = (int) exactFrames; // toward zero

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
    take->clear();

    //==============================================================================
    // Candidates: the whole list is used in place when the selection covers the source.
    std::array<std::vector<Slice>, 2> ownCandidates;
    std::array<const std::vector<Slice>*, 2> candidates {};
    std::array<bool, 2> available {};

    for (int s = 0; s < 2; ++s)
    {
        const auto* buffer = sources.getBuffer (s);
        const auto i = (size_t) s;

        if (buffer == nullptr || selections[i].isWholeSource())
        {
            candidates[i] = &slices[i];
        }
        else
        {
            ownCandidates[i] = candidateSlices (slices[i], buffer->getNumSamples(), selections[i], s);
            candidates[i] = &ownCandidates[i];
        }

        available[i] = ! candidates[i]->empty() && sources.isLoaded (s);
    }

    if (! available[0] && ! available[1])
    {
        log ("No slices available for remix");
        return take;
    }

    //==============================================================================
    // Sample quantities
    const auto timingMin = (std::int32_t) ((double) settings.timingMinMs / 1000.0 * rate);
    const auto timingMax = (std::int32_t) ((double) settings.timingMaxMs / 1000.0 * rate);
    const auto stepSamples = (std::int32_t) (stepSeconds * rate);
    const auto minLength = (std::int32_t) (rate * 0.02);
    const auto maxLength = (std::int32_t) (rate * 0.2);
    const auto spreadSamples = (std::int32_t) ((double) settings.spread / 1000.0 * rate);
    const float groove = settings.shape / 100.0f;
    const std::int32_t framesPerStep = frames / numSteps;

    log ("Hybrid slice length system initialized:");
    log ("  Base length (1/16 note): " + juce::String (stepSamples) + " samples ("
         + juce::String ((double) stepSamples * 1000.0 / rate, 1) + " ms)");
    log ("  Groove variation: " + juce::String (settings.shape, 1) + "%");
    log ("  Random spread: " + juce::String (settings.spread, 1) + " ms");
    log ("  Silence probability: " + juce::String (roundHalfAway ((double) settings.silenceProbability * 100.0)) + "% (musically intelligent)");

    const bool styleSelected = patternIndex >= GroovePatternManager::numBuiltInPatterns
                               && patternIndex < GroovePatternManager::numBuiltInPatterns + numStyleProfiles;
    const StyleProfile* style = styleSelected ? getStyleProfile (patternIndex - GroovePatternManager::numBuiltInPatterns) : nullptr;
    const bool profileRules = style != nullptr && customPattern.empty();

    //==============================================================================
    // Step plan
    StepPlanInputs planInputs;
    planInputs.roles = roles;
    planInputs.candidates = candidates;
    planInputs.available = available;
    planInputs.silenceProbability = settings.silenceProbability;
    planInputs.groove = groove;
    planInputs.fills = settings.fills;
    planInputs.variety = { settings.varietyA, settings.varietyB };
    planInputs.stepSamples = stepSamples;
    planInputs.minLength = minLength;
    planInputs.maxLength = maxLength;
    planInputs.spreadSamples = spreadSamples;
    planInputs.framesPerStep = framesPerStep;
    planInputs.profile = profileRules ? style : nullptr;
    planInputs.curves = &eventCurves;

    const auto plan = buildStepPlan (planInputs, g, f);

    //==============================================================================
    // Placement and rendering
    arrangement = Arrangement {};
    arrangement.profileId = style != nullptr ? juce::String (style->id) : "legacy." + juce::String (patternIndex);
    arrangement.frames = frames;
    arrangement.rate = rate;
    arrangement.bpm = bpm;
    arrangement.seed = seed;
    arrangement.events.reserve ((size_t) numSteps);

    const auto& accentCurve = eventCurves.curves[(size_t) Curve::accentType];
    const auto& timingCurve = eventCurves.curves[(size_t) Curve::timingType];
    const bool accentShapes = ! accentCurve.isNeutral();
    const bool timingShapes = ! timingCurve.isNeutral();

    const std::int64_t microTiming = profileRules ? roundHalfAway ((double) style->microTimingMs * 0.001 * rate) : 0;

    std::int64_t swingFrames = 0;
    if (std::isfinite (swing) && std::isfinite (rate) && rate > 0.0 && bpm > 0.0)
        swingFrames = roundHalfAway (60.0 / bpm * rate * (double) std::clamp (swing, 0.0f, 100.0f) / 600.0);

    const int timingMode = eventCurves.curveMode[0];
    const std::int64_t presetShift = timingMode != 0
        ? roundHalfAway (std::min (rate * 0.015, (double) framesPerStep * 0.15) * (double) eventCurves.curveAmount[0])
        : 0;

    const auto fadeLimit = (std::int64_t) (rate * 0.01);
    const std::int64_t lastFrame = (std::int64_t) frames - 1;

    for (int k = 0; k < numSteps; ++k)
    {
        if (! customPattern.empty() && customPattern[(size_t) k % customPattern.size()] == '0')
            continue;

        const auto& choice = plan.steps[(size_t) k];
        if (choice.source < 0)
            continue;

        const bool fromFill = plan.useFillGenerator.test ((size_t) k);
        const std::int64_t jitter = boundedDraw (fromFill ? f : g, timingMin, timingMax);

        if (! plan.keep.test ((size_t) k))
            continue;

        const int inBeat = k % 4;
        const std::int64_t m = inBeat != 0 ? microTiming : 0;
        const std::int64_t w = inBeat >= 2 ? swingFrames : 0;

        std::int64_t o = 0;
        if (timingMode != 0 && inBeat != 0)
        {
            if (timingMode == 1)
                o = -presetShift;
            else if (timingMode == 2 || inBeat >= 2)
                o = presetShift;
        }

        std::int64_t t = (std::int64_t) k * framesPerStep + o + m + jitter + w;
        const std::int64_t baseStart = clamp64 (t, 0, lastFrame);

        if (timingShapes)
        {
            // Never before the previous recorded event, never past the end of the own step.
            const double v = timingCurve.valueAt ((double) (k % 16) / 16.0);
            const double reach = v < 0.0 ? std::abs ((double) settings.timingMinMs) : (double) settings.timingMaxMs;
            const std::int64_t c = t + roundHalfAway (reach * v * 0.001 * rate);
            const std::int64_t floor = arrangement.events.empty() ? 0 : (std::int64_t) arrangement.events.back().start + 1;
            const std::int64_t limit = std::min ((std::int64_t) (k + 1) * framesPerStep - 1, lastFrame);
            t = c < floor ? floor : std::min (std::max (floor, limit), c);
        }

        const std::int64_t start = clamp64 (t, 0, lastFrame);

        const auto* source = sources.getBuffer (choice.source);
        if (source == nullptr)
            continue;

        const std::int64_t n = source->getNumSamples();
        if (choice.sliceStart < 0 || choice.sliceStart >= n)
            continue;

        const std::int64_t length = std::min ({ (std::int64_t) choice.length, (std::int64_t) frames - start, n - choice.sliceStart });
        if (length < 1)
            continue;

        const auto& selection = selections[(size_t) choice.source];
        const std::int64_t selectionEnd = roundHalfAway ((double) n * selection.rangeEnd);
        const std::int64_t in = choice.sliceStart;
        const std::int64_t out = selectionEnd >= in + 1 ? std::min (n, selectionEnd) : in + 1;

        Event event;
        event.id = (std::int64_t) (((std::uint64_t) (k + 1) * idMultiplier) ^ ((std::uint64_t) seed << 32));
        event.revision = 0;
        event.start = (std::int32_t) start;
        event.length = (std::int32_t) length;
        event.source = choice.source;
        event.in = (std::int32_t) in;
        event.out = (std::int32_t) out; // in < out <= n < 2^31
        event.fade = (std::int32_t) std::min (std::max<std::int64_t> (length / 4, 1), fadeLimit);
        event.gain = std::isfinite (selection.gain) && selection.gain > 0.0f ? selection.gain : 1.0f;
        event.velocity = event.baseVelocity = choice.gain;
        event.fadeMode = eventCurves.curveMode[3];
        event.fadeAmount = eventCurves.curveAmount[3];
        event.gridStep = k;
        event.baseStart = (std::int32_t) baseStart;
        event.baseLength = event.length;
        event.editStart = event.start;
        event.editLength = event.length;
        event.ghost = roles[(size_t) k] == '0';

        if (accentShapes)
            event.velocity = (float) std::clamp ((double) choice.gain * accentCurve.valueAt ((double) (k % 16) / 16.0), 0.0, 1.0);

        if (! renderEventSamples (*source, event))
        {
            log ("Remix failed: slice bounds do not fit source " + juce::String (choice.source));
            return nullptr;
        }

        if (accentShapes || timingShapes)
        {
            const float s = headroomFor (*take, event.audio, event.start, event.length);
            event.velocity *= s;
            for (auto& x : event.audio)
                x *= s;
        }

        for (int c = 0; c < 2; ++c)
        {
            float* dst = take->getWritePointer (c) + event.start;
            const float* src = event.audio.data() + (size_t) c * (size_t) event.length;
            for (int i = 0; i < event.length; ++i)
                dst[i] += src[i];
        }

        if (event.velocity == 0.0f || ! isInaudible (event.audio))
            arrangement.events.push_back (std::move (event));
    }

    //==============================================================================
    // Clean and normalise
    float peak = 0.0f;
    for (int c = 0; c < 2; ++c)
    {
        float* x = take->getWritePointer (c);
        for (int i = 0; i < frames; ++i)
        {
            if (! std::isfinite (x[i]))
                x[i] = 0.0f;
            peak = std::max (peak, std::abs (x[i]));
        }
    }

    if (peak > 1.0f)
    {
        const float s = 0.98f / peak;
        for (int c = 0; c < 2; ++c)
        {
            float* x = take->getWritePointer (c);
            for (int i = 0; i < frames; ++i)
                x[i] *= s;
        }

        for (auto& event : arrangement.events)
        {
            event.gain *= s;
            for (auto& x : event.audio)
                x *= s;
        }
    }

    log ("Remix buffer created successfully");
    return take;
}
