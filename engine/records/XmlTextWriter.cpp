/*
 * Writes a ValueTree as XML by appending bytes to a caller's memory block. writeDocument emits the
 * header and calls writeElement, which recurses through the children and leaves tags and
 * attributes to writeStartOfElement. Text goes through the write functions, which call reserve
 * before copying and then advance size. That member marks the end of the text, while the block
 * itself may be larger until the destructor trims it.
 */
#include "engine/records/XmlTextWriter.h"

#include "engine/audio/HugePages.h"

#include <array>
#include <cstring>

namespace
{
// The characters the framework writes as they are (its legal-character table): letters, digits,
// space and the punctuation below. Everything else, every byte of a non-ASCII character included,
// is escaped.
struct PlainCharacters
{
    // Entry 0 stays false, so the scan in writeEscaped stops at the terminating zero without a
    // separate test.
    std::array<bool, 256> plain {};

    PlainCharacters()
    {
        for (int c = 'a'; c <= 'z'; ++c) plain[(size_t) c] = true;
        for (int c = 'A'; c <= 'Z'; ++c) plain[(size_t) c] = true;
        for (int c = '0'; c <= '9'; ++c) plain[(size_t) c] = true;
        for (const char* p = " .,;:-()_+=?!$#@[]/|*%~{}'\\"; *p != 0; ++p)
            plain[(unsigned char) *p] = true;
    }
};

const PlainCharacters& plainCharacters()
{
    static const PlainCharacters table;
    return table;
}

constexpr int lineWrapLength = 60;
} // namespace

namespace quimber
{
// Holds a reference to dest, which must outlive the writer. The text already in dest is kept, and
// size starts behind it.
XmlTextWriter::XmlTextWriter (juce::MemoryBlock& dest, std::size_t expectedBytes)
    : block (dest), size (dest.getSize())
{
    if (expectedBytes > 0)
    {
        block.setSize (size + expectedBytes, false);
        adviseHugePages (static_cast<char*> (block.getData()) + size, expectedBytes);
    }
}

XmlTextWriter::~XmlTextWriter()
{
    block.setSize (size, false);
}

// Growing may move the block, so a pointer from getText must not be kept across a write. With a
// block of 10000 bytes holding 9990, writing 100 more needs 10090 and grows the block to 15000.
void XmlTextWriter::reserve (std::size_t extra)
{
    // While writing, the block is larger than the text and grows geometrically, so a large
    // document is not copied again and again; the destructor trims it to the text.
    const auto needed = size + extra;

    if (needed <= block.getSize())
        return;

    const auto before = block.getSize();
    block.setSize (juce::jmax (needed, before + before / 2, (std::size_t) 4096), false);
    // A document of tens of MB is fresh memory on every capture: fewer, larger page faults.
    adviseHugePages (static_cast<char*> (block.getData()) + before, block.getSize() - before);
}

// The data must not lie inside the block being written, since reserve may move it before the copy.
void XmlTextWriter::write (const void* data, std::size_t numBytes)
{
    if (numBytes == 0)
        return;

    reserve (numBytes);
    std::memcpy (static_cast<char*> (block.getData()) + size, data, numBytes);
    size += numBytes;
}

void XmlTextWriter::write (const juce::String& text)
{
    write (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void XmlTextWriter::writeSpaces (int count)
{
    if (count <= 0)
        return;

    reserve ((std::size_t) count);
    std::memset (static_cast<char*> (block.getData()) + size, ' ', (std::size_t) count);
    size += (std::size_t) count;
}

// Alternates between copying a run of plain characters and escaping the one that ended it: "a<b"
// becomes "a", "&lt;", "b". Other characters become decimal references, so "é" gives "&#233;" and
// a line feed "&#10;".
void XmlTextWriter::writeEscaped (const juce::String& text)
{
    const auto& plain = plainCharacters().plain;
    const char* p = text.toRawUTF8();

    for (;;)
    {
        const char* run = p;

        while (plain[(unsigned char) *p])
            ++p;

        write (run, (std::size_t) (p - run));

        if (*p == 0)
            return;

        // Decoded as the framework decodes it, so damaged UTF-8 comes out the same way too.
        juce::CharPointer_UTF8 character (p);
        const auto c = (juce::uint32) character.getAndAdvance();
        p = character.getAddress();

        switch (c)
        {
            case '&': write ("&amp;", 5); break;
            case '"': write ("&quot;", 6); break;
            case '>': write ("&gt;", 4); break;
            case '<': write ("&lt;", 4); break;
            default:
                write ("&#", 2);
                write (juce::String ((int) c));
                write (";", 1);
                break;
        }
    }
}

void XmlTextWriter::writeDocument (const juce::ValueTree& root)
{
    static const char header[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";
    // The size less one leaves out the literal's terminating zero.
    write (header, sizeof (header) - 1);
    writeElement (root, 0);
    writeNewLine();
}

void XmlTextWriter::writeStartOfElement (const juce::ValueTree& element, int indentation)
{
    const auto tag = element.getType().toString();
    writeSpaces (indentation);
    write ("<", 1);
    write (tag);

    // Points at the column just after the tag; each attribute then adds its own leading space. For
    // "Take" at indentation 4 this is 9, which lines wrapped attributes up under the first one.
    const int attributeIndent = indentation + tag.length() + 1;
    std::size_t lineLength = 0;

    for (int i = 0; i < element.getNumProperties(); ++i)
    {
        // Tested before an attribute is written, so no attribute is split. After attributes of 40
        // and 25 bytes the count is 65 and the next one wraps; at exactly 60 it would stay on the
        // line. Tag and indentation are not counted.
        if (lineLength > (std::size_t) lineWrapLength)
        {
            writeNewLine();
            writeSpaces (attributeIndent);
            lineLength = 0;
        }

        const auto start = size;
        const auto name = element.getPropertyName (i);
        const auto& value = element.getProperty (name);
        write (" ", 1);

        if (auto* binary = value.getBinaryData())
        {
            // The framework's reader recognises this name prefix and decodes the value back to
            // binary data.
            write ("base64:", 7);
            write (name.toString());
            write ("=\"", 2);
            writeEscaped (binary->toBase64Encoding());
        }
        else
        {
            write (name.toString());
            write ("=\"", 2);
            writeEscaped (value.toString());
        }

        write ("\"", 1);
        lineLength += size - start;
    }
}

void XmlTextWriter::writeElement (const juce::ValueTree& element, int indentation)
{
    // The hook may call writeStartOfElement for this element, but calling writeElement on it would
    // ask the hook again.
    if (writeOwnElement != nullptr && writeOwnElement (element, indentation))
        return;

    writeStartOfElement (element, indentation);

    if (element.getNumChildren() == 0)
    {
        write ("/>", 2);
        return;
    }

    write (">", 1);

    for (const auto& child : element)
    {
        writeNewLine();
        writeElement (child, indentation + 2);
    }

    writeNewLine();
    writeSpaces (indentation);
    write ("</", 2);
    write (element.getType().toString());
    write (">", 1);
}
} // namespace quimber
