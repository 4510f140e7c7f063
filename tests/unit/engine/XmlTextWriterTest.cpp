/*
 * Requires XmlTextWriter to produce the same bytes as JUCE's own XML output. The first test writes
 * a table of trees through both and compares the text. The second leaves the slices out of the
 * tree and lets the writer's writeOwnElement hook fetch them from a SliceTextCache; the result
 * must equal the framework's text for the full tree, on the first write, on a repeat and after
 * edits. The cache lives across those writes, so its size shows which slice texts it kept.
 */
#include <gtest/gtest.h>

#include "tests/unit/common/RecordsTestData.h"
#include "engine/records/RenderedTake.h"
#include "engine/records/SliceTextCache.h"
#include "engine/records/StoredBlocks.h"
#include "engine/records/XmlTextWriter.h"

#include <string>

using quimber::test::makeSlice;

namespace
{
// The inner scope ends the stream before the block is read, because a MemoryOutputStream trims its
// block to the written size only when flushed or destroyed.
std::string frameworkText (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        tree.createXml()->writeTo (out, {});
    }
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

// Mirrors frameworkText: the block is read once the writer is gone, so both texts are taken in
// their final state.
std::string writerText (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    {
        quimber::XmlTextWriter writer (block);
        writer.writeDocument (tree);
    }
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

// Since 37 is odd, i * 37 + 11 runs through all 256 byte values before it repeats, so a long blob
// contains every byte.
juce::String blob (std::size_t numBytes)
{
    juce::MemoryBlock bytes (numBytes);
    for (std::size_t i = 0; i < numBytes; ++i)
        bytes[i] = (char) (i * 37 + 11);
    return quimber::encodeMemoryBlock (bytes);
}

// An element whose first attribute brings the line to exactly `lineLength` characters.
juce::ValueTree lineOf (int lineLength)
{
    // ' a="' + value + '"' is lineLength characters.
    return juce::ValueTree ("E", { { "a", juce::String::repeatedString ("x", lineLength - 5) }, { "b", 1 }, { "c", "y" } });
}

// The second test counts on these numbers: 40 slices in the first list and one in the second make
// 41 cached texts.
quimber::RenderedTake takeWithSlices()
{
    quimber::RenderedTake take;
    take.arrangement = quimber::test::makeValidArrangement (3, 40);
    take.wav.append (blob (3000).toRawUTF8(), 3000);
    take.pattern = "1020102011021202";
    // The characters &, \", < and > have to be escaped inside an attribute.
    take.styleName = "Deep & \"Minimal\" <x>";
    take.liveCurves = juce::ValueTree ("LiveCurves", { { "timingMin", -0.8 }, { "timingMax", 0.8 } });
    for (int i = 0; i < 40; ++i)
        take.slices[0].push_back (makeSlice (i * 100, i * 100 + 90, 0));
    take.slices[1] = { makeSlice (5, 7, 1) };
    // Negative zero equals 0.0f under ==, yet its sign can show in the text. The cache test later
    // flips it to 0.0f to prove that such a change is noticed.
    take.slices[1][0].energy = -0.0f;
    return take;
}

TEST (XmlTextWriterTest, WritesTheFrameworksBytes)
{
    juce::MemoryBlock binary;
    binary.append ("\x01\x02\x03", 3);
    // Two long blobs with short attributes after each, so the writer has to return to ordinary
    // attributes after a blob, twice in one element.
    juce::ValueTree several ("Take", { { "wav", blob (100000) }, { "seed", "7" }, { "audio", blob (20000) }, { "rate", 48000.0 } });
    several.appendChild (juce::ValueTree ("Empty"), nullptr);

    juce::ValueTree workflow ("CreativeWorkflow", { { "seed", "12" } });
    // Every pass builds a new tree, because a ValueTree node can have only one parent. The slots
    // are -1, 0 and 1.
    for (int slot = -1; slot < 2; ++slot)
    {
        auto take = quimber::RenderedTake::toValueTree (takeWithSlices());
        take.setProperty ("slot", slot, nullptr);
        workflow.appendChild (take, nullptr);
    }
    juce::ValueTree root ("QuimberFullState", { { "uiScale", 1.25 }, { "renderWav", blob (5000) } });
    root.appendChild (workflow, nullptr);
    // Elements that hold only other elements, without attributes of their own, test the
    // indentation at several depths.
    juce::ValueTree deep ("Deep");
    deep.appendChild (juce::ValueTree ("Deeper", { { "x", 1 } }), nullptr);
    juce::ValueTree liveEngine ("LiveEngine");
    liveEngine.appendChild (deep, nullptr);
    root.appendChild (liveEngine, nullptr);

    const struct
    {
        const char* name;
        juce::ValueTree tree;
    } cases[] = {
        { "line one short of wrapping", lineOf (60) },
        { "line exactly at the wrap length", lineOf (61) },
        { "line one past the wrap length", lineOf (62) },
        { "several blobs in one element", several },
        { "empty wav and empty text", juce::ValueTree ("Take", { { "wav", quimber::encodeMemoryBlock (nullptr, 0) }, { "takeId", "" } }) },
        { "nested takes with slices", root },
        { "escapes, non-ASCII and control characters",
          juce::ValueTree ("E", { { "t", juce::String::fromUTF8 ("a&b<c>d\"e'f\ng\rh\ti^`\xc3\xa9\xf0\x9f\x8e\xb5") } }) },
        { "every value type",
          juce::ValueTree ("E", { { "i", 42 }, { "l", (juce::int64) 1 << 40 }, { "b", true }, { "d", -0.1 },
                                  { "big", 1.0e300 }, { "v", juce::var() }, { "bin", juce::var (binary) } }) },
        { "no attributes, no children", juce::ValueTree ("Bare") },
    };

    for (const auto& c : cases)
        EXPECT_EQ (writerText (c.tree), frameworkText (c.tree)) << c.name;
}

TEST (XmlTextWriterTest, DeferredSlicesWriteTheSameTextFirstAndFromTheCache)
{
    auto take = takeWithSlices();
    const auto full = quimber::RenderedTake::toValueTree (take);
    quimber::SliceTextCache cache;

    // Writes the current state of the take as a document whose slices come through the cache. It
    // captures take and cache by reference, so edits between calls are seen and the cached texts
    // carry over.
    const auto writeDeferred = [&]
    {
        quimber::DeferredSliceLists deferred;
        juce::ValueTree root ("LiveEngine");
        root.appendChild (quimber::RenderedTake::toValueTree (take, &deferred), nullptr);
        EXPECT_EQ (deferred.size(), 2u);
        // The Slices element stays in the tree as an empty placeholder; the hook below needs it to
        // know where the text belongs.
        EXPECT_EQ (root.getChild (0).getChildWithName ("Slices").getNumChildren(), 0);

        juce::MemoryBlock block;
        {
            quimber::XmlTextWriter writer (block);
            writer.writeOwnElement = [&] (const juce::ValueTree& element, int indentation)
            {
                // ValueTree's == is true only for the same shared node, not for equal contents, so
                // two Slices elements that look alike are still matched to their own lists.
                for (const auto& list : deferred)
                    if (list.element == element)
                    {
                        cache.writeSlicesElement (writer, element, *list.slices, indentation);
                        return true;
                    }
                // False leaves the element to the writer; true, above, says that its text is
                // already written.
                return false;
            };
            writer.writeDocument (root);
        }
        // Runs once per document, after all lists are written, so that texts this pass did not use
        // leave the cache.
        cache.dropUnused();
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    };
    // Builds the full tree from the take as it is now, so each comparison follows the latest
    // edits.
    const auto reference = [&]
    {
        juce::ValueTree root ("LiveEngine");
        root.appendChild (quimber::RenderedTake::toValueTree (take), nullptr);
        return frameworkText (root);
    };

    EXPECT_EQ (writeDeferred(), reference());
    EXPECT_EQ (writeDeferred(), reference()) << "from the cache";
    // 40 + 1 slices; the second write added no entries.
    EXPECT_EQ (cache.size(), 41u);

    // A sign the value comparison would not see, an edited slice, and an empty list.
    take.slices[1][0].energy = 0.0f;
    take.slices[0][3].volume = 2.0f;
    take.slices[0][4].rangeBoundary = ! take.slices[0][4].rangeBoundary;
    EXPECT_EQ (writeDeferred(), reference());
    take.slices[1].clear();
    EXPECT_EQ (writeDeferred(), reference());
    // Clearing the second list removes its single slice, 41 - 1 = 40. The list itself is still
    // deferred, as the check for two lists inside writeDeferred shows.
    EXPECT_EQ (cache.size(), 40u) << "slices no longer written are dropped";
}
} // namespace
