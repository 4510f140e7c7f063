/*
 * Checks how Slice records are turned into juce::ValueTree records and read back, and so pins down
 * the stored format. The tests build slices with makeSlice, write them with slicesToValueTree or
 * sliceToValueTree, in places pass the tree through recordsViaXml, and read single children with
 * sliceFromValueTree. The writer is tested for what it replaces or drops, the reader for
 * reordered, missing and out-of-range properties. The tests share no state, so their order does
 * not matter.
 */
#include <gtest/gtest.h>

#include "tests/unit/common/RecordsTestData.h"
#include "engine/records/Slice.h"

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using quimber::test::makeSlice;

namespace
{
TEST (SliceTest, RoundTripsEveryField)
{
    // The second end does not fit in 32 bits, so a position narrowed to int on the way would fail
    // here.
    std::vector<Slice> slices { makeSlice (0, 100, 1), makeSlice (100, 4000000000000LL, 1) };
    slices[1].reverse = false;
    slices[1].volume = 20.0f;
    // 0.1 is the lowest pitch the reader lets through (see "pitch 0" in ReaderClampsOrSkips), so
    // it must come back unclamped.
    slices[1].pitch = 0.1f;

    const auto tree = quimber::slicesToValueTree (slices, 1);
    EXPECT_TRUE (tree.hasType ("Slices"));
    EXPECT_EQ ((int) tree.getProperty ("source"), 1);

    for (const auto& stored : { tree, quimber::test::recordsViaXml (tree) })
    {
        // Fatal on purpose: the loop below indexes both children.
        ASSERT_EQ (stored.getNumChildren(), 2);

        for (int i = 0; i < 2; ++i)
        {
            SCOPED_TRACE (i);
            Slice back;
            EXPECT_TRUE (stored.getChild (i).hasType ("Slice"));
            // The source number is passed in because a stored slice has no such property; only the
            // parent "Slices" tree carries it.
            ASSERT_TRUE (quimber::sliceFromValueTree (stored.getChild (i), 1, back));
            quimber::test::expectSameSlice (back, slices[(std::size_t) i]);
        }
    }
}

// Stored slices need not keep the writer's property order: reordered, extra or missing
// properties read as they do by name.
TEST (SliceTest, ReadsAnyPropertyOrder)
{
    auto slice = makeSlice (40, 90, 1);
    slice.volume = 3.0f;
    slice.pitch = 2.0f;
    slice.reverse = true;
    slice.rangeBoundary = true;
    const auto written = quimber::sliceToValueTree (slice);
    // The index lists below count on exactly these 15 properties, 0 to 14; a new property means
    // changing them too.
    ASSERT_EQ (written.getNumProperties(), 15);

    // The written tree with its properties in the order given (indices into the written order).
    const auto rebuilt = [&] (std::vector<int> order, const char* extraName)
    {
        juce::ValueTree tree ("Slice");
        // A ValueTree appends each newly set property, so the order of these calls becomes the
        // order in the tree.
        for (auto k : order)
            tree.setProperty (written.getPropertyName (k), written.getProperty (written.getPropertyName (k)), nullptr);
        if (extraName != nullptr)
            tree.setProperty (extraName, 123, nullptr);
        return tree;
    };

    std::vector<int> reversed, swappedMiddle, lastMissing;
    for (int k = 14; k >= 0; --k)
        reversed.push_back (k);
    // Indices 10 and 11 are volume and pitch. They hold 3 and 2 here, so a reader going by
    // position would swap the values and fail.
    for (int k = 0; k < 15; ++k)
        swappedMiddle.push_back (k == 10 ? 11 : (k == 11 ? 10 : k));
    // Leaves out index 14, rangeBoundary. With "other" added the count is 15 again, so the count
    // alone does not show that one is missing.
    for (int k = 0; k < 14; ++k)
        lastMissing.push_back (k);

    struct Case
    {
        const char* name;
        juce::ValueTree tree;
        // The flag expected after reading: false where the property is missing, although the slice
        // written had true.
        bool rangeBoundary;
    };

    const Case cases[] = {
        { "written order", written, true },
        { "reversed", rebuilt (reversed, nullptr), true },
        { "volume and pitch swapped", rebuilt (swappedMiddle, nullptr), true },
        { "the last missing, an extra one in its place", rebuilt (lastMissing, "other"), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Slice back;
        ASSERT_TRUE (quimber::sliceFromValueTree (c.tree, 1, back));
        auto expected = slice;
        expected.rangeBoundary = c.rangeBoundary;
        quimber::test::expectSameSlice (back, expected);
    }

    // Fifteen properties ending with the writer's last but without "start": starts at 0.
    auto noStart = rebuilt (lastMissing, nullptr);
    // 14 properties less "start" make 13, and the two added below bring the count back to 15 with
    // rangeBoundary last.
    noStart.removeProperty ("start", nullptr);
    noStart.setProperty ("other", 7, nullptr);
    noStart.setProperty ("rangeBoundary", true, nullptr);
    ASSERT_EQ (noStart.getNumProperties(), 15);
    Slice back;
    ASSERT_TRUE (quimber::sliceFromValueTree (noStart, 1, back));
    EXPECT_EQ (back.start, 0);
    EXPECT_EQ (back.end, 90);
    EXPECT_TRUE (back.rangeBoundary);
}

TEST (SliceTest, WriterKeepsWithinTheReadersLimits)
{
    // An end below 1 is written as start + length.
    auto open = makeSlice (500, 0, 0);
    // With end 0 the writer has to work the end out: 500 + 250 = 750.
    open.length = 250;
    auto features = makeSlice (0, 10, 0);
    features.energy = std::numeric_limits<float>::quiet_NaN();
    features.pitch = std::numeric_limits<float>::infinity();

    const auto tree = quimber::test::recordsViaXml (quimber::slicesToValueTree ({ open, features }, 0));
    EXPECT_EQ (tree.getChild (0).getProperty ("end").toString(), "750");
    // No "nan" or "inf" in the stored text.
    EXPECT_FALSE (tree.getChild (1).getProperty ("energy").toString().containsIgnoreCase ("nan"));
    // Non-finite values are replaced on writing by 0 for energy and 1 for pitch, the same values
    // the reader falls back to for "nan".
    EXPECT_EQ ((double) tree.getChild (1).getProperty ("energy"), 0.0);
    EXPECT_EQ ((double) tree.getChild (1).getProperty ("pitch"), 1.0);

    // One slice more than the limit: the writer drops the surplus and still returns a tree.
    std::vector<Slice> many ((std::size_t) quimber::maxSlicesPerSource + 1, makeSlice (0, 10, 0));
    EXPECT_EQ (quimber::slicesToValueTree (many, 0).getNumChildren(), quimber::maxSlicesPerSource);
}

// The stored form is read by older and newer builds alike: names, order, number text and
// the value kinds (the binary form keeps them) must not drift.
TEST (SliceTest, StoredFormIsFixed)
{
    auto open = makeSlice (500, 0, 0);
    open.length = 250;
    open.energy = std::numeric_limits<float>::infinity();
    // Small enough to be written with an exponent, which fixes that number format as well.
    open.density = 1e-7f;
    // The first slice has all three flags set, so the text below covers both "1" and "0".
    open.reverse = open.manual = false;

    const auto tree = quimber::slicesToValueTree ({ makeSlice (0, 4000000000000LL, 1), open }, 1);
    EXPECT_EQ (tree.toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               juce::String ("<Slices source=\"1\"><Slice start=\"0\" end=\"4000000000000\" energy=\"0.300000011920929\" "
               "strength=\"1.25\" density=\"812.5\" brightness=\"0.4000000059604645\" crest=\"4.5\" "
               "low=\"0.5\" mid=\"0.300000011920929\" high=\"0.2000000029802322\" volume=\"2.5\" "
               "pitch=\"0.75\" reverse=\"1\" manual=\"1\" rangeBoundary=\"1\"/><Slice start=\"500\" "
               "end=\"750\" energy=\"0.0\" strength=\"1.25\" density=\"1.000000011686097e-7\" "
               "brightness=\"0.4000000059604645\" crest=\"4.5\" low=\"0.5\" mid=\"0.300000011920929\" "
               "high=\"0.2000000029802322\" volume=\"2.5\" pitch=\"0.75\" reverse=\"0\" manual=\"0\" "
               "rangeBoundary=\"1\"/></Slices>"));

    // The XML text cannot tell an int from an int64, or a bool from a number, so the kinds are
    // checked on the values themselves.
    const std::pair<const char*, bool (juce::var::*)() const noexcept> kinds[] = {
        { "start", &juce::var::isInt64 }, { "end", &juce::var::isInt64 }, { "energy", &juce::var::isDouble },
        { "pitch", &juce::var::isDouble }, { "reverse", &juce::var::isBool }, { "rangeBoundary", &juce::var::isBool },
    };

    // The second slice's positions, 500 and 750, would fit an int but must be stored as int64 all
    // the same.
    for (int i = 0; i < 2; ++i)
        for (const auto& [name, isKind] : kinds)
        {
            SCOPED_TRACE (juce::String (name) + " of slice " + juce::String (i));
            EXPECT_TRUE ((tree.getChild (i).getProperty (name).*isKind)());
        }

    EXPECT_TRUE (tree.getProperty ("source").isInt());
}

// One edit to a valid stored slice and what the reader must make of it.
struct SliceCase
{
    const char* name;
    std::function<void (juce::ValueTree&)> edit;
    bool kept;
    // Called only when kept is true, so the rejected cases pass the empty check `any`.
    std::function<void (const Slice&)> check;
};

TEST (SliceTest, ReaderClampsOrSkips)
{
    const auto base = quimber::test::recordsViaXml (quimber::slicesToValueTree ({ makeSlice (10, 20, 0) }, 0)).getChild (0);
    auto any = [] (const Slice&) {};

    // Bad positions reject the slice: end 9 lies before start 10, and 9223372036854775808 is one
    // more than an int64 holds. Bad values in the other fields are repaired and the slice kept:
    // pitch 10 becomes 4, pitch 0 becomes 0.1, and a non-finite pitch or volume becomes 1 rather
    // than the nearest limit.
    const SliceCase cases[] = {
        { "end before start", [] (juce::ValueTree& t) { t.setProperty ("end", "9", nullptr); }, false, any },
        { "negative start", [] (juce::ValueTree& t) { t.setProperty ("start", "-1", nullptr); }, false, any },
        { "start beyond 64 bits", [] (juce::ValueTree& t) { t.setProperty ("start", "9223372036854775808", nullptr); }, false, any },
        { "end equal to start", [] (juce::ValueTree& t) { t.setProperty ("end", "10", nullptr); }, true, [] (const Slice& s) { EXPECT_EQ (s.length, 0); } },
        { "no start or end", [] (juce::ValueTree& t) { t.removeProperty ("start", nullptr); t.removeProperty ("end", nullptr); }, true, [] (const Slice& s) { EXPECT_EQ (s.end, 0); } },
        { "pitch 10", [] (juce::ValueTree& t) { t.setProperty ("pitch", "10", nullptr); }, true, [] (const Slice& s) { EXPECT_EQ (s.pitch, 4.0f); } },
        { "pitch 0", [] (juce::ValueTree& t) { t.setProperty ("pitch", "0", nullptr); }, true, [] (const Slice& s) { EXPECT_EQ (s.pitch, 0.1f); } },
        { "pitch nan", [] (juce::ValueTree& t) { t.setProperty ("pitch", "nan", nullptr); }, true, [] (const Slice& s) { EXPECT_EQ (s.pitch, 1.0f); } },
        { "volume -1", [] (juce::ValueTree& t) { t.setProperty ("volume", "-1", nullptr); }, true, [] (const Slice& s) { EXPECT_EQ (s.volume, 0.0f); } },
        { "volume inf", [] (juce::ValueTree& t) { t.setProperty ("volume", "inf", nullptr); }, true, [] (const Slice& s) { EXPECT_EQ (s.volume, 1.0f); } },
        { "volume missing", [] (juce::ValueTree& t) { t.removeProperty ("volume", nullptr); }, true, [] (const Slice& s) { EXPECT_EQ (s.volume, 1.0f); } },
        { "energy nan", [] (juce::ValueTree& t) { t.setProperty ("energy", "nan", nullptr); }, true, [] (const Slice& s) { EXPECT_EQ (s.energy, 0.0f); } },
        { "crest negative", [] (juce::ValueTree& t) { t.setProperty ("crest", "-3", nullptr); }, true, [] (const Slice& s) { EXPECT_EQ (s.crest, 0.0f); } },
        { "density large", [] (juce::ValueTree& t) { t.setProperty ("density", "1e30", nullptr); }, true, [] (const Slice& s) { EXPECT_EQ (s.density, 1e30f); } },
        { "strength beyond float", [] (juce::ValueTree& t) { t.setProperty ("strength", "1e300", nullptr); }, true, [] (const Slice& s) { EXPECT_TRUE (std::isfinite (s.strength)); } },
        { "brightness 2", [] (juce::ValueTree& t) { t.setProperty ("brightness", "2", nullptr); }, true, [] (const Slice& s) { EXPECT_EQ (s.brightness, 1.0f); } },
        { "high -inf", [] (juce::ValueTree& t) { t.setProperty ("high", "-inf", nullptr); }, true, [] (const Slice& s) { EXPECT_EQ (s.high, 0.0f); } },
        { "flags as words", [] (juce::ValueTree& t) { t.setProperty ("reverse", "false", nullptr); t.setProperty ("manual", "true", nullptr); }, true,
          [] (const Slice& s) { EXPECT_FALSE (s.reverse); EXPECT_TRUE (s.manual); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Copies of a ValueTree share one underlying object, so without createCopy each edit would
        // carry over into the cases after it.
        auto tree = base.createCopy();
        c.edit (tree);
        Slice s;
        ASSERT_EQ (quimber::sliceFromValueTree (tree, 1, s), c.kept);

        if (c.kept)
        {
            // The base was written for source 0 but read with 1, so source and index must come
            // from the reader's argument.
            EXPECT_EQ (s.source, 1);
            EXPECT_EQ (s.index, 1);
            c.check (s);
        }
    }
}
} // namespace
