/*
 * Turns the role string into one StepChoice per step: source, slice, length and gain.
 * buildStepPlan runs its passes over one shared StepPlan, and each pass reads what the earlier
 * ones left in source and gain, with source -1 meaning rest. The passes also share the generators
 * G and F, so the number and order of draws is part of the result: one draw more or less changes
 * what follows from that generator. candidateSlices stands apart, drawing nothing and only
 * trimming a slice list to a selection.
 */
#include "engine/generation/StepPlan.h"

#include "engine/generation/GenerationDraws.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quimber
{
namespace
{
constexpr double pi = 3.141592653589793238462643383279502884;

// The variety draw spreads its n choices evenly over the whole list, first and last included.
const Slice& chooseCandidate (const std::vector<Slice>& list, int variety, std::mt19937& g)
{
    // The list must hold at least one slice, since an element is returned whatever the draw. With
    // 10 slices and variety 4 the draws 0 to 3 pick 0, 3, 6 and 9.
    const auto count = (std::int64_t) list.size();
    const std::int64_t n = count < variety ? count : std::max (variety, 1);

    std::int64_t index = 0;
    // A single slice or a single choice takes no draw, so G or F does not advance, and n - 1 is
    // not zero in the division.
    if (count != 1 && n != 1)
        index = (count - 1) * (std::int64_t) boundedDraw (g, 0, (std::int32_t) (n - 1)) / (n - 1);

    return list[(size_t) index];
}

// Slice and length of a playing step (role step or fill); the source is already chosen.
void planSlice (StepChoice& choice, int step, const StepPlanInputs& in, std::mt19937& g)
{
    const auto& slice = chooseCandidate (*in.candidates[(size_t) choice.source], in.variety[(size_t) choice.source], g);
    // Event positions are 32-bit; a start beyond them marks the step unplayable (placement skips
    // a negative start) instead of wrapping to another place in the source.
    choice.sliceStart = slice.start >= 0 && slice.start <= std::numeric_limits<std::int32_t>::max() ? (std::int32_t) slice.start : -1;

    const float importance = stepImportance (step, in.roles);
    // Importance 0.5 or groove 0 gives exactly stepSamples. With importance 1.0, groove 0.5 and
    // 6000 samples the length is (0.5 * 0.5 + 1) * 6000 = 7500.
    auto length = (std::int32_t) (((importance - 0.5f) * in.groove + 1.0f) * (float) in.stepSamples);
    length = std::clamp (length, in.minLength, in.maxLength);

    if (in.spreadSamples > 0)
    {
        // The spread costs a draw only when it is set, and it can push the length out of its
        // bounds again, hence the second clamp.
        length += spreadDraw (g, in.spreadSamples);
        length = std::clamp (length, in.minLength, in.maxLength);
    }

    // The shortest limit wins: 7500 planned frames with 6000 per step and a longer slice become
    // 6000. As framesPerStep is 32-bit, the minimum can't exceed that range, so only the lower end
    // needs guarding before the cast.
    const auto planned = std::min ({ (std::int64_t) in.framesPerStep, slice.length, (std::int64_t) length });
    choice.length = (std::int32_t) std::max<std::int64_t> (planned, std::numeric_limits<std::int32_t>::min());
}

// Serves the log text only; the plan does not depend on it.
const char* stepLabel (int step) noexcept
{
    if (step % 4 == 0)
        return "Strong";
    return step % 4 == 2 ? "Backbeat" : "Off-beat";
}

int phraseBarsOf (const EventCurves& curves) noexcept
{
    // One to four bars keep the phrase at 16 to 64 steps, so the callers never divide by zero.
    return std::clamp<int> (curves.phraseBars, 1, 4);
}

// Draws from G in step order: silence (only when p is above 0), then slice and spread, then gain.
// Rests of role '0' draw nothing here.
void planRoleSteps (StepPlan& plan, const StepPlanInputs& in, std::mt19937& g)
{
    const float p = in.silenceProbability;

    for (size_t k = 0; k < plan.steps.size(); ++k)
    {
        const char role = in.roles[k];
        int source = -1;

        // Each role prefers its own source and falls back to the other one when that is
        // unavailable.
        if (role == '1')
            source = in.available[0] ? 0 : (in.available[1] ? 1 : -1);
        else if (role == '2')
            source = in.available[1] ? 1 : (in.available[0] ? 0 : -1);

        if (source < 0)
            continue;

        if (p > 0.0f)
        {
            // Source B is silenced 1.2 times as readily, and important steps less often. With p
            // 0.5, source 1 and importance 0.6, pSource is 0.6 and q is (1.1 - 0.6) * 0.6 = 0.3.
            const float pSource = source == 1 ? 1.2f * p : p;
            const float importance = stepImportance ((int) k, in.roles);
            const float q = std::min (pSource, std::max (0.0f, (1.1f - importance) * pSource));
            const float u = unitDraw (g);

            if (k < 8)
                juce::Logger::writeToLog ("Step " + juce::String ((int) k) + " (" + stepLabel ((int) k) + "): importance="
                                          + juce::String (importance, 2) + ", silenceProb=" + juce::String (q * 100.0f)
                                          + "%, decision=" + (u >= q ? "PLAY" : "SILENCE"));

            // The step keeps source -1, so planFills counts it among the rests and may put a fill
            // on it although its role is not '0'.
            if (u < q)
                continue;
        }

        auto& choice = plan.steps[k];
        choice.source = source;
        planSlice (choice, (int) k, in, g);
        choice.gain = source == 0 ? unitDraw (g) * 0.25f + 0.75f : unitDraw (g) * 0.25f + 0.70f;
    }
}

void planFills (StepPlan& plan, const StepPlanInputs& in, std::mt19937& g, std::mt19937& f)
{
    std::vector<int> list;
    list.reserve (plan.steps.size());

    for (size_t k = 0; k < plan.steps.size(); ++k)
        if (plan.steps[k].source == -1)
            list.push_back ((int) k);

    const auto count = (int) list.size();
    // Rounds down: 10 rests at 0.25 give 2 fills.
    const int fillCount = std::min (count, (int) ((float) count * in.fills));

    // Shuffles all the rests, not just the ones to be filled, so the first fillCount entries are a
    // random pick. This takes count - 1 draws from G even when fillCount is 0.
    for (int i = 1; i < count; ++i)
    {
        const auto j = (int) shuffleDraw (g, (std::uint32_t) (i + 1));
        if (j != i)
            std::swap (list[(size_t) i], list[(size_t) j]);
    }

    const auto& density = in.curves->curves[(size_t) Curve::densityType];

    // Without a density curve the list is cut to the picked rests, F is not drawn from here and
    // keep stays set everywhere.
    if (density.isNeutral())
    {
        list.resize ((size_t) fillCount);
    }
    else
    {
        // Every rest takes a fill; the density curve decides which are heard, and the fills
        // past fillCount draw from F so that the first fillCount keep their G sequence.
        const double ratio = (double) fillCount / (double) std::max (count, 1);

        for (int i = 0; i < count; ++i)
        {
            const int s = list[(size_t) i];

            if (i >= fillCount)
                plan.useFillGenerator.set ((size_t) s);

            if (in.roles[(size_t) s] == '0')
            {
                const double v = density.valueAt ((double) (s % 16) / 16.0);
                const double t = std::clamp ((double) in.fills * v, 0.0, 1.0);
                // Splits the chance so that overall a rest is heard with probability t. With ratio
                // 0.25 and t 0.5, the first fills get 2, clamped to 1, and the others 0.25 / 0.75
                // = 1/3, which makes 0.25 + 0.75 / 3 = 0.5.
                const double p = i < fillCount ? t / std::max (ratio, 1e-9) : (t - ratio) / std::max (1.0 - ratio, 1e-9);
                const double u = fineUnitDraw (f);
                plan.keep.set ((size_t) s, u < std::clamp (p, 0.0, 1.0));
            }
            else
            {
                // A silenced role step ignores the curve and takes no draw from F: its fill is
                // heard just when it is among the first fillCount.
                plan.keep.set ((size_t) s, i < fillCount);
            }
        }
    }

    // Runs in shuffled order, not step order, and after all the keep draws, which fixes where each
    // fill's draws fall in G and F.
    for (const int s : list)
    {
        auto& gen = plan.useFillGenerator.test ((size_t) s) ? f : g;
        auto& choice = plan.steps[(size_t) s];

        const float u = unitDraw (gen);
        if (u < 0.5f)
            choice.source = in.available[0] ? 0 : 1;
        else
            choice.source = in.available[1] ? 1 : 0;

        planSlice (choice, s, in, gen);
        choice.gain = unitDraw (gen) * 0.20000002f + 0.4f;
    }
}

void applyStyleProfile (StepPlan& plan, const StepPlanInputs& in)
{
    const auto& profile = *in.profile;
    // The period can't exceed the phrase: a fill period of 4 bars in a 2-bar phrase becomes 2.
    const int period = std::max (1, std::min (phraseBarsOf (*in.curves), (int) profile.fillPeriodBars));
    const int cycle = std::max (1, (int) profile.accentCycle);

    for (size_t k = 0; k < plan.steps.size(); ++k)
    {
        auto& choice = plan.steps[k];
        if (choice.source < 0)
            continue;

        const char role = in.roles[k];
        const int inBar = (int) k % 16;
        // Bars count from 1 here, so a period of 2 allows fills in steps 16 to 31 and 48 to 63,
        // where the mask bit of the step within its bar is set.
        const bool maskAllows = ((profile.fillStepMask >> inBar) & 1u) != 0 && (((int) k / 16) + 1) % period == 0;

        if (role != '0' || maskAllows)
        {
            if (role == '0')
            {
                choice.gain *= 0.5f;
            }
            else
            {
                // Accent '9' gives 1.0 and '0' gives 0.48, with another 0.88 off the cycle. Fills
                // on silenced role steps are scaled here too, as their role is not '0'.
                const auto d = (float) (profile.accents[inBar] - '0');
                choice.gain *= (d / 9.0f * 0.52f + 0.48f) * ((int) k % cycle != 0 ? 0.88f : 1.0f);
            }

            choice.gain = std::clamp (choice.gain, 0.12f, 1.0f);
        }
        else
        {
            choice.source = -1; // a fill where the profile allows none
        }
    }
}

void applyPhrasePresets (StepPlan& plan, const StepPlanInputs& in, std::mt19937& g, std::mt19937& f)
{
    const auto& curves = *in.curves;
    const int phraseSteps = phraseBarsOf (curves) * 16;
    const int accentMode = curves.curveMode[1];
    const float accentAmount = curves.curveAmount[1];
    const int densityMode = curves.curveMode[2];
    const float densityAmount = curves.curveAmount[2];

    for (size_t k = 0; k < plan.steps.size(); ++k)
    {
        auto& choice = plan.steps[k];
        const int pp = (((int) k % phraseSteps) + phraseSteps) % phraseSteps;
        // Runs from 0 on the phrase's first step to 1 on its last.
        const float t = (float) pp / (float) (phraseSteps - 1);

        float a = 1.0f;
        if (accentMode == 1)
            a = pp % 3 == 0 ? 1.0f : 0.55f;
        else if (accentMode == 2)
            a = 0.55f + 0.45f * sinFloat (pi * (double) t);
        else if (accentMode == 3)
            a = 0.5f + 0.5f * t;

        // The amount blends between no change and the full shape: a = 0.55 at amount 0.5 scales
        // the gain by 0.775.
        choice.gain *= 1.0f - (1.0f - a) * accentAmount;

        if (densityMode != 0 && densityAmount > 0.0f && in.roles[k] == '0')
        {
            // Drawn for every role rest, also one that is already silent.
            const float u = unitDraw (plan.useFillGenerator.test (k) ? f : g);

            float shape = 0.0f;
            if (densityMode == 1)
                shape = t;
            else if (densityMode == 2)
                shape = 1.0f - t;
            else
                shape = pp >= phraseSteps - 4 ? 1.0f : 0.0f;

            // A shape of 1 spares the step and 0 thins it most: at shape 0 and amount 0.8, draws
            // above 0.2 silence it.
            if (u > 1.0f - (1.0f - shape) * densityAmount)
                choice.source = -1;
        }
    }
}
} // namespace

std::vector<Slice> candidateSlices (const std::vector<Slice>& slices, std::int64_t n, const SourceSelection& selection, int source)
{
    if (n < 1 || selection.isWholeSource())
        return slices;

    // Stopping at n - 1 leaves room for at least one frame, which the end below then guarantees.
    const auto a = std::clamp<std::int64_t> (roundHalfAway ((double) n * selection.rangeStart), 0, n - 1);
    const auto e = roundHalfAway (selection.rangeEnd * (double) n);
    const auto b = e >= a + 1 ? std::min (n, e) : a + 1;

    // When a slice begins exactly at a, those that start earlier and reach into the range are
    // dropped; trimming them would give several slices starting at a.
    const bool oneStartsAtA = std::any_of (slices.begin(), slices.end(), [a] (const Slice& s) { return s.start == a; });

    std::vector<Slice> result;

    for (const auto& s : slices)
    {
        if (oneStartsAtA && s.start < a)
            continue;

        const auto start = std::max (a, s.start);
        const auto end = std::min (s.start + s.length, b);

        if (start >= end)
            continue; // outside [a, b)

        auto copy = s;
        copy.setSpan (start, end);
        result.push_back (copy);
    }

    // No slice touches the range, so one slice covers all of it and the list is not empty.
    if (result.empty())
    {
        auto whole = Slice::spanning (a, b);
        whole.index = source;
        whole.source = source;
        whole.volume = 1.0f;
        whole.pitch = 1.0f;
        result.push_back (whole);
    }

    return result;
}

StepPlan buildStepPlan (const StepPlanInputs& in, std::mt19937& g, std::mt19937& f)
{
    StepPlan plan;
    // The bitsets hold maxPhraseSteps bits, so roles beyond that are left out of the plan.
    const auto steps = std::min (in.roles.size(), (size_t) maxPhraseSteps);
    plan.steps.assign (steps, StepChoice {});
    // Only the density curve in planFills clears bits; without it every step stays marked as
    // rendered.
    plan.keep.set();

    if (in.curves == nullptr || ! (in.available[0] || in.available[1]))
        return plan;

    planRoleSteps (plan, in, g);

    if (in.fills > 0.0f)
        planFills (plan, in, g, f);

    if (in.profile != nullptr)
        applyStyleProfile (plan, in);

    // Comes after the profile, so the accent shape scales gains already clamped there and can take
    // them below that floor.
    applyPhrasePresets (plan, in, g, f);
    return plan;
}
} // namespace quimber
