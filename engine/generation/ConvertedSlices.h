#pragma once

#include "engine/records/Slice.h"

#include <cstdint>
#include <vector>

// Keeps one slice list of a source in step with the source's audio through rate conversions.
// Every conversion starts from the positions the slices have at the source's own rate (the
// decoded file), so a list converted there and back is the list it was, and two conversions to
// one rate give the same positions. A slice that was added, moved or replaced at a converted
// rate has no such position yet: it is moved from where it lies, and from then on its position
// at the source's own rate is the one that conversion gives it.
class ConvertedSlices
{
public:
    // The audio a list belongs to: its rate, its length in frames, and whether it is the decoded
    // file itself rather than a converted copy.
    struct Audio
    {
        double rate = 0.0;
        std::int64_t frames = 0;
        bool isOwn = false;
    };

    // Moves every slice of list from the audio `from` to the audio `to`; own is the decoded
    // file. A start lands on llround (start x f), within the new length, and an end on
    // llround (end x f), at least one frame after the start and at most the new length, with f
    // the ratio of the rates it is moved between; the slices' other fields stay.
    void convert (std::vector<Slice>& list, Audio own, Audio from, Audio to);

    // Drops what is kept (a new or cleared source).
    void forget() noexcept;

    struct Span
    {
        std::int64_t start = 0, end = 0; // end exclusive
    };

private:
    // The list as the last conversion to a copy left it, and each slice's span in the decoded file.
    std::vector<Span> converted;
    std::vector<Span> own;
};
