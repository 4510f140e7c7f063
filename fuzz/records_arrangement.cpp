// Arrangement reader fed from XML text: it must return a valid arrangement or the default,
// and what it returns must survive its own writer.
#include "FuzzTarget.h"
#include "engine/records/Arrangement.h"

#include "records_common.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto xml = records_fuzz::parseStoredXml (data, size);

    if (xml == nullptr)
        return 0;

    const auto a = quimber::Arrangement::fromValueTree (juce::ValueTree::fromXml (*xml));

    if (! a.isValid())
    {
        if (! a.events.empty() || a.frames != 0)
            std::abort();

        return 0;
    }

    const auto again = quimber::Arrangement::fromValueTree (a.toValueTree());

    if (! again.isValid() || again.events.size() != a.events.size() || again.seed != a.seed || again.frames != a.frames)
        std::abort();

    for (std::size_t i = 0; i < a.events.size(); ++i)
        if (again.events[i].id != a.events[i].id || again.events[i].audio != a.events[i].audio)
            std::abort();

    return 0;
}
