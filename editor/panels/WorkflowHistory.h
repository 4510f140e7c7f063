#pragma once

#include "engine/records/RenderedTake.h"

#include <cstdint>
#include <memory>
#include <vector>

// The workflow panel's take history: shared takes, oldest first, with one live-curves tree
// (possibly invalid) per entry and the index of the current entry (-1 = none).
namespace quimber
{
struct TakeHistoryLimits
{
    static constexpr std::size_t maxEntries = 12;
    static constexpr std::uint64_t maxBytes = 67108864; // 64 MiB
    static constexpr std::size_t keptEntries = 2;       // trimming never goes below this
};

// What one take holds in memory: its WAV bytes, 80 bytes per slice of both lists and
// 4 bytes per audio sample of every arrangement event.
std::uint64_t takeMemoryBytes (const RenderedTake& take);

// The sum over the distinct takes of the history (a take held twice counts once).
std::uint64_t historyMemoryBytes (const std::vector<std::shared_ptr<RenderedTake>>& history);

// Drops the entries after index (the redo branch), appends take and curves, removes the oldest
// entries while the limits are exceeded and makes the new entry current. A null take is refused.
void pushHistoryEntry (std::vector<std::shared_ptr<RenderedTake>>& history, std::vector<juce::ValueTree>& curves,
                       int& index, std::shared_ptr<RenderedTake> take, juce::ValueTree entryCurves);
} // namespace quimber
