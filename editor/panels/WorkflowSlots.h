#pragma once

#include "engine/records/RenderedTake.h"

#include <memory>

// The variation slots V1-V4: deep copies of takes, and what a card shows of one.
namespace quimber
{
constexpr int variationSlotCount = 4;

// A new take with every field copied and its Controls and live-curves trees copied deeply,
// so edits of the copy never reach the original; null for null.
std::shared_ptr<RenderedTake> cloneTake (const std::shared_ptr<RenderedTake>& take);

// The slot's take is the current one when both exist and their WAV bytes are equal.
bool isSameRender (const RenderedTake* slot, const RenderedTake* current);

// Style name + " / " + the Controls tempo with one decimal + " BPM"; empty without a take.
juce::String slotInfoText (const RenderedTake* take);
} // namespace quimber
