/*
 * Checks how a rendered take is written to a value tree and read back, how the reader treats
 * damaged records, and how the 96-bin peak overview is worked out from WAV bytes. Most take tests
 * start from one filled-in sample take, write it, alter the resulting tree or the take itself, and
 * read it again. The reader answers with null when it refuses a whole take; lesser damage costs
 * only the part it sits in. Overview tests feed WAV data straight to the calculation and expect
 * zeros for input it can't use. The last test reads stored seed files through the checked XML
 * parser, so it doesn't depend on the writer.
 */
#include <gtest/gtest.h>

#include "tests/unit/common/RecordsTestData.h"
#include "tests/unit/common/TestAudio.h"
#include "engine/records/CheckedXml.h"
#include "engine/records/RenderedTake.h"
#include "engine/records/StoredBlocks.h"
#include "engine/records/TakeOverview.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

using quimber::RenderedTake;
using quimber::test::makeAudio;
using quimber::test::makeSlice;
using quimber::test::makeWav;

namespace
{
// Fills the fields with values that differ from one another, so a swapped or dropped field shows
// up in the comparison. The three rates are distinct, the two slice lists differ in length, and
// the seed is the largest 32-bit value, which a signed int can't hold.
RenderedTake makeTake()
{
    RenderedTake take;
    take.arrangement = quimber::test::makeValidArrangement (4, 40);
    take.wav = makeWav (makeAudio (2, 160, [] (int c, int i) { return (float) ((i * 7 + c * 13) % 50 - 25) / 30.0f; }), 48000.0);
    take.overview = computeTakeOverview (take.wav);
    take.controls.setProperty ("groove", 35.0, nullptr);
    take.liveCurves = juce::ValueTree ("LiveCurves", { { "timingMin", -0.8 }, { "timingMax", 0.8 } });
    take.takeId = "0123456789abcdef0123456789abcdef";
    take.slices[0] = { makeSlice (0, 100, 0), makeSlice (100, 250, 0) };
    take.slices[1] = { makeSlice (5, 7, 1) };
    take.pattern = "1020102011021202";
    take.styleName = "Deep Minimal";
    take.seed = 4294967295u;
    take.rate = 48000.0;
    take.rateA = 44100.0;
    take.rateB = 96000.0;
    return take;
}

// Compares field by field. Trees are compared by content, since two separately built trees are
// never the same node.
void expectSameTake (const RenderedTake& a, const RenderedTake& b)
{
    quimber::test::expectSameArrangement (a.arrangement, b.arrangement);
    EXPECT_EQ (a.wav, b.wav);
    EXPECT_EQ (a.overview, b.overview);
    EXPECT_TRUE (a.controls.isEquivalentTo (b.controls));
    EXPECT_TRUE (a.liveCurves.isEquivalentTo (b.liveCurves));
    EXPECT_EQ (a.takeId, b.takeId);
    EXPECT_EQ (a.pattern, b.pattern);
    EXPECT_EQ (a.styleName, b.styleName);
    EXPECT_EQ (a.seed, b.seed);
    EXPECT_EQ (a.rate, b.rate);
    EXPECT_EQ (a.rateA, b.rateA);
    EXPECT_EQ (a.rateB, b.rateB);
    EXPECT_EQ (a.slicesKnown, b.slicesKnown);

    for (int s = 0; s < 2; ++s)
    {
        // The sizes must match before indexing b by a's length. A failed ASSERT leaves only this
        // helper, so the calling test carries on.
        ASSERT_EQ (a.slices[(std::size_t) s].size(), b.slices[(std::size_t) s].size());

        for (std::size_t i = 0; i < a.slices[(std::size_t) s].size(); ++i)
            quimber::test::expectSameSlice (a.slices[(std::size_t) s][i], b.slices[(std::size_t) s][i]);
    }
}

TEST (RenderedTakeTest, RoundTripsThroughTreeAndXml)
{
    const auto take = makeTake();
    const auto tree = RenderedTake::toValueTree (take);

    // The seed is compared as unsigned decimal text; passed through a signed 32-bit int it would
    // read -1.
    EXPECT_EQ (tree.getProperty ("seed").toString(), "4294967295");
    EXPECT_EQ (tree.getProperty ("wav").toString(), take.wav.toBase64Encoding());
    // The order of the children is part of what is checked: later tests reach the slice list of
    // source 0 as child 3.
    ASSERT_EQ (tree.getNumChildren(), 5);
    EXPECT_TRUE (tree.getChild (0).hasType ("LiveCurves"));
    EXPECT_TRUE (tree.getChild (1).hasType ("Controls"));
    EXPECT_TRUE (tree.getChild (2).hasType ("Arrangement"));
    EXPECT_EQ ((int) tree.getChild (3).getProperty ("source"), 0);
    EXPECT_EQ ((int) tree.getChild (4).getProperty ("source"), 1);

    // Both forms have to load: in the tree a property may still be a number, while after XML it is
    // text.
    for (const auto& stored : { tree, quimber::test::recordsViaXml (tree) })
    {
        const auto back = RenderedTake::fromValueTree (stored, false);
        ASSERT_NE (back, nullptr);
        expectSameTake (*back, take);
        // Two overviews of zeros would also compare equal, so this confirms that the peaks came
        // from real audio, scaled to a loudest bin of 1.
        EXPECT_GT (*std::max_element (back->overview.begin(), back->overview.end()), 0.99f);
    }
}

TEST (RenderedTakeTest, OptionalPartsAndDefaults)
{
    RenderedTake take;
    take.pattern = "0000000000000000";
    take.controls = {};
    take.arrangement.frames = 10; // not valid: not written

    const auto tree = RenderedTake::toValueTree (take);
    EXPECT_FALSE (tree.hasProperty ("takeId"));
    EXPECT_EQ (tree.getProperty ("wav").toString(), "0.");
    // What remains are the two slice elements. Empty lists are still written, as elements without
    // children, while invalid controls, curves and arrangement are left out.
    ASSERT_EQ (tree.getNumChildren(), 2);
    EXPECT_EQ (tree.getChild (0).getNumChildren(), 0);

    // The second argument decides whether a take without audio is acceptable: the same tree is
    // refused with false and loads with true.
    EXPECT_EQ (RenderedTake::fromValueTree (tree, false), nullptr);
    const auto back = RenderedTake::fromValueTree (tree, true);
    ASSERT_NE (back, nullptr);
    EXPECT_TRUE (back->wav.isEmpty());
    EXPECT_FALSE (back->controls.isValid());
    EXPECT_FALSE (back->liveCurves.isValid());
    EXPECT_FALSE (back->arrangement.isValid());
    for (auto v : back->overview)
        EXPECT_EQ (v, 0.0f);

    // Missing properties.
    juce::ValueTree bare ("Take", { { "pattern", "1111111111111111" } });
    // With audio optional, a valid pattern is enough to load a take; name and rate fall back to
    // defaults.
    const auto fromBare = RenderedTake::fromValueTree (bare, true);
    ASSERT_NE (fromBare, nullptr);
    EXPECT_EQ (fromBare->styleName, "Saved take");
    EXPECT_EQ (fromBare->rate, 44100.0);

    // Values arrive as text here. The absent rateA and rateB take over the rate of 22,050, a seed
    // of -1 wraps to 4,294,967,295, and the id of 80 characters is cut to 64.
    bare.setProperty ("rate", "22050", nullptr);
    bare.setProperty ("seed", "-1", nullptr);
    bare.setProperty ("takeId", juce::String::repeatedString ("ab", 40), nullptr);
    const auto withRate = RenderedTake::fromValueTree (bare, true);
    ASSERT_NE (withRate, nullptr);
    EXPECT_EQ (withRate->rateA, 22050.0);
    EXPECT_EQ (withRate->rateB, 22050.0);
    EXPECT_EQ (withRate->seed, 4294967295u);
    EXPECT_EQ (withRate->takeId.length(), 64);
}

// One way to spoil a valid take. The name labels a failure, and the tree is passed by reference so
// that a case can replace it outright, as the wrong-type case does.
struct TakeCase
{
    const char* name;
    std::function<void (juce::ValueTree&)> damage;
};

TEST (RenderedTakeTest, DamagedTakesAreRefused)
{
    const auto valid = quimber::test::recordsViaXml (RenderedTake::toValueTree (makeTake()));

    // A pattern has exactly 16 characters from 0 to 2, so 15, 17 and a 3 are refused. Rates must
    // be finite and in range, and a missing rateA doesn't hide a bad rate. The audio text has to
    // match its declared size: 100,663,297 is one byte over 96 x 1,048,576, and
    // 184467440737095516160 is ten times 2^64, which would wrap to 0 in 64-bit arithmetic. An
    // oversized seed is refused, unlike the -1 accepted above.
    const TakeCase cases[] = {
        { "wrong type", [] (juce::ValueTree& t) { juce::ValueTree other ("Takes"); other.copyPropertiesAndChildrenFrom (t, nullptr); t = other; } },
        { "pattern of 15", [] (juce::ValueTree& t) { t.setProperty ("pattern", "102010201102120", nullptr); } },
        { "pattern of 17", [] (juce::ValueTree& t) { t.setProperty ("pattern", "10201020110212021", nullptr); } },
        { "pattern with 3", [] (juce::ValueTree& t) { t.setProperty ("pattern", "1020102011021203", nullptr); } },
        { "pattern missing", [] (juce::ValueTree& t) { t.removeProperty ("pattern", nullptr); } },
        { "rate 7,999", [] (juce::ValueTree& t) { t.setProperty ("rate", "7999", nullptr); } },
        { "rate nan", [] (juce::ValueTree& t) { t.setProperty ("rate", "nan", nullptr); } },
        { "rateA inf", [] (juce::ValueTree& t) { t.setProperty ("rateA", "inf", nullptr); } },
        { "rateB 384,001", [] (juce::ValueTree& t) { t.setProperty ("rateB", "384001", nullptr); } },
        { "rateA missing, rate bad", [] (juce::ValueTree& t) { t.removeProperty ("rateA", nullptr); t.setProperty ("rate", "1", nullptr); } },
        { "wav missing", [] (juce::ValueTree& t) { t.removeProperty ("wav", nullptr); } },
        { "wav of zero bytes", [] (juce::ValueTree& t) { t.setProperty ("wav", "0.", nullptr); } },
        { "wav one character short", [] (juce::ValueTree& t) { t.setProperty ("wav", t.getProperty ("wav").toString().dropLastCharacters (1), nullptr); } },
        { "wav declared above 96 MiB", [] (juce::ValueTree& t) { t.setProperty ("wav", "100663297.", nullptr); } },
        { "wav declared beyond 64 bits", [] (juce::ValueTree& t) { t.setProperty ("wav", "184467440737095516160.", nullptr); } },
        { "seed beyond 64 bits", [] (juce::ValueTree& t) { t.setProperty ("seed", "99999999999999999999", nullptr); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A ValueTree is a handle to shared data, so without a deep copy the damage of one case
        // would carry over into the next.
        auto tree = valid.createCopy();
        c.damage (tree);
        EXPECT_EQ (RenderedTake::fromValueTree (tree, false), nullptr);
    }

    // The undamaged take must still load, which shows that the refusals came from the damage and
    // that no case altered the shared original.
    ASSERT_NE (RenderedTake::fromValueTree (valid, false), nullptr);
    // Making audio optional doesn't make an invalid tree acceptable.
    EXPECT_EQ (RenderedTake::fromValueTree (juce::ValueTree(), true), nullptr);
}

TEST (RenderedTakeTest, WavTextLengthIsCheckedFirst)
{
    auto tree = quimber::test::recordsViaXml (RenderedTake::toValueTree (makeTake()));
    // One character over the limit, and not even base-64: refused on its length.
    tree.setProperty ("wav", juce::String::repeatedString ("x", (int) RenderedTake::maxWavTextLength + 1), nullptr);
    EXPECT_EQ (RenderedTake::fromValueTree (tree, true), nullptr);
}

TEST (RenderedTakeTest, DamagedPartsDoNotRefuseTheTake)
{
    auto tree = quimber::test::recordsViaXml (RenderedTake::toValueTree (makeTake()));
    // These calls go through handles, so they change the tree itself. The bad gain costs the whole
    // arrangement, while the bad end in the next line costs just one slice, the one from 0 to 100.
    tree.getChildWithName ("Arrangement").getChild (0).setProperty ("gain", "0", nullptr);
    tree.getChild (3).getChild (0).setProperty ("end", "-1", nullptr);

    // Source 2 is outside the two lists, so this element is ignored along with its otherwise
    // usable slice.
    juce::ValueTree badSource ("Slices", { { "source", 2 } });
    badSource.appendChild (juce::ValueTree ("Slice", { { "start", 0 }, { "end", 10 } }), nullptr);
    tree.appendChild (badSource, nullptr);
    // A second element for source 0 adds to the first. Its source is text and its child has
    // another type name, yet the slice is taken: the child is read by its properties.
    juce::ValueTree secondA ("Slices", { { "source", "0" } });
    secondA.appendChild (juce::ValueTree ("Whatever", { { "start", 300 }, { "end", 400 } }), nullptr);
    tree.appendChild (secondA, nullptr);

    const auto take = RenderedTake::fromValueTree (tree, false);
    ASSERT_NE (take, nullptr);
    EXPECT_FALSE (take->arrangement.isValid());
    ASSERT_EQ (take->slices[0].size(), 2u); // one skipped, one appended from the second element
    EXPECT_EQ (take->slices[0][0].start, 100);
    EXPECT_EQ (take->slices[0][1].start, 300);
    EXPECT_EQ (take->slices[1].size(), 1u);
}

TEST (RenderedTakeTest, SliceListsStayWithinTheSharedLimit)
{
    auto take = makeTake();
    // Ten slices too many, with the last one marked by a start of 5. Reading back a last start of
    // 0 shows that the writer kept the front of the list and cut the end.
    take.slices[0].assign ((std::size_t) quimber::maxSlicesPerSource + 10, makeSlice (0, 10, 0));
    take.slices[0].back().start = 5; // beyond the limit: dropped on write
    const auto tree = RenderedTake::toValueTree (take);

    const auto back = RenderedTake::fromValueTree (tree, false);
    ASSERT_NE (back, nullptr);
    ASSERT_EQ (back->slices[0].size(), (std::size_t) quimber::maxSlicesPerSource);
    EXPECT_EQ (back->slices[0].back().start, 0);

    // An element above the limit is skipped, and so is one that would take the list past it.
    auto tooMany = tree.createCopy();
    // The element now holds one slice more than the limit and is dropped whole, not shortened, so
    // the list comes back empty.
    tooMany.getChild (3).appendChild (juce::ValueTree ("Slice", { { "start", 1 }, { "end", 2 } }), nullptr);
    auto extra = RenderedTake::fromValueTree (tooMany, false);
    ASSERT_NE (extra, nullptr);
    EXPECT_TRUE (extra->slices[0].empty());

    // Here the first element fills the list exactly. The second holds a single slice but would
    // exceed the limit, so it is skipped and the full list stays.
    auto twoElements = tree.createCopy();
    juce::ValueTree more ("Slices", { { "source", 0 } });
    more.appendChild (juce::ValueTree ("Slice", { { "start", 1 }, { "end", 2 } }), nullptr);
    twoElements.appendChild (more, nullptr);
    extra = RenderedTake::fromValueTree (twoElements, false);
    ASSERT_NE (extra, nullptr);
    EXPECT_EQ (extra->slices[0].size(), (std::size_t) quimber::maxSlicesPerSource);
}

TEST (RenderedTakeTest, AListThatIsNotKnownIsLeftOutAndReadsAsNotKnown)
{
    // Not known is not empty: a reader keeps its own slices for that source rather than none.
    for (const bool deferred : { false, true })
    {
        SCOPED_TRACE (deferred ? "deferred" : "in the tree");
        auto take = makeTake();
        take.slicesKnown[0] = false;
        // When a pointer to this is passed, the writer also puts the known slice lists in here;
        // the tree keeps the element naming the source in both modes.
        quimber::DeferredSliceLists lists;
        const auto tree = RenderedTake::toValueTree (take, deferred ? &lists : nullptr);
        std::vector<int> sources;
        for (const auto& child : tree)
            if (child.hasType ("Slices"))
                sources.push_back ((int) child["source"]);
        // Only source 1 appears, deferred or not. The unknown list must not leave even an empty
        // element, because that would read back as a known, empty list.
        EXPECT_EQ (sources, std::vector<int> { 1 });
        EXPECT_EQ (lists.size(), deferred ? 1u : 0u);
    }

    auto take = makeTake();
    // The sample take still holds two slices for source 0, so the flag alone decides that they
    // aren't written.
    take.slicesKnown[0] = false;
    const auto back = RenderedTake::fromValueTree (quimber::test::recordsViaXml (RenderedTake::toValueTree (take)), false);
    ASSERT_NE (back, nullptr);
    EXPECT_EQ (back->slicesKnown, (std::array<bool, 2> { false, true }));
    EXPECT_TRUE (back->slices[0].empty());
    EXPECT_EQ (back->slices[1].size(), 1u);

    // An empty list is known, and read back as known.
    take = makeTake();
    // Clearing the slices leaves the flag set, so an empty element is written and the source stays
    // known.
    take.slices[1].clear();
    const auto empty = RenderedTake::fromValueTree (RenderedTake::toValueTree (take), false);
    ASSERT_NE (empty, nullptr);
    EXPECT_EQ (empty->slicesKnown, (std::array<bool, 2> { true, true }));
    EXPECT_TRUE (empty->slices[1].empty());
}

TEST (RenderedTakeTest, ArrangementBeyondTheReadersAudioLimitIsNotWritten)
{
    // Valid, but its event audio (8 x 16,777,217 bytes) is more than the reader takes.
    auto take = makeTake();
    // A reference, so the edits below change the take. One event spans the whole arrangement, with
    // its start, base and edit ranges kept in agreement; otherwise the arrangement would be
    // invalid and left out for that reason instead.
    auto& a = take.arrangement;
    a.frames = 16777217;
    a.events.resize (1);
    a.events[0].length = a.frames;
    a.events[0].start = 0;
    a.events[0].baseStart = a.events[0].editStart = 0;
    a.events[0].baseLength = a.events[0].editLength = a.frames;
    a.events[0].fade = 0;
    // Two floats of 4 bytes per frame give 8 x 16,777,217 = 134,217,736 bytes.
    a.events[0].audio.assign (2 * (std::size_t) a.frames, 0.0f);
    // Needed for the test to mean anything: it rules out invalidity as the cause of the missing
    // element.
    ASSERT_TRUE (a.isValid());

    const auto tree = RenderedTake::toValueTree (take);
    EXPECT_FALSE (tree.getChildWithName ("Arrangement").isValid());
}

TEST (TakeOverviewTest, PeaksOfTheFirstSixteenSeconds)
{
    // 20 s at 8 kHz: 0.25 for the first 16 s, full scale after.
    const int rate = 8000;
    const auto wav = makeWav (makeAudio (1, 20 * rate, [=] (int, int i) { return i < 16 * rate ? 0.25f : 1.0f; }), rate, 16);
    const auto overview = computeTakeOverview (wav);

    // The loudest bin is scaled to 1, so a steady 0.25 gives 1 throughout. Had the full-scale tail
    // after 16 s been counted, the early bins would show 0.25.
    for (auto v : overview)
        EXPECT_FLOAT_EQ (v, 1.0f);

    // One click in the second channel lands in its bin; the loudest bin is 1.
    const int frames = 9600;
    const auto click = makeWav (makeAudio (2, frames, [] (int c, int i) { return c == 1 && i == 5000 ? -0.5f : (c == 0 ? 0.05f : 0.0f); }), 48000.0, 32);
    const auto peaks = computeTakeOverview (click);
    // 9,600 frames over 96 bins are 100 frames each, so frame 5,000 is the first of bin 50 (5000 x
    // 96 / 9600).
    const auto bin = 5000 * 96 / frames;
    EXPECT_FLOAT_EQ (peaks[(std::size_t) bin], 1.0f);
    // The peak is the largest absolute value over both channels: bin 0 has 0.05 from the first
    // channel, and 0.05 / 0.5 = 0.1.
    EXPECT_NEAR (peaks[0], 0.1f, 1e-6f);
}

TEST (TakeOverviewTest, UnreadableOrOddInputGivesZeros)
{
    const auto expectZeros = [] (const std::array<float, 96>& o)
    {
        for (auto v : o)
            EXPECT_EQ (v, 0.0f);
    };

    expectZeros (computeTakeOverview ({}));
    expectZeros (computeTakeOverview (juce::MemoryBlock ("not a wav file at all", 21)));

    // A sample rate out of range.
    expectZeros (computeTakeOverview (makeWav (makeAudio (1, 100, [] (int, int) { return 0.5f; }), 4000.0)));

    // A "smpl" chunk whose header asks for 2 GB.
    auto wav = makeWav (makeAudio (1, 100, [] (int, int) { return 0.5f; }), 8000.0);
    // The chunk id is followed by a little-endian size of 0x7fffffff, or 2,147,483,647 bytes, with
    // no data behind it. The audio before it is intact, yet the result is zeros.
    const unsigned char smpl[] = { 's', 'm', 'p', 'l', 0xff, 0xff, 0xff, 0x7f };
    wav.append (smpl, sizeof (smpl));
    expectZeros (computeTakeOverview (wav));

    // 4,000 channels of 24 bits: a frame wider than the framework's reader can take, on
    // which it would loop forever.
    const auto wide = quimber::test::withWavFormatField (makeWav (makeAudio (2, 4000, [] (int, int) { return 0.5f; }), 8000.0), 2, 4000);
    // At 3 bytes per sample, 4,000 channels make a frame of 12,000 bytes. The file has to be
    // turned down before the framework's reader sees it.
    expectZeros (computeTakeOverview (wide));

    // Non-finite float samples give 0 in their bin, and silence stays all zero.
    const auto nan = makeWav (makeAudio (1, 96, [] (int, int i) { return i == 3 ? std::numeric_limits<float>::quiet_NaN() : 0.5f; }), 8000.0, 32);
    // 96 frames give one frame per bin, so the NaN is alone in bin 3. Bin 4 still reaches 0.5 /
    // 0.5 = 1, so the NaN didn't spoil the loudest peak used for scaling.
    const auto o = computeTakeOverview (nan);
    EXPECT_EQ (o[3], 0.0f);
    EXPECT_EQ (o[4], 1.0f);

    // Infinity in the second channel, inside a bin of 100 frames, zeroes that bin alone.
    const auto inf = makeWav (makeAudio (2, 9600, [] (int c, int i)
                                         {
                                             if (c == 1 && i == 5003)
                                                 return std::numeric_limits<float>::infinity();
                                             return c == 0 && i == 4999 ? -0.9f : 0.09f;
                                         }),
                              48000.0, 32);
    // Frame 5,003 falls in bin 50, which is zeroed although its other samples are finite. Frame
    // 4,999 closes bin 49 with the loudest finite peak, 0.9, so bin 51 becomes 0.09 / 0.9 = 0.1.
    const auto withInf = computeTakeOverview (inf);
    EXPECT_EQ (withInf[50], 0.0f);
    EXPECT_FLOAT_EQ (withInf[49], 1.0f);
    EXPECT_NEAR (withInf[51], 0.1f, 1e-6f);
    // Silence has a peak of 0, and scaling by it would give NaN in place of zeros.
    expectZeros (computeTakeOverview (makeWav (makeAudio (2, 500, [] (int, int) { return 0.0f; }), 8000.0)));

    // Fewer frames than bins: every bin holds at least one frame.
    const auto tiny = computeTakeOverview (makeWav (makeAudio (1, 10, [] (int, int i) { return i == 9 ? 1.0f : 0.0f; }), 8000.0, 32));
    // With 10 frames, neighbouring bins share a frame: 95 x 10 / 96 is 9 in whole numbers, so the
    // last bin sees the single loud frame.
    EXPECT_EQ (tiny[95], 1.0f);
    EXPECT_EQ (tiny[0], 0.0f);
}
} // namespace

namespace
{
// The fuzz seeds were written by hand, with their own encoder of the block text, so they
// check the readers against an independent writer of the stored format.
juce::ValueTree readSeed (const char* target, const char* file)
{
    // The corpus is found from the test data directory: two levels up, then down into fuzz/corpus.
    const auto path = juce::File (OSTREL_TEST_DATA_DIR).getParentDirectory().getParentDirectory()
                          .getChildFile ("fuzz/corpus").getChildFile (target).getChildFile (file);
    juce::MemoryBlock bytes;

    // A missing file has to fail the test here. The invalid tree returned would otherwise read as
    // a refused take, which is just what some checks expect.
    if (! path.loadFileAsData (bytes))
    {
        ADD_FAILURE() << "missing " << path.getFullPathName();
        return {};
    }

    const auto xml = quimber::parseXmlChecked (bytes);
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

TEST (RecordsSeedFilesTest, HandWrittenTakesAndArrangementsRead)
{
    const auto take = RenderedTake::fromValueTree (readSeed ("records_take", "valid_take.xml"), false);
    ASSERT_NE (take, nullptr);
    EXPECT_TRUE (take->arrangement.isValid());
    EXPECT_EQ (take->seed, 4294967295u);
    EXPECT_EQ (take->slices[0].size(), 2u);
    EXPECT_EQ (take->slices[1].size(), 1u);
    EXPECT_EQ (*std::max_element (take->overview.begin(), take->overview.end()), 1.0f);

    // The same file is read both ways, so its refusal here is due to the empty audio alone and not
    // to other damage.
    EXPECT_EQ (RenderedTake::fromValueTree (readSeed ("records_take", "empty_wav.xml"), false), nullptr);
    EXPECT_NE (RenderedTake::fromValueTree (readSeed ("records_take", "empty_wav.xml"), true), nullptr);
    EXPECT_EQ (RenderedTake::fromValueTree (readSeed ("records_take", "bad_pattern.xml"), true), nullptr);

    // A WAV whose "smpl" chunk claims 2 GB: the take loads, its overview stays empty.
    const auto hugeChunk = RenderedTake::fromValueTree (readSeed ("records_take", "huge_chunk.xml"), false);
    ASSERT_NE (hugeChunk, nullptr);
    EXPECT_EQ (*std::max_element (hugeChunk->overview.begin(), hugeChunk->overview.end()), 0.0f);

    EXPECT_TRUE (quimber::Arrangement::fromValueTree (readSeed ("records_arrangement", "valid_two_events.xml")).isValid());
    const auto extremes = quimber::Arrangement::fromValueTree (readSeed ("records_arrangement", "extreme_ids.xml"));
    ASSERT_TRUE (extremes.isValid());
    // The ids span the full signed 64-bit range. A double has 53 bits of precision and would round
    // the largest one, so they must be read as integers.
    EXPECT_EQ (extremes.events[0].id, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ (extremes.events[1].id, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ (extremes.seed, 4294967295u);
    // Audio that is too short invalidates the whole arrangement; it isn't padded.
    EXPECT_FALSE (quimber::Arrangement::fromValueTree (readSeed ("records_arrangement", "short_audio.xml")).isValid());
}
} // namespace
