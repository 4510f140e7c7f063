/*
 * Checks the XML readers that stand in front of JUCE's parser, where a null element means the text
 * was refused. Plain text goes through parse(), while the chunk tests wrap text as a binary state
 * chunk first and then read it back. The reader that lifts root values is held against the plain
 * reader on the same chunk, so the two must accept and refuse alike. Saved chunk files are also
 * put through a whole processor, which must keep the state it had.
 */
#include <gtest/gtest.h>

#include "engine/records/CheckedXml.h"
#include "processor/QuimberAudioProcessor.h"

namespace
{
// Passes data and size, so the readers work from an explicit length and not from a terminating
// zero. The calls below leave maxDepth at its default, which ties the depth cases to
// maxStoredXmlDepth.
std::unique_ptr<juce::XmlElement> parse (const std::string& text, int maxDepth = quimber::maxStoredXmlDepth)
{
    return quimber::parseXmlChecked (text.data(), text.size(), maxDepth);
}

// Each level carries a quoted "<b>" that a careless tag counter would take for another element.
// For depth 2 the result is <a x="<b>"><a x="<b>"></a></a>, which must measure as 2, not 4.
std::string nested (int depth)
{
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += "<a x=\"<b>\">";
    for (int i = 0; i < depth; ++i)
        s += "</a>";
    return s;
}
} // namespace

TEST (CheckedXml, DepthAndMarkupTable)
{
    struct Case { const char* what; std::string text; int depth; };
    // A depth of -1 marks text that cannot be measured. Siblings do not add up: in the
    // self-closing row A is level 1, the three B elements are level 2 and C is level 3, so the
    // answer is 3.
    const Case cases[] = {
        { "one element", "<?xml version=\"1.0\"?><A b=\"1\"/>", 1 },
        { "nesting with quoted markup", nested (5), 5 },
        { "comments and CDATA do not count", "<A><!-- <b><c> --><![CDATA[<d><e>]]><B/></A>", 2 },
        { "self-closing children", "<A><B/><B/><B><C/></B></A>", 3 },
        { "unclosed tag", "<A><B", -1 },
        { "unclosed comment", "<A><!-- ", -1 },
        { "instruction inside an element", "<A><?x?>text</A>", -1 },
        { "instruction before the root", "<?x?><A/>", 1 },
    };
    // The limit of 64 lies well above the depths in the table, so no row gets its result from the
    // limit.
    for (const auto& c : cases)
        EXPECT_EQ (quimber::measureXmlDepth (c.text.data(), c.text.size(), 64), c.depth) << c.what;
}

