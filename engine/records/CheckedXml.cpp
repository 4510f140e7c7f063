/*
 * Turns stored text into XML elements only after checks of its own have shown that the framework's
 * parser can take it. The parsing paths meet in passesChecks, which runs the encoding, reference,
 * instruction and depth scans over raw bytes. The binary readers first unwrap the text from its
 * eight-byte header, and one of them also cuts large root values out before parsing. Refused text
 * and memory running out during a parse both come back as null. The scanners hold no state between
 * calls and work on a pointer and a length, so they need no zero terminator.
 */
#include "engine/records/CheckedXml.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace quimber
{
namespace
{
// Position just after the first occurrence of the terminator at or after i, or npos.
std::size_t skipPast (const char* text, std::size_t length, std::size_t i, const char* terminator) noexcept
{
    // Returning npos on a miss means callers must test for it before they index the text again.
    const std::size_t n = std::strlen (terminator);
    for (; i + n <= length; ++i)
        if (std::memcmp (text + i, terminator, n) == 0)
            return i + n;
    return std::string::npos;
}
} // namespace

// Each pass of the loop takes one whole character: the lead byte fixes how many bytes follow and
// which range the second may have, and the later ones need only the 10xxxxxx form.
bool isStrictUtf8 (const char* text, std::size_t length) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (text);
    for (std::size_t i = 0; i < length;)
    {
        const unsigned c = p[i];
        std::size_t extra = 0;
        // Four lead bytes narrow this range: e0 and f0 raise the lower end to shut out overlong
        // forms, ed lowers the upper end to shut out surrogates, and f4 lowers it to stop at
        // U+10FFFF. For example, ed a0 80 would be the surrogate U+D800 and fails because a0 is
        // above 9f.
        unsigned lowest = 0x80, highest = 0xbf; // range of the second byte
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        if (c >= 0xc2 && c <= 0xdf)
            extra = 1;
        else if (c == 0xe0)
        {
            extra = 2;
            lowest = 0xa0;
        }
        else if (c == 0xed)
        {
            extra = 2;
            highest = 0x9f;
        }
        else if (c >= 0xe1 && c <= 0xef)
            extra = 2;
        else if (c == 0xf0)
        {
            extra = 3;
            lowest = 0x90;
        }
        else if (c == 0xf4)
        {
            extra = 3;
            highest = 0x8f;
        }
        else if (c >= 0xf1 && c <= 0xf3)
            extra = 3;
        else
            return false;

        // The length test comes first so that p[i + 1] is read only when the whole sequence is
        // there. With length 5, i 3 and lead byte e2, two bytes remain but three are needed: 2 <=
        // 2 refuses it.
        if (length - i <= extra || p[i + 1] < lowest || p[i + 1] > highest)
            return false;
        for (std::size_t k = 2; k <= extra; ++k)
            if ((p[i + k] & 0xc0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

bool hasOnlyCompleteReferences (const char* text, std::size_t length) noexcept
{
    // Callers pass at no greater than length, so the unsigned subtraction cannot wrap.
    auto startsWith = [&] (std::size_t at, const char* name)
    {
        const std::size_t n = std::strlen (name);
        return length - at >= n && std::memcmp (text + at, name, n) == 0;
    };
    auto isDigit = [] (char c, bool hex)
    {
        return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
    };

    for (std::size_t i = 0; i < length; ++i)
    {
        if (text[i] != '&')
            continue;
        const std::size_t at = i + 1;
        if (startsWith (at, "amp;") || startsWith (at, "lt;") || startsWith (at, "gt;")
            || startsWith (at, "quot;") || startsWith (at, "apos;"))
            continue;
        // A numeric reference needs at least one character after the '#', and the next line reads
        // it.
        if (length - at < 2 || text[at] != '#')
            return false;
        const bool hex = text[at + 1] == 'x' || text[at + 1] == 'X';
        const std::size_t firstDigit = at + (hex ? 2 : 1);
        std::size_t end = firstDigit;
        // The digit count is capped at 8 hexadecimal or 12 decimal digits, leading zeros included.
        // In "&#x41;" the scan starts after the x, takes 4 and 1 and stops on the ';'. With a
        // ninth hexadecimal digit it would stop on that digit instead, and the test below refuses
        // the reference.
        while (end < length && end - firstDigit < (hex ? 8u : 12u) && isDigit (text[end], hex))
            ++end;
        if (end == firstDigit || end >= length || text[end] != ';')
            return false;
    }
    return true;
}

bool hasOnlyLeadingDeclaration (const char* text, std::size_t length) noexcept
{
    const std::string_view view (text, length);
    std::size_t from = 0;
    // The declaration counts only at the very first byte. After a leading blank, from stays 0 and
    // the search below finds the declaration itself, so such text is refused.
    if (view.rfind ("<?xml", 0) == 0)
    {
        from = view.find ("?>");
        if (from == std::string_view::npos)
            return false;
    }
    return view.find ("<?", from) == std::string_view::npos;
}

// One pass with a depth counter and no recursion, so hostile nesting costs no stack here. For
// "<a><b/></a>" depth goes 1, stays 1 for the self-closing b and returns to 0, while deepest
// reaches 2.
int measureXmlDepth (const char* text, std::size_t length, int maxDepth) noexcept
{
    int depth = 0, deepest = 0;
    std::size_t i = 0;
    while (i < length)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }

        // Comments and CDATA are skipped whole, because a '<' or a quote inside them is not markup
        // and would upset the depth or the quote tracking.
        if (length - i >= 4 && std::memcmp (text + i, "<!--", 4) == 0)
            i = skipPast (text, length, i + 4, "-->");
        else if (length - i >= 9 && std::memcmp (text + i, "<![CDATA[", 9) == 0)
            i = skipPast (text, length, i + 9, "]]>");
        else if (length - i >= 2 && text[i + 1] == '?')
        {
            // Inside an element the framework's parser loops forever on a processing
            // instruction followed by text; none of our documents has one there.
            if (depth > 0)
                return -1;
            i = skipPast (text, length, i + 2, "?>");
        }
        else
        {
            const bool closing = length - i >= 2 && text[i + 1] == '/';
            const bool declaration = length - i >= 2 && text[i + 1] == '!';
            // Find the end of the tag, stepping over quoted attribute values.
            std::size_t j = i + 1;
            // Holds the quote character that is open, or 0. Only the same character closes it, so
            // an apostrophe inside a double-quoted value changes nothing, and a '>' in a value
            // does not end the tag.
            char quote = 0;
            for (; j < length; ++j)
            {
                const char c = text[j];
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
                else if (c == 'b' && ! closing && ! declaration && length - j >= 7 && std::memcmp (text + j, "base64:", 7) == 0)
                    return -1; // the framework's tree would decode it, sizing a block from the text
            }
            if (j >= length)
                return -1;

            // Surplus closing tags leave depth at 0, so they cannot offset elements opened later
            // and hide how deep those go. Names are not matched here.
            if (closing)
                depth = depth > 0 ? depth - 1 : 0;
            else if (! declaration)
            {
                // The character before the '>' decides: in <a b="/"> that is the closing quote, so
                // the slash in the value does not make the tag self-closing.
                const bool selfClosing = text[j - 1] == '/';
                deepest = std::max (deepest, depth + 1);
                if (! selfClosing)
                    ++depth;
                // Stopping here returns maxDepth + 1, which is enough for a caller to refuse the
                // text.
                if (deepest > maxDepth)
                    return deepest;
            }
            i = j + 1;
        }

        // Catches a comment, CDATA section or instruction whose terminator was not found, before
        // the loop could end as if the text were complete.
        if (i == std::string::npos)
            return -1;
    }
    return deepest;
}

namespace
{
// The framework's UTF-8 reader steps past the end of malformed sequences and decodes overlong
// forms (C0 BC reads as '<', unseen by the markup checks): those are refused with the rest.
bool passesChecks (const char* text, std::size_t length, int maxDepth) noexcept
{
    // The upper bound belongs to the parse step, which casts the length to int.
    if (text == nullptr || length == 0 || length > (std::size_t) std::numeric_limits<int>::max())
        return false;
    if (! isStrictUtf8 (text, length) || ! hasOnlyCompleteReferences (text, length) || ! hasOnlyLeadingDeclaration (text, length))
        return false;
    // Both a markup failure (-1) and too much nesting fail the range test below.
    const int depth = measureXmlDepth (text, length, maxDepth);
    return depth >= 0 && depth <= maxDepth;
}

} // namespace

std::unique_ptr<juce::XmlElement> parseXmlChecked (const char* text, std::size_t length, int maxDepth)
{
    if (! passesChecks (text, length, maxDepth))
        return nullptr;
    try
    {
        return juce::parseXML (juce::String::fromUTF8 (text, (int) length));
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

std::unique_ptr<juce::XmlElement> parseXmlChecked (const juce::MemoryBlock& utf8, int maxDepth)
{
    return parseXmlChecked (static_cast<const char*> (utf8.getData()), utf8.getSize(), maxDepth);
}

namespace
{
// The text and length of the framework's binary wrapper, or null.
const char* wrappedText (const void* data, std::size_t size, std::size_t maxTextBytes, std::size_t& length) noexcept
{
    constexpr juce::uint32 magic = 0x21324356;
    // Eight header bytes and at least one byte of text are required, which also keeps size - 8
    // below from wrapping.
    if (data == nullptr || size <= 8)
        return nullptr;
    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return nullptr;

    const std::size_t declared = juce::ByteOrder::littleEndianInt (bytes + 4);
    // The declared length is compared with what is left rather than added to 8. With 20 bytes of
    // data, at most 12 may be declared.
    if (declared == 0 || declared > size - 8 || declared > maxTextBytes)
        return nullptr;

    // The text may end with the wrapper's zero byte; the parser stops there anyway.
    length = declared;
    // Text made up of zero bytes alone ends with length 0, which passesChecks then refuses.
    while (length > 0 && bytes[8 + length - 1] == 0)
        --length;
    return bytes + 8;
}

// ASCII only. A root or attribute name with other characters makes findRootValues give up, and the
// text is then parsed with nothing lifted.
bool isNameChar (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':' || c == '.';
}

bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A half-open range of offsets into the text. An end of 0 marks a span not yet set, which no real
// value can have, since a tag name and an opening quote come before it.
struct Span
{
    std::size_t start = 0, end = 0;
};

// The value spans of the named attributes of the root start tag (first occurrence each, left empty
// when absent or holding a reference); false when the tag cannot be followed.
bool findRootValues (const char* text, std::size_t length, const std::vector<juce::String>& names, std::vector<Span>& spans)
{
    std::size_t i = 0;
    // The three helpers share i. After a failed skipPastText it holds npos, so the caller has to
    // return at once.
    auto skipSpace = [&] { while (i < length && isSpace (text[i])) ++i; };
    auto at = [&] (const char* s) { const auto n = std::strlen (s); return length - i >= n && std::memcmp (text + i, s, n) == 0; };
    auto skipPastText = [&] (const char* terminator) { i = skipPast (text, length, i, terminator); return i != std::string::npos; };

    skipSpace();
    if (at ("<?") && ! skipPastText ("?>"))
        return false;
    for (;;)
    {
        skipSpace();
        if (at ("<!--"))
        {
            if (! skipPastText ("-->"))
                return false;
        }
        else if (at ("<!"))
        {
            if (! skipPastText (">"))
                return false;
        }
        else
            break;
    }
    // Past the declaration, comments and "<!" markup, the next thing must be the root's start tag.
    if (! at ("<") || i + 1 >= length || ! isNameChar (text[i + 1]))
        return false;
    for (++i; i < length && isNameChar (text[i]); ++i) {}

    spans.assign (names.size(), Span {});
    for (;;)
    {
        skipSpace();
        if (i >= length)
            return false;
        if (text[i] == '/' || text[i] == '>')
            return true;
        const auto nameStart = i;
        for (; i < length && isNameChar (text[i]); ++i) {}
        if (i == nameStart)
            return false;
        const std::string_view name (text + nameStart, i - nameStart);
        skipSpace();
        if (i >= length || text[i] != '=')
            return false;
        ++i;
        skipSpace();
        if (i >= length || (text[i] != '"' && text[i] != '\''))
            return false;
        const char quote = text[i++];
        const auto* close = static_cast<const char*> (std::memchr (text + i, quote, length - i));
        if (close == nullptr)
            return false;
        const auto valueEnd = (std::size_t) (close - text);

        // A value with an '&' is not given a span, because a raw view would hand back the
        // reference undecoded. It stays in the text for the parser to resolve.
        for (std::size_t n = 0; n < names.size(); ++n)
            if (spans[n].end == 0 && name == std::string_view (names[n].toRawUTF8())
                && std::memchr (text + i, '&', valueEnd - i) == nullptr)
                spans[n] = { i, valueEnd };
        i = valueEnd + 1;
    }
}
} // namespace

std::unique_ptr<juce::XmlElement> parseXmlChecked (const juce::String& text, int maxDepth)
{
    // The stored bytes themselves (getNumBytesAsUTF8 re-counts decoded characters).
    const char* bytes = text.toRawUTF8();
    if (! passesChecks (bytes, std::strlen (bytes), maxDepth))
        return nullptr;
    try
    {
        return juce::parseXML (text);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

// Cuts the root's start tag out, closes it as an empty element and parses just that, so the cost
// does not grow with the children. A leading declaration is stepped over and not passed on.
std::unique_ptr<juce::XmlElement> parseRootElementChecked (const juce::String& text)
{
    const char* p = text.toRawUTF8();
    const auto isSpace = [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (isSpace (*p))
        ++p;
    if (std::strncmp (p, "<?xml", 5) == 0)
    {
        const char* end = std::strstr (p, "?>");
        if (end == nullptr)
            return nullptr;
        p = end + 2;
        while (isSpace (*p))
            ++p;
    }
    // The tests run left to right, so p[1] is read only after a '<', where it is at worst the
    // terminating zero.
    if (p[0] != '<' || p[1] == '?' || p[1] == '!' || p[1] == '/' || p[1] == 0)
        return nullptr;

    // The start tag ends at the first '>' outside a quoted value.
    const char* q = p + 1;
    for (char quote = 0; *q != 0 && (quote != 0 || *q != '>'); ++q)
        if (quote != 0 && *q == quote)
            quote = 0;
        else if (quote == 0 && (*q == '"' || *q == '\''))
            quote = *q;
    if (*q != '>')
        return nullptr;

    // The copy leaves out the '>' so that a missing '/' can go before it: <a b="1"> becomes <a
    // b="1"/>, and a tag that already closes itself keeps its single slash.
    std::string startTag (p, (std::size_t) (q - p));
    if (startTag.back() != '/')
        startTag += '/';
    startTag += '>';
    return parseXmlChecked (startTag.data(), startTag.size());
}

std::unique_ptr<juce::XmlElement> readBinaryXmlLifting (const void* data, std::size_t size, std::size_t maxTextBytes,
                                                        const std::vector<juce::String>& names,
                                                        std::vector<LiftedValue>& values, int maxDepth)
{
    // Filled before anything can fail, so the caller finds one entry per name, marked as not
    // lifted, even when null is returned.
    values.assign (names.size(), LiftedValue {});
    std::size_t length = 0;
    const char* text = wrappedText (data, size, maxTextBytes, length);
    // The checks run on the full text here, because the values cut out below are absent from the
    // text that parseXmlChecked sees.
    if (text == nullptr || ! passesChecks (text, length, maxDepth))
        return nullptr;

    std::vector<Span> spans;
    if (! findRootValues (text, length, names, spans))
        return parseXmlChecked (text, length, maxDepth);

    // Keeps only names with a value to cut; absent and empty ones both have end equal to start.
    std::vector<std::size_t> order;
    for (std::size_t n = 0; n < spans.size(); ++n)
        if (spans[n].end > spans[n].start)
            order.push_back (n);
    // The names come in the caller's order but the text is copied front to back, so the cuts must
    // be in text order. The names must differ, as each start has to lie at or after the previous
    // end.
    std::sort (order.begin(), order.end(), [&] (auto a, auto b) { return spans[a].start < spans[b].start; });

    std::unique_ptr<juce::XmlElement> xml;
    try
    {
        std::string reduced;
        std::size_t from = 0, liftedBytes = 0;
        for (auto n : order)
            liftedBytes += spans[n].end - spans[n].start;
        // Reserving the exact size avoids regrowth. In <T wav="AAAA" b="1"/> the span is 8 to 12,
        // so 21 bytes shrink to 17 and the attribute stays as wav="".
        reduced.reserve (length - liftedBytes);
        for (auto n : order)
        {
            reduced.append (text + from, spans[n].start - from);
            from = spans[n].end;
        }
        reduced.append (text + from, length - from);
        xml = parseXmlChecked (reduced.data(), reduced.size(), maxDepth);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
    if (xml == nullptr)
        return nullptr;

    // Only what the framework's parser itself took as that attribute (it stops at a malformed one).
    for (auto n : order)
        if (xml->hasAttribute (names[n]) && xml->getStringAttribute (names[n]).isEmpty())
            values[n] = { text + spans[n].start, spans[n].end - spans[n].start, true };
    return xml;
}

std::unique_ptr<juce::XmlElement> readBinaryXml (const void* data, std::size_t size, std::size_t maxTextBytes, int maxDepth)
{
    std::size_t length = 0;
    const char* text = wrappedText (data, size, maxTextBytes, length);
    return text != nullptr ? parseXmlChecked (text, length, maxDepth) : nullptr;
}
} // namespace quimber
