/*
 * Keeps a linear list of rendered takes within an entry limit and a byte limit. A push cuts the
 * entries after the current index, appends the new take with its curves, then trims both lists
 * from the front in step and points the index at the end. The byte total it trims by is summed
 * from a per-take estimate.
 */
#include "editor/panels/WorkflowHistory.h"

#include <algorithm>

namespace quimber
{
std::uint64_t takeMemoryBytes (const RenderedTake& take)
{
    std::uint64_t bytes = take.wav.getSize();
    bytes += 80u * (std::uint64_t) (take.slices[0].size() + take.slices[1].size());

    for (const auto& e : take.arrangement.events)
        bytes += 4u * (std::uint64_t) e.audio.size();

    return bytes;
}

std::uint64_t historyMemoryBytes (const std::vector<std::shared_ptr<RenderedTake>>& history)
{
    std::uint64_t total = 0;

    for (std::size_t i = 0; i < history.size(); ++i)
    {
        const auto* take = history[i].get();

        // Compares pointers, not contents: a second pointer to one object adds nothing, while two
        // clones of the same take both count. The null test comes first, as an empty entry has
        // nothing to measure.
        if (take == nullptr || std::any_of (history.begin(), history.begin() + (std::ptrdiff_t) i,
                                            [take] (const auto& earlier) { return earlier.get() == take; }))
            continue;

        total += takeMemoryBytes (*take);
    }

    return total;
}

void pushHistoryEntry (std::vector<std::shared_ptr<RenderedTake>>& history, std::vector<juce::ValueTree>& curves,
                       int& index, std::shared_ptr<RenderedTake> take, juce::ValueTree entryCurves)
{
    if (take == nullptr)
        return;

    // The two lists always have the same length; keep them so even if a caller broke that.
    curves.resize (history.size());

    // With 5 entries and index 2, keep is 3 and the last two go. Index -1 gives 0, so a push
    // without a current entry empties both lists first.
    const auto keep = (std::size_t) juce::jlimit (0, (int) history.size(), index + 1);
    history.resize (keep);
    curves.resize (keep);

    history.push_back (std::move (take));
    curves.push_back (std::move (entryCurves));

    // Two entries stay even when they alone exceed the byte limit, so the take just pushed is
    // never trimmed away.
    while (history.size() > TakeHistoryLimits::keptEntries
           && (history.size() > TakeHistoryLimits::maxEntries || historyMemoryBytes (history) > TakeHistoryLimits::maxBytes))
    {
        history.erase (history.begin());
        curves.erase (curves.begin());
    }

    index = (int) history.size() - 1;
}
} // namespace quimber