TEST (CheckedXml, RefusesWhatTheFrameworkParserCannotTake)
{
    // The limit is inclusive: 64 levels are read and 65 are refused. Changing maxStoredXmlDepth
    // means changing this pair.
    EXPECT_NE (parse (nested (64)), nullptr);
    EXPECT_EQ (parse (nested (65)), nullptr);
    EXPECT_EQ (parse ("<A>\xff\xff\xff</A>"), nullptr);   // malformed UTF-8
    // The two bytes decode to (0 << 6) | 0x3c = 0x3c, the code of '<'. A scan of raw bytes finds
    // no tag there, but a lenient decoder would go on to see "<?x?>" inside the element.
    EXPECT_EQ (parse ("<A>\xc0\xbc?x?>text</A>"), nullptr); // overlong '<' would hide an instruction
    // These bytes decode to (0xd << 12) | (0x20 << 6) | 0 = 0xd800, the first surrogate, which
    // UTF-8 may not encode.
    EXPECT_EQ (parse ("<A b=\"\xed\xa0\x80\"/>"), nullptr); // a surrogate
    EXPECT_EQ (parse ("<A><?pi?>text</A>"), nullptr);     // would loop forever
    EXPECT_EQ (parse ("<Arr>&&&&#X"), nullptr);           // cut-off reference: read past the end
    EXPECT_EQ (parse ("<A b=#\"x\" c=\"<?$?>\"/>"), nullptr); // an instruction in a value after a bad attribute loops
    EXPECT_NE (parse ("<?xml version=\"1.0\"?>\n<A/>"), nullptr);
    // The reference has no semicolon before the closing quote, so it is refused even though its
    // digits are readable.
    EXPECT_EQ (parse ("<A b=\"&#12\"/>"), nullptr);
    EXPECT_EQ (parse ("<A b=\"&unknown;\"/>"), nullptr);
    // Decimal 65 is 'A' and hexadecimal 42 is 66, 'B', so named, decimal and hexadecimal
    // references are all decoded in one value.
    auto escaped = parse ("<A b=\"&amp;&lt;&#65;&#x42;\"/>");
    ASSERT_NE (escaped, nullptr);
    EXPECT_EQ (escaped->getStringAttribute ("b"), "&<AB");
    EXPECT_EQ (parse (""), nullptr);
    // The framework's tree decodes attributes named "base64:..." with a size read from the text.
    EXPECT_EQ (parse ("<A base64:x=\"-1.\"/>"), nullptr);
    // No space separates the name from the quote before it, and the value is in single quotes. The
    // search for such names must rely on neither a space nor double quotes.
    EXPECT_EQ (parse ("<A b=\"1\"base64:x='-1.'/>"), nullptr);
    // The name sits two levels below the root, so checking the root's attributes alone would miss
    // it.
    EXPECT_EQ (parse ("<A><B c=\"d\"><C base64:y=\"9.\"/></B></A>"), nullptr);
    EXPECT_NE (parse ("<A b=\"base64:x\" c='base64:y=\"-1.\"'>base64:</A>"), nullptr); // only as values and text
    // The bytes c3 a9 are one character, (3 << 6) | 0x29 = 0xe9. The expected string goes through
    // CharPointer_UTF8 because juce::String does not read a plain char pointer as UTF-8.
    auto ok = parse ("<A b=\"\xc3\xa9\"/>");
    ASSERT_NE (ok, nullptr);
    EXPECT_EQ (ok->getStringAttribute ("b"), juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")));
}

TEST (CheckedXml, BinaryWrapper)
{
    // Builds a chunk of a 4-byte magic number, a 4-byte length, the text and a zero byte. The
    // length is a separate argument so that a case can declare one that does not match. For the 10
    // bytes of xml below, the chunk is 4 + 4 + 10 + 1 = 19 bytes.
    auto wrap = [] (juce::uint32 magic, juce::uint32 declared, const std::string& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt ((int) magic);
        out.writeInt ((int) declared);
        out.write (text.data(), text.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    };
    const std::string xml = "<R v=\"1\"/>";
    const auto good = wrap (0x21324356, (juce::uint32) xml.size(), xml);
    auto read = [] (const juce::MemoryBlock& b, std::size_t cap = 1000) { return quimber::readBinaryXml (b.getData(), b.getSize(), cap); };

    ASSERT_NE (read (good), nullptr);
    EXPECT_EQ (read (good)->getStringAttribute ("v"), "1");
    EXPECT_EQ (read (good, 5), nullptr);                                          // over the caller's cap
    EXPECT_EQ (read (wrap (0x21324357, (juce::uint32) xml.size(), xml)), nullptr); // magic
    // As a signed int this length is -1, which a signed comparison would find smaller than the
    // bytes present.
    EXPECT_EQ (read (wrap (0x21324356, 0xffffffffu, xml)), nullptr);               // declared past the data
    EXPECT_EQ (read (wrap (0x21324356, 0, xml)), nullptr);
    // Keeps just the 8 header bytes, which still declare 10 bytes of text that are no longer
    // there.
    EXPECT_EQ (read (juce::MemoryBlock (good.getData(), 8)), nullptr);

    // The framework's own writer produces what the reader accepts.
    juce::MemoryBlock framework;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("QuimberState"), framework);
    ASSERT_NE (read (framework), nullptr);
    EXPECT_TRUE (read (framework)->hasTagName ("QuimberState"));
}

TEST (CheckedXml, FuzzFoundChunksAreRefused)
{
    // Chunks the state fuzzer found: malformed UTF-8 read past the buffer, and a processing
    // instruction inside an element hung the parser.
    const juce::File folder (juce::String (OSTREL_TEST_DATA_DIR) + "/regressions");
    for (auto name : { "state_chunk_invalid_utf8.bin", "state_chunk_instruction_loop.bin", "state_chunk_quoted_instruction_loop.bin" })
    {
        juce::MemoryBlock chunk;
        // Stops the test if a file is missing. With an empty chunk the check below could pass
        // without testing the file's bytes.
        ASSERT_TRUE (folder.getChildFile (name).loadFileAsData (chunk)) << name;
        QuimberAudioProcessor p;
        // Sets a known value before the chunk is handed over. A refused chunk must leave it at 90,
        // neither replaced nor reset.
        p.setParameterFromEditor ("bpm", 90.0f);
        p.setStateInformation (chunk.getData(), (int) chunk.getSize());
        EXPECT_FLOAT_EQ (p.getParameterValue ("bpm"), 90.0f) << name;
    }
}

// Large root values are left out of the parse and handed back as views into the chunk; what the
// element holds otherwise is what the plain reader gives.
TEST (CheckedXml, LiftedRootValuesMatchThePlainReader)
{
    auto wrap = [] (const std::string& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) text.size());
        out.write (text.data(), text.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    };
    // big and other hold the text expected in the lifted views. Null means the attribute must not
    // be lifted, whether it is absent or has to stay in the parse.
    struct Case { const char* what; std::string text; const char* big; const char* other; };
    // With a repeated name the first value counts, as it does in the plain reader. A value with a
    // reference cannot be lifted, since a view would show the raw "a&amp;b" where the parse gives
    // "a&b".
    const Case cases[] = {
        { "both, framework header", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<S a=\"1\" big=\"12.abc\" other='x y'/>", "12.abc", "x y" },
        { "first of two", "<S big=\"first\" big=\"second\"/>", "first", nullptr },
        { "comment before the root", "<!-- c --><S big=\"v\"></S>", "v", nullptr },
        { "reference stays in the parse", "<S big=\"a&amp;b\" other=\"o\"/>", nullptr, "o" },
        { "after a malformed attribute", "<S a=1 big=\"v\"/>", nullptr, nullptr },
        { "no such attribute", "<S a=\"1\"/>", nullptr, nullptr },
    };
    const std::vector<juce::String> names { "big", "other" };
    for (const auto& c : cases)
    {
        // The lifted values point into this block, so it must stay alive and unchanged until the
        // last check of the row.
        const auto chunk = wrap (c.text);
        std::vector<quimber::LiftedValue> values;
        const auto lifted = quimber::readBinaryXmlLifting (chunk.getData(), chunk.getSize(), 1000, names, values);
        const auto plain = quimber::readBinaryXml (chunk.getData(), chunk.getSize(), 1000);
        // Both readers must accept or both refuse. The null checks on one result below also cover
        // the other because of this.
        ASSERT_EQ (lifted == nullptr, plain == nullptr) << c.what;
        // There is one entry for each requested name, in the order of names, even when nothing was
        // lifted. The indexing below relies on that.
        ASSERT_EQ (values.size(), 2u) << c.what;
        for (int n = 0; n < 2; ++n)
        {
            const char* expected = n == 0 ? c.big : c.other;
            EXPECT_EQ (values[(size_t) n].lifted, expected != nullptr) << c.what;
            if (expected != nullptr)
            {
                EXPECT_EQ (std::string (values[(size_t) n].text, values[(size_t) n].length), expected) << c.what;
                EXPECT_EQ (plain->getStringAttribute (names[(size_t) n]), expected) << c.what;
                // A lifted attribute reads as empty in the element, so a caller has to take it
                // from values instead.
                EXPECT_TRUE (lifted->getStringAttribute (names[(size_t) n]).isEmpty()) << c.what;
            }
            else if (lifted != nullptr)
            {
                EXPECT_EQ (lifted->getStringAttribute (names[(size_t) n]), plain->getStringAttribute (names[(size_t) n])) << c.what;
            }
        }
        // "a" is not among the requested names, so it must come through the parse unchanged.
        if (lifted != nullptr && plain->hasAttribute ("a"))
        {
            EXPECT_EQ (lifted->getStringAttribute ("a"), plain->getStringAttribute ("a")) << c.what;
        }
    }

    // Whatever the plain reader refuses, so does this one.
    std::vector<quimber::LiftedValue> values;
    // "big" could be lifted by itself, but the base64 name beside it must still refuse the whole
    // chunk.
    const auto bad = wrap ("<S big=\"v\" base64:x=\"-1.\"/>");
    EXPECT_EQ (quimber::readBinaryXmlLifting (bad.getData(), bad.getSize(), 1000, names, values), nullptr);
}

