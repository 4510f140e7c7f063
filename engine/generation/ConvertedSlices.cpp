/*
 * Moves slices between audio rates without letting rounding errors pile up. Each conversion to a
 * copy remembers the spans it produced beside the matching spans in the decoded file; the next one
 * recognises untouched slices by their exact span and starts again from the remembered position.
 * For this to work, the list must come from the audio that the previous conversion led to.
 */
#include "engine/generation/ConvertedSlices.h"
#include "engine/generation/GenerationDraws.h"

#include <algorithm>

namespace
{
// An end that is not above 0 means the slice only knows its length.
std::int64_t effectiveEnd (const Slice& s) noexcept
{
    return s.end > 0 ? s.end : s.start + s.length;
}

ConvertedSlices::Span moved (std::int64_t start, std::int64_t end, double fromRate, double toRate, std::int64_t frames) noexcept
{
    const double f = toRate / fromRate;
    // The inner maximum keeps the clamp bounds ordered when the audio has no frames.
    const auto s = std::clamp<std::int64_t> (quimber::roundHalfAway ((double) start * f), 0, std::max<std::int64_t> (frames - 1, 0));
    const auto e = quimber::roundHalfAway ((double) end * f);
    // Keeps at least one frame: halving the rate turns 3..4 into a start of 2 (1.5 rounded) and an
    // end of 2, so the end becomes 3.
    return { s, e >= s + 1 ? std::min (frames, e) : s + 1 };
}
} // namespace

void ConvertedSlices::convert (std::vector<Slice>& list, Audio ownAudio, Audio from, Audio to)
{
    std::vector<Span> anchors;
    anchors.reserve (list.size());
    std::vector<bool> fromAnchor (list.size(), from.isOwn);

    if (from.isOwn)
    {
        for (const auto& s : list)
            anchors.push_back ({ s.start, effectiveEnd (s) });
    }
    else
    {
        // The spans the last conversion produced, sorted, to find each slice that still lies there.
        std::vector<std::size_t> order (std::min (converted.size(), own.size()));
        for (std::size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        const auto before = [this] (std::size_t a, std::size_t b)
        {
            return converted[a].start != converted[b].start ? converted[a].start < converted[b].start
                                                            : converted[a].end < converted[b].end;
        };
        // Sorted by start, then end, the same order the binary search below relies on.
        std::stable_sort (order.begin(), order.end(), before);
        std::vector<bool> taken (order.size(), false);

        for (std::size_t i = 0; i < list.size(); ++i)
        {
            const Span span { list[i].start, effectiveEnd (list[i]) };
            auto it = std::lower_bound (order.begin(), order.end(), span, [this] (std::size_t k, const Span& x)
            {
                return converted[k].start != x.start ? converted[k].start < x.start : converted[k].end < x.end;
            });

            // Different slices can round to the same span. Skipping entries already taken gives
            // each its own remembered position.
            while (it != order.end() && converted[*it].start == span.start && converted[*it].end == span.end
                   && taken[(std::size_t) (it - order.begin())])
                ++it;

            if (it != order.end() && converted[*it].start == span.start && converted[*it].end == span.end)
            {
                taken[(std::size_t) (it - order.begin())] = true;
                anchors.push_back (own[*it]);
                fromAnchor[i] = true;
            }
            else
            {
                // This estimate serves later conversions; the current one moves the slice directly
                // from its present rate, which avoids rounding twice.
                anchors.push_back (moved (span.start, span.end, from.rate, ownAudio.rate, ownAudio.frames));
            }
        }
    }

    std::vector<Span> result;
    result.reserve (list.size());

    for (std::size_t i = 0; i < list.size(); ++i)
    {
        const auto span = to.isOwn          ? anchors[i]
                          : fromAnchor[i]   ? moved (anchors[i].start, anchors[i].end, ownAudio.rate, to.rate, to.frames)
                                            : moved (list[i].start, effectiveEnd (list[i]), from.rate, to.rate, to.frames);
        list[i].setSpan (span.start, span.end);
        result.push_back (span);
    }

    // The list now holds the decoded file's positions itself, so the remembered pairs are no
    // longer needed.
    if (to.isOwn)
    {
        forget();
        return;
    }

    // Entry k of both lists must describe the same slice, so they are replaced together.
    converted = std::move (result);
    own = std::move (anchors);
}

void ConvertedSlices::forget() noexcept
{
    converted.clear();
    converted.shrink_to_fit();
    own.clear();
    own.shrink_to_fit();
}
