#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <functional>

namespace quimber
{
// Writes ValueTrees as XML text with exactly the bytes of the framework's
// tree.createXml()->writeTo (stream, {}) (header, "\r\n" line ends, attributes wrapped past 60
// characters), straight from the tree: no XmlElement copy of the values, and runs of characters
// that need no escaping are copied whole. Stored documents are compared byte for byte, so any
// change here must keep that equality (the tests hold it against the framework).
class XmlTextWriter
{
public:
    // Appends to dest from its current size. While the writer lives dest holds spare room past
    // the text; once it is gone dest is exactly the text.
    explicit XmlTextWriter (juce::MemoryBlock& dest, std::size_t expectedBytes = 0);
    ~XmlTextWriter();

    XmlTextWriter (const XmlTextWriter&) = delete;
    XmlTextWriter& operator= (const XmlTextWriter&) = delete;

    // Asked before every element is written; when it returns true it has written the element itself
    // (at the given indentation, through this writer).
    std::function<bool (const juce::ValueTree& element, int indentation)> writeOwnElement;

    void writeDocument (const juce::ValueTree& root);

    // One element at indentation: its spaces, tag, attributes and children, no line end after it.
    void writeElement (const juce::ValueTree& element, int indentation);

    // The element's start: spaces, '<', tag and attributes (nothing after the last attribute).
    void writeStartOfElement (const juce::ValueTree& element, int indentation);

    void writeNewLine() { write ("\r\n", 2); }
    void writeSpaces (int count);
    void write (const void* data, std::size_t numBytes);
    void write (const juce::String& text);

    std::size_t getSize() const noexcept { return size; }
    const char* getText() const noexcept { return static_cast<const char*> (block.getData()); }

private:
    void writeEscaped (const juce::String& text);
    void reserve (std::size_t extra);

    juce::MemoryBlock& block;
    std::size_t size;
};
} // namespace quimber