// Only the root's start tag has to be sound here: the row with an unclosed C inside R is accepted,
// with "a" read as 3. A comment before the root is refused, though the chunk readers above accept
// one.
TEST (CheckedXml, RootElementAloneGivesTheRootsAttributes)
{
    struct Case
    {
        const char* what;
        const char* text;
        const char* tag; // null: refused
        const char* a;   // attribute "a" expected
    };
    // In the first row the child has its own a="2", which must not replace the root's 1. In the
    // third row the first '>' belongs to the value of b, so finding the end of the tag means
    // skipping quoted text.
    const Case cases[] = {
        { "with children and a declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<R a=\"1\" b=\"x\">\r\n  <C a=\"2\"/>\r\n</R>\r\n", "R", "1" },
        { "self-closing, no declaration", "  <R a=\"v\"/>", "R", "v" },
        { "'>' inside quoted values", "<R b='x>y' a=\"p>q\"><C/></R>", "R", "p>q" },
        { "a body that would not parse", "<R a=\"3\"><C></R>", "R", "3" },
        { "unterminated quote", "<R a=\"3><C/></R>", nullptr, nullptr },
        { "no start tag", "just text", nullptr, nullptr },
        { "a leading comment", "<!-- c --><R a=\"1\"/>", nullptr, nullptr },
        { "cut-off declaration", "<?xml version=\"1.0\"", nullptr, nullptr },
        { "a base64 name in the root", "<R base64:a=\"-1.\"><C/></R>", nullptr, nullptr },
        { "empty", "", nullptr, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto root = quimber::parseRootElementChecked (juce::String::fromUTF8 (c.text));
        if (c.tag == nullptr)
        {
            EXPECT_EQ (root, nullptr);
            continue;
        }
        ASSERT_NE (root, nullptr);
        EXPECT_TRUE (root->hasTagName (c.tag));
        EXPECT_EQ (root->getStringAttribute ("a"), juce::String (c.a));
        // Children are dropped even when the text has them, as with C in the first row.
        EXPECT_EQ (root->getNumChildElements(), 0);
    }
}
