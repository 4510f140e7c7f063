#pragma once

#include "engine/records/RenderedTake.h"

#include <memory>

namespace quimber::test
{
// A small complete take: a short stereo WAV whose samples depend on level (so takes of
// different levels have different WAV bytes), style name label, Controls with "bpm", a valid
// arrangement and a few slices of each source.
RenderedTake makeWorkflowTake (const juce::String& label, float level, double bpm = 123.4);

std::shared_ptr<RenderedTake> makeSharedWorkflowTake (const juce::String& label, float level);

// A take whose memory figure is exactly bytes: uninitialised WAV bytes (never read), nothing else.
std::shared_ptr<RenderedTake> makeTakeOfSize (std::uint64_t bytes);
} // namespace quimber::test
