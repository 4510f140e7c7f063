#pragma once

// Shared by the records fuzz targets (header only, so it is no target of its own).
#include "engine/CheckedXml.h"

#include <juce_core/juce_core.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

namespace records_fuzz
{
// juce::MemoryBlock's == passes null to memcmp for empty blocks.
inline bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() && (a.getSize() == 0 || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}

// True when the text holds a processing instruction other than a leading declaration.
// The framework's parser loops forever on one followed by text inside an element
// ("<A><?x?>x</A>"); our writers never write one.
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

// True when every '&' starts a complete reference of the kinds the framework's writer
// emits. Its parser steps past the end of the text on a cut-off "&#x" reference.
inline bool hasOnlyCompleteReferences (const char* text, std::size_t size)
{
    const std::string_view view (text, size);

    for (auto pos = view.find ('&'); pos != std::string_view::npos; pos = view.find ('&', pos + 1))
    {
        const auto rest = view.substr (pos + 1);
        const auto isNamed = [&rest] (std::string_view name) { return rest.substr (0, name.size()) == name; };

        if (isNamed ("amp;") || isNamed ("lt;") || isNamed ("gt;") || isNamed ("quot;") || isNamed ("apos;"))
            continue;

        if (rest.size() < 2 || rest[0] != '#')
            return false;

        const bool hex = rest[1] == 'x' || rest[1] == 'X';
        const auto firstDigit = hex ? (std::size_t) 2 : (std::size_t) 1;
        auto end = firstDigit;

        while (end < rest.size() && end - firstDigit < (hex ? 8u : 12u)
               && (hex ? std::isxdigit ((unsigned char) rest[end]) != 0 : (rest[end] >= '0' && rest[end] <= '9')))
            ++end;

        if (end == firstDigit || end >= rest.size() || rest[end] != ';')
            return false;
    }

    return true;
}

// Stored XML reaches the readers the way the state readers should parse it: valid UTF-8
// only (the framework's parser reads past the end of text cut inside a multi-byte
// sequence), no processing instruction inside, only complete character references, and no
// deeper than stored documents may be.
inline std::unique_ptr<juce::XmlElement> parseStoredXml (const std::uint8_t* data, std::size_t size)
{
    const auto* text = reinterpret_cast<const char*> (data);

    if (size == 0 || size > (std::size_t) std::numeric_limits<int>::max()
        || ! juce::CharPointer_UTF8::isValidString (text, (int) size) || hasInnerProcessingInstruction (text, size)
        || ! hasOnlyCompleteReferences (text, size))
        return nullptr;

    return quimber::parseXmlChecked (text, size);
}
} // namespace records_fuzz
