#pragma once

// Shared by the records fuzz targets (header only, so it is no target of its own).
#include "engine/CheckedXml.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace records_fuzz
{
// juce::MemoryBlock's == passes null to memcmp for empty blocks.
inline bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() && (a.getSize() == 0 || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}

// True when the bytes hold "<?" anywhere after a leading declaration, quoted or not. Once an
// attribute is malformed the framework's parser loses track of quotes, and a processing
// instruction followed by text inside an element makes it loop forever; our writers
// escape '<' in values, so "<?" never appears in what they write.
inline bool hasInnerProcessingInstruction (const char* text, std::size_t size)
{
    const std::string_view view (text, size);
    std::size_t from = 0;

    if (view.rfind ("<?xml", 0) == 0)
    {
        from = view.find ("?>");

        if (from == std::string_view::npos)
            return true;
    }

    return view.find ("<?", from) != std::string_view::npos;
}

// Stored XML reaches the readers the way the state readers parse it: through the checked
// parser, which keeps from the framework's parser the text it reads past or loops on
// (cut-off or overlong UTF-8, cut-off references, depth), and without any inner
// processing instruction.
inline std::unique_ptr<juce::XmlElement> parseStoredXml (const std::uint8_t* data, std::size_t size)
{
    const auto* text = reinterpret_cast<const char*> (data);

    if (hasInnerProcessingInstruction (text, size))
        return nullptr;

    return quimber::parseXmlChecked (text, size);
}
} // namespace records_fuzz
