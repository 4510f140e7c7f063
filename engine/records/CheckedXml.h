#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace quimber
{
// The deepest element nesting any stored document of ours may have. The framework's parser
// recurses once per level, so deeper text is refused before it reaches it.
constexpr int maxStoredXmlDepth = 64;

// Deepest element nesting of XML text, or -1 when the markup is cut off (an unclosed tag,
// comment, CDATA section or quoted value), holds a processing instruction inside an element,
// which the framework's parser cannot get past, or names anything "base64:..." inside a tag:
// juce::ValueTree::fromXml decodes such attributes with a size taken from the text unchecked
// ("-1." asks for SIZE_MAX bytes). Every stored document becomes a tree only through
// parseXmlChecked, so none of them can carry one. Stops counting once maxDepth is passed.
int measureXmlDepth (const char* text, std::size_t length, int maxDepth) noexcept;

// Strict UTF-8: no overlong forms, surrogates or values past U+10FFFF, nothing cut off.
bool isStrictUtf8 (const char* text, std::size_t length) noexcept;

// True when every '&' starts a complete reference of the kinds the framework's writer emits
// (named, decimal or hexadecimal with its ';'): its parser steps past the end of the text on a
// cut-off reference.
bool hasOnlyCompleteReferences (const char* text, std::size_t length) noexcept;

// True when "<?" appears nowhere but in a leading "<?xml ...?>" declaration, quoted or not. Once
// an attribute is malformed the framework's parser loses track of quotes, and an instruction
// followed by text inside an element makes it loop forever; our writers escape '<' in values.
bool hasOnlyLeadingDeclaration (const char* text, std::size_t length) noexcept;

// Parses UTF-8 XML text when it is strict UTF-8 with only complete references and no deeper than
// maxDepth, with no instruction but the leading declaration and no "base64:" name in a tag;
// null otherwise or when it does not parse.
std::unique_ptr<juce::XmlElement> parseXmlChecked (const char* text, std::size_t length, int maxDepth = maxStoredXmlDepth);
std::unique_ptr<juce::XmlElement> parseXmlChecked (const juce::MemoryBlock& utf8, int maxDepth = maxStoredXmlDepth);
// The same for text already held in a juce::String, parsed without another copy of it.
std::unique_ptr<juce::XmlElement> parseXmlChecked (const juce::String& text, int maxDepth = maxStoredXmlDepth);

// The root element of UTF-8 XML text with its attributes only (children and text left out),
// through the same checks as parseXmlChecked, without reading past the root's start tag. Null when
// the text does not start with an optional "<?xml ...?>" declaration and the root's start tag.
std::unique_ptr<juce::XmlElement> parseRootElementChecked (const juce::String& text);

// Reads the framework's binary XML wrapper ("VC2!" magic, 32-bit little-endian text length,
// UTF-8 text) without trusting the length it declares: null unless the text lies inside the
// data, is at most maxTextBytes long and is no deeper than maxDepth.
std::unique_ptr<juce::XmlElement> readBinaryXml (const void* data, std::size_t size, std::size_t maxTextBytes,
                                                 int maxDepth = maxStoredXmlDepth);

// A value of the root element that readBinaryXmlLifting left out of the parse: a view into the
// caller's data, valid while it is.
struct LiftedValue
{
    const char* text = nullptr;
    std::size_t length = 0;
    bool lifted = false;
};

// readBinaryXml for a chunk whose root carries a few large values. The framework's parser copies
// the whole text and then every value, so a large value is held twice while it parses; here the
// values of the named root attributes (their first occurrence, quoted without references) are
// left out of the parse and handed back in values (one per name), and the element holds them as
// empty values. Refuses exactly what readBinaryXml refuses; when the root tag cannot be followed,
// nothing is lifted and the whole text is parsed.
std::unique_ptr<juce::XmlElement> readBinaryXmlLifting (const void* data, std::size_t size, std::size_t maxTextBytes,
                                                        const std::vector<juce::String>& names,
                                                        std::vector<LiftedValue>& values, int maxDepth = maxStoredXmlDepth);
} // namespace quimber
