#pragma once

#include "engine/curves/EventCurves.h"
#include "engine/records/Slice.h"
#include "engine/generation/SourceSelection.h"
#include "engine/styles/StyleProfiles.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

// The first half of take generation: which step of the phrase plays which slice, for how long
// and how loud. Pure functions of their inputs and the two generators, so tests can drive them.
namespace quimber
{
// The plan of one sixteenth-note step.
struct StepChoice
{
    std::int32_t source = -1;     // -1 rest, 0 Source A, 1 Source B
    std::int32_t sliceStart = 0;  // first sample of the chosen slice in its source
    std::int32_t length = 0;      // planned length in frames
    float gain = 1.0f;            // the step's level, the event's velocity
};

constexpr int maxPhraseSteps = 64;

struct StepPlan
{
    std::vector<StepChoice> steps;            // one per step of the role string
    std::bitset<maxPhraseSteps> useFillGenerator; // the step's later draws come from F
    std::bitset<maxPhraseSteps> keep;             // a fill on this step is rendered
};

// Everything the plan reads besides the generators. Lengths are in frames at the take rate.
struct StepPlanInputs
{
    std::string roles;                                   // 16 to 64 of '0', '1', '2'
    std::array<const std::vector<Slice>*, 2> candidates { nullptr, nullptr }; // per source
    std::array<bool, 2> available { false, false };      // source loaded with candidates
    float silenceProbability = 0.0f;                     // 0..1
    float groove = 0.0f;                                 // Slice Shape / 100
    float fills = 0.0f;                                  // 0..1
    std::array<int, 2> variety { 1, 1 };                 // Variety A, B
    std::int32_t stepSamples = 0;
    std::int32_t minLength = 0;
    std::int32_t maxLength = 0;
    std::int32_t spreadSamples = 0;
    std::int32_t framesPerStep = 0;
    const StyleProfile* profile = nullptr;               // null: no style-profile rules
    const EventCurves* curves = nullptr;                 // phrase presets and curves; required
};

// The slices of a source inside its selection. n is the source's frame count, or -1 when the
// source has no buffer; a whole-source selection (or no buffer) gives the list unchanged.
// An empty result is possible only for an empty list with a whole-source selection.
std::vector<Slice> candidateSlices (const std::vector<Slice>& slices, std::int64_t n,
                                    const SourceSelection& selection, int source);

// The step plan: role steps with silence, fills with the fill generator, style-profile rules and
// the accent and density presets. Seeds nothing: G and F arrive seeded. At least one source
// must be available. Writes the per-step log lines.
StepPlan buildStepPlan (const StepPlanInputs& in, std::mt19937& g, std::mt19937& f);
} // namespace quimber
