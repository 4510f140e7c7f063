#include <gtest/gtest.h>

#include "engine/records/CheckedXml.h"
#include "processor/QuimberAudioProcessor.h"

namespace
{
std::unique_ptr<juce::XmlElement> parse (const std::string& text, int maxDepth = quimber::maxStoredXmlDepth)
{
    return quimber::parseXmlChecked (text.data(), text.size(), maxDepth);
}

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
    for (const auto& c : cases)
        EXPECT_EQ (quimber::measureXmlDepth (c.text.data(), c.text.size(), 64), c.depth) << c.what;
}

TEST (CheckedXml, RefusesWhatTheFrameworkParserCannotTake)
{
    EXPECT_NE (parse (nested (64)), nullptr);
    EXPECT_EQ (parse (nested (65)), nullptr);
    EXPECT_EQ (parse ("<A>\xff\xff\xff</A>"), nullptr);   // malformed UTF-8
    EXPECT_EQ (parse ("<A>\xc0\xbc?x?>text</A>"), nullptr); // overlong '<' would hide an instruction
    EXPECT_EQ (parse ("<A b=\"\xed\xa0\x80\"/>"), nullptr); // a surrogate
    EXPECT_EQ (parse ("<A><?pi?>text</A>"), nullptr);     // would loop forever
    EXPECT_EQ (parse ("<Arr>&&&&#X"), nullptr);           // cut-off reference: read past the end
    EXPECT_EQ (parse ("<A b=#\"x\" c=\"<?$?>\"/>"), nullptr); // an instruction in a value after a bad attribute loops
    EXPECT_NE (parse ("<?xml version=\"1.0\"?>\n<A/>"), nullptr);
    EXPECT_EQ (parse ("<A b=\"&#12\"/>"), nullptr);
    EXPECT_EQ (parse ("<A b=\"&unknown;\"/>"), nullptr);
    auto escaped = parse ("<A b=\"&amp;&lt;&#65;&#x42;\"/>");
    ASSERT_NE (escaped, nullptr);
    EXPECT_EQ (escaped->getStringAttribute ("b"), "&<AB");
    EXPECT_EQ (parse (""), nullptr);
    // The framework's tree decodes attributes named "base64:..." with a size read from the text.
    EXPECT_EQ (parse ("<A base64:x=\"-1.\"/>"), nullptr);
    EXPECT_EQ (parse ("<A b=\"1\"base64:x='-1.'/>"), nullptr);
    EXPECT_EQ (parse ("<A><B c=\"d\"><C base64:y=\"9.\"/></B></A>"), nullptr);
    EXPECT_NE (parse ("<A b=\"base64:x\" c='base64:y=\"-1.\"'>base64:</A>"), nullptr); // only as values and text
    auto ok = parse ("<A b=\"\xc3\xa9\"/>");
    ASSERT_NE (ok, nullptr);
    EXPECT_EQ (ok->getStringAttribute ("b"), juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")));
}

TEST (CheckedXml, BinaryWrapper)
{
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
    EXPECT_EQ (read (wrap (0x21324356, 0xffffffffu, xml)), nullptr);               // declared past the data
    EXPECT_EQ (read (wrap (0x21324356, 0, xml)), nullptr);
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
        ASSERT_TRUE (folder.getChildFile (name).loadFileAsData (chunk)) << name;
        QuimberAudioProcessor p;
        p.setParameterFromEditor ("bpm", 90.0f);
        p.setStateInformation (chunk.getData(), (int) chunk.getSize());
        EXPECT_FLOAT_EQ (p.getParameterValue ("bpm"), 90.0f) << name;
    }
}
