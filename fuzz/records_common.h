#pragma once

// Shared by the records fuzz targets (header only, so it is no target of its own).
#include "engine/records/CheckedXml.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace records_fuzz
{
// juce::MemoryBlock's == passes null to memcmp for empty blocks.
inline bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() && (a.getSize() == 0 || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}

// Stored XML reaches the readers the way the state readers parse it: through the checked
// parser, which keeps from the framework's parser the text it reads past or loops on.
inline std::unique_ptr<juce::XmlElement> parseStoredXml (const std::uint8_t* data, std::size_t size)
{
    return quimber::parseXmlChecked (reinterpret_cast<const char*> (data), size);
}
} // namespace records_fuzz
