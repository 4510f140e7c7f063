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

// Strict UTF-8 (no overlong forms, surrogates or values past U+10FFFF). The framework's own
// check lets overlong forms through and its parser then reads C0 BC as '<'.
inline bool isStrictUtf8 (const char* text, std::size_t size)
{
    const auto* p = reinterpret_cast<const unsigned char*> (text);

    for (std::size_t i = 0; i < size;)
    {
        const auto c = p[i];
        std::size_t extra = 0;
        unsigned lowest = 0x80, highest = 0xbf; // range of the second byte

        if (c < 0x80)            { ++i; continue; }
        else if (c >= 0xc2 && c <= 0xdf) extra = 1;
        else if (c == 0xe0)      { extra = 2; lowest = 0xa0; }
        else if (c == 0xed)      { extra = 2; highest = 0x9f; }
        else if (c >= 0xe1 && c <= 0xef) extra = 2;
        else if (c == 0xf0)      { extra = 3; lowest = 0x90; }
        else if (c == 0xf4)      { extra = 3; highest = 0x8f; }
        else if (c >= 0xf1 && c <= 0xf3) extra = 3;
        else return false;

        if (size - i <= extra || p[i + 1] < lowest || p[i + 1] > highest)
            return false;

        for (std::size_t k = 2; k <= extra; ++k)
            if ((p[i + k] & 0xc0) != 0x80)
                return false;

        i += extra + 1;
    }

    return true;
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

// Stored XML reaches the readers the way the state readers should parse it: strict UTF-8
// only (the framework's parser reads past the end of text cut inside a multi-byte
// sequence, and decodes overlong forms), no processing instruction inside, only complete character references, and no
// deeper than stored documents may be.
inline std::unique_ptr<juce::XmlElement> parseStoredXml (const std::uint8_t* data, std::size_t size)
{
    const auto* text = reinterpret_cast<const char*> (data);

    if (size == 0 || size > (std::size_t) std::numeric_limits<int>::max()
        || ! isStrictUtf8 (text, size) || hasInnerProcessingInstruction (text, size)
        || ! hasOnlyCompleteReferences (text, size))
        return nullptr;

    return quimber::parseXmlChecked (text, size);
}
} // namespace records_fuzz
