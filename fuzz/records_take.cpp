// Take reader fed from XML text, with and without allowEmptyWav: null or a complete take,
// and a take it accepts must reload from its own writer's tree.
#include "FuzzTarget.h"
#include "engine/records/RenderedTake.h"

#include "records_common.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Runs the same tree through the reader in both modes and aborts when an accepted take breaks a
// limit or changes on reloading.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto xml = records_fuzz::parseStoredXml (data, size);

    if (xml == nullptr)
        return 0;

    const auto tree = juce::ValueTree::fromXml (*xml);

    for (const bool allowEmptyWav : { false, true })
    {
        const auto take = quimber::RenderedTake::fromValueTree (tree, allowEmptyWav);

        // Refusing the input is a valid outcome.
        if (take == nullptr)
            continue;

        if (take->pattern.size() != 16 || (! allowEmptyWav && take->wav.isEmpty()))
            std::abort();

        // Written as a negated range test so that NaN, which fails both comparisons, aborts too.
        for (const auto v : take->overview)
            if (! (v >= 0.0f && v <= 1.0f))
                std::abort();

        for (const auto& list : take->slices)
            if (list.size() > (std::size_t) quimber::maxSlicesPerSource)
                std::abort();

        // Reloads with the same flag, because a take accepted with an empty WAV may be refused
        // without it. Slice lists are compared by length only, the WAV byte for byte.
        const auto again = quimber::RenderedTake::fromValueTree (quimber::RenderedTake::toValueTree (*take), allowEmptyWav);

        if (again == nullptr || ! records_fuzz::sameBytes (again->wav, take->wav) || again->seed != take->seed
            || again->slices[0].size() != take->slices[0].size() || again->slices[1].size() != take->slices[1].size()
            || again->arrangement.isValid() != take->arrangement.isValid())
            std::abort();
    }

    return 0;
}
