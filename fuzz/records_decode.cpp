// Feeds arbitrary text to decodeMemoryBlock under a few limits. A refusal leaves an empty
// block; an accepted block has the declared count, within the limit, and survives
// our encoder.
#include "FuzzTarget.h"
#include "engine/records/StoredBlocks.h"
#include "engine/records/StoredValues.h"
#include "records_common.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);

    for (const std::size_t limit : { (std::size_t) 0, (std::size_t) 64, (std::size_t) 100663296, (std::size_t) -1 })
    {
        juce::MemoryBlock block ("stale", 5);

        if (! decodeMemoryBlock (text, block, limit))
        {
            if (block.getSize() != 0)
                std::abort();

            continue;
        }

        if (text.isEmpty())
        {
            if (block.getSize() != 0)
                std::abort();

            continue;
        }

        std::int64_t declared = -1;

        if (quimber::parseDecimalInt64 (text, declared) != quimber::DecimalParse::ok
            || (std::int64_t) block.getSize() != declared || block.getSize() > limit)
            std::abort();

        // The last character may carry unused bits, so compare the bytes, not the text.
        juce::MemoryBlock again;

        if (! decodeMemoryBlock (quimber::encodeMemoryBlock (block), again, limit) || ! records_fuzz::sameBytes (again, block))
            std::abort();
    }

    return 0;
}
