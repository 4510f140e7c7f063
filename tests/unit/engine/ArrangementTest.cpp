/*
 * Checks which values make an Arrangement valid and how it is written to and read from a
 * ValueTree. The tests start from a valid arrangement made by a helper, then push it to the ends
 * of its ranges, damage its tree or change the object itself. Reading is all or nothing: one bad
 * value gives the default arrangement. The default is itself invalid, so isValid tells a caller
 * whether the read worked. Many trees pass through XML text first, so the reader meets strings
 * where the writer may have stored numbers.
 */
#include <gtest/gtest.h>

#include "tests/unit/common/RecordsTestData.h"
#include "engine/records/Arrangement.h"
#include "engine/records/StoredBlocks.h"

#include <cmath>
#include <functional>
#include <limits>

using quimber::Arrangement;
using quimber::Event;
using quimber::test::makeValidArrangement;

namespace
{
// An id may be any 64-bit value except 0, so both ends of the range are used as ids below.
constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();
constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();

// Encodes the floats byte for byte without checking them, so a NaN or a wrong number of samples
// reaches the reader unchanged.
juce::String audioText (const std::vector<float>& samples)
{
    return quimber::encodeMemoryBlock (samples.data(), samples.size() * sizeof (float));
}

// Compares with a newly built Arrangement, so the default values are not repeated here. An empty
// profileId is telling: a readable tree without that property gives "legacy", so an empty one
// shows that no half-read result was returned.
void expectDefault (const Arrangement& a)
{
    const Arrangement fallback;
    EXPECT_FALSE (a.isValid());
    EXPECT_TRUE (a.events.empty());
    EXPECT_EQ (a.frames, fallback.frames);
    EXPECT_EQ (a.version, fallback.version);
    EXPECT_EQ (a.seed, fallback.seed);
    EXPECT_TRUE (a.profileId.isEmpty());
}

TEST (ArrangementTest, RoundTripsWithExtremeIdsAndSeed)
{
    auto a = makeValidArrangement (4, 48);
    // The largest 32-bit unsigned value. Stored as a signed 32-bit number it would be written as
    // -1 instead of the text expected below.
    a.seed = 4294967295u;
    a.events[0].id = int64Min;
    a.events[1].id = int64Max;
    a.events[2].id = -5;
    a.events[3].id = 1;
    // Event 3 gets the values that stand for "not set": -1 for the step, the starts and the base
    // velocity, each start paired with a length of 0. The pairs belong together, since a baseStart
    // with no baseLength is invalid.
    a.events[3].gridStep = -1;
    a.events[3].baseStart = -1;
    a.events[3].baseLength = 0;
    a.events[3].editStart = -1;
    a.events[3].editLength = 0;
    a.events[3].baseVelocity = -1.0f;
    // This float has no short decimal form, so the round trip through text succeeds only if enough
    // digits are written.
    a.events[2].velocity = 0.123456789f;
    a.events[2].gain = 17.3f;
    ASSERT_TRUE (a.isValid());

    const auto tree = a.toValueTree();
    EXPECT_EQ (tree.getProperty ("seed").toString(), "4294967295");
    EXPECT_EQ (tree.getChild (2).getProperty ("id").toString(), "-5");
    EXPECT_EQ (tree.getChild (0).getProperty ("id").toString(), "-9223372036854775808");
    // The audio property is the raw float data, four bytes a sample, in the text form of
    // juce::MemoryBlock. Stored arrangements depend on that form, so it is compared directly and
    // not only through a round trip.
    EXPECT_EQ (tree.getChild (0).getProperty ("audio").toString(),
               juce::MemoryBlock (a.events[0].audio.data(), a.events[0].audio.size() * 4).toBase64Encoding());

    {
        // The first block reads the tree with the value types the writer chose; the second reads
        // the same tree after XML has turned each property into a string. Both must give the same
        // arrangement.
        SCOPED_TRACE ("tree");
        quimber::test::expectSameArrangement (Arrangement::fromValueTree (tree), a);
    }
    {
        SCOPED_TRACE ("XML text");
        const auto back = Arrangement::fromValueTree (quimber::test::recordsViaXml (tree));
        EXPECT_TRUE (back.isValid());
        quimber::test::expectSameArrangement (back, a);
    }
}

TEST (ArrangementTest, ReaderDefaultsAndTextForms)
{
    auto tree = quimber::test::recordsViaXml (makeValidArrangement (2, 32).toValueTree());
    // Negative text is accepted and keeps its low 32 bits, so -1 is read as 4294967295.
    tree.setProperty ("seed", "-1", nullptr);
    tree.removeProperty ("profileId", nullptr);
    tree.getChild (0).removeProperty ("gridStep", nullptr);
    tree.getChild (1).setProperty ("id", "-5", nullptr);
    // Children are events whatever their type.
    auto renamed = tree.getChild (1).createCopy();
    tree.removeChild (1, nullptr);
    // The type of a ValueTree is fixed when it is made, so the event is rebuilt under another name
    // from a copy of its properties. It was the last child and is appended again, so it is still
    // event 1 below.
    juce::ValueTree other ("Other");
    other.copyPropertiesAndChildrenFrom (renamed, nullptr);
    tree.appendChild (other, nullptr);

    const auto a = Arrangement::fromValueTree (tree);
    ASSERT_TRUE (a.isValid());
    EXPECT_EQ (a.seed, 4294967295u);
    EXPECT_EQ (a.profileId, "legacy");
    EXPECT_EQ (a.events[0].gridStep, -1);
    // The id -5 was set before the rename, so finding it here shows that the renamed child was
    // read as an event.
    EXPECT_EQ (a.events[1].id, -5);
}

TEST (ArrangementTest, ReadsHandWrittenXml)
{
    // Audio 0.5, -0.25 as little-endian floats in the block text's alphabet and bit order.
    const auto tree = quimber::test::recordsParseXml (
        R"(<Arrangement version="1" frames="4" rate="44100" bpm="90" seed="7" profileId="legacy.3">)"
        R"(<Event id="-9223372036854775808" start="2" length="1" source="1" in="0" out="1" velocity="1" gain="0.5" audio="8.....+....5K"/>)"
        R"(</Arrangement>)");

    const auto a = Arrangement::fromValueTree (tree);
    ASSERT_TRUE (a.isValid());
    ASSERT_EQ (a.events.size(), 1u);
    EXPECT_EQ (a.events[0].id, int64Min);
    // The event has a length of 1 but holds two samples, so the audio carries two floats for each
    // frame. That makes 8 bytes, the number in front of the dot in the audio text.
    EXPECT_EQ (a.events[0].audio, (std::vector<float> { 0.5f, -0.25f }));
    // The XML leaves out the step and the base velocity, and both are read as -1, meaning not set.
    EXPECT_EQ (a.events[0].gridStep, -1);
    EXPECT_EQ (a.events[0].baseVelocity, -1.0f);
    EXPECT_EQ (a.profileId, "legacy.3");
    EXPECT_EQ (a.bpm, 90.0);
}

struct TreeCase
{
    const char* name;
    // Takes the tree by reference so that a case can also replace it as a whole, as the wrong type
    // row does.
    std::function<void (juce::ValueTree&)> damage;
};

TEST (ArrangementTest, DamagedTreesReadAsTheDefault)
{
    // Three events of 32 frames each, so the take has 96 frames and each event holds 64 samples or
    // 256 bytes of audio.
    const auto valid = quimber::test::recordsViaXml (makeValidArrangement (3, 32).toValueTree());
    auto shortAudio = makeValidArrangement (3, 32).events[1].audio;
    shortAudio.pop_back();
    auto nanAudio = makeValidArrangement (3, 32).events[1].audio;
    nanAudio[5] = std::numeric_limits<float>::quiet_NaN();

    // Several rows sit close to a valid value. A length of 97 is one frame more than the take has,
    // and 264 bytes of audio is one frame more than the event's 256. The frames value 4294967392
    // is 4294967296 + 96, so a reader that cut it to 32 bits would get the right 96 and accept the
    // tree.
    const TreeCase cases[] = {
        { "wrong type", [] (juce::ValueTree& t) { auto copy = juce::ValueTree ("Take"); copy.copyPropertiesAndChildrenFrom (t, nullptr); t = copy; } },
        { "4,097 children",
          [] (juce::ValueTree& t) {
              while (t.getNumChildren() < 4097)
              {
                  auto e = t.getChild (0).createCopy();
                  // Each copy gets an id of its own, from 100003 upwards, so the tree is refused
                  // for its number of events and not for duplicate ids.
                  e.setProperty ("id", 100000 + t.getNumChildren(), nullptr);
                  t.appendChild (e, nullptr);
              }
          } },
        { "audio one sample short", [&] (juce::ValueTree& t) { t.getChild (1).setProperty ("audio", audioText (shortAudio), nullptr); } },
        { "audio with a NaN sample", [&] (juce::ValueTree& t) { t.getChild (1).setProperty ("audio", audioText (nanAudio), nullptr); } },
        { "audio declared larger than the event", [] (juce::ValueTree& t) { t.getChild (1).setProperty ("audio", "264." + juce::String::repeatedString ("A", 352), nullptr); } },
        { "audio text above its length bound", [] (juce::ValueTree& t) { t.getChild (1).setProperty ("audio", juce::String::repeatedString ("A", 16 * 34 + 1), nullptr); } },
        { "audio missing", [] (juce::ValueTree& t) { t.getChild (1).removeProperty ("audio", nullptr); } },
        { "audio malformed", [] (juce::ValueTree& t) { t.getChild (1).setProperty ("audio", "256,", nullptr); } },
        { "event of length 0", [] (juce::ValueTree& t) { t.getChild (0).setProperty ("length", 0, nullptr); } },
        { "event longer than the take", [] (juce::ValueTree& t) { t.getChild (0).setProperty ("length", 97, nullptr); } },
        { "event without gain", [] (juce::ValueTree& t) { t.getChild (2).removeProperty ("gain", nullptr); } },
        { "event without id", [] (juce::ValueTree& t) { t.getChild (2).removeProperty ("id", nullptr); } },
        { "id 0", [] (juce::ValueTree& t) { t.getChild (2).setProperty ("id", "0", nullptr); } },
        { "duplicate ids", [] (juce::ValueTree& t) { t.getChild (2).setProperty ("id", t.getChild (0).getProperty ("id"), nullptr); } },
        { "id beyond 64 bits", [] (juce::ValueTree& t) { t.getChild (2).setProperty ("id", "9223372036854775808", nullptr); } },
        { "frames beyond 32 bits", [] (juce::ValueTree& t) { t.setProperty ("frames", "4294967392", nullptr); } },
        { "in beyond 32 bits", [] (juce::ValueTree& t) { t.getChild (0).setProperty ("in", "-2147483649", nullptr); } },
        { "seed beyond 64 bits", [] (juce::ValueTree& t) { t.setProperty ("seed", "18446744073709551615", nullptr); } },
        { "version 2", [] (juce::ValueTree& t) { t.setProperty ("version", "2", nullptr); } },
        { "rate nan", [] (juce::ValueTree& t) { t.setProperty ("rate", "nan", nullptr); } },
        { "bpm inf", [] (juce::ValueTree& t) { t.setProperty ("bpm", "inf", nullptr); } },
        { "velocity 1e300", [] (juce::ValueTree& t) { t.getChild (0).setProperty ("velocity", "1e300", nullptr); } },
        { "gain -inf", [] (juce::ValueTree& t) { t.getChild (0).setProperty ("gain", "-inf", nullptr); } },
        { "no events", [] (juce::ValueTree& t) { t.removeAllChildren (nullptr); } },
        { "event audio total above 128 MiB",
          [] (juce::ValueTree& t) {
              // Frames and length are both set to the largest allowed count, so neither is out of
              // range by itself. At 8 bytes a frame, 23040000 frames need 184320000 bytes, which
              // is above the 134217728 bytes of 128 MiB.
              t.setProperty ("frames", 23040000, nullptr);
              t.getChild (0).setProperty ("length", 23040000, nullptr);
              t.getChild (0).setProperty ("audio", "0.", nullptr);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // createCopy makes a deep copy. A plain assignment would share the data, so the damage
        // would stay in the base tree and spoil the later cases.
        auto tree = valid.createCopy();
        c.damage (tree);
        expectDefault (Arrangement::fromValueTree (tree));
    }

    // The undamaged tree still reads as valid at the end, so the refusals above come from the
    // damage alone, and no case has altered the base.
    EXPECT_TRUE (Arrangement::fromValueTree (valid).isValid());
    expectDefault (Arrangement::fromValueTree (juce::ValueTree()));
}

struct ValidityCase
{
    const char* name;
    // Edits the arrangement in place, so a case can break a rule that involves several fields.
    std::function<void (Arrangement&)> change;
    bool valid;
};

TEST (ArrangementTest, ValidityRules)
{
    // Many rows come in pairs around a limit: gridStep -1 and 63 pass while -2 and 64 fail. An
    // edit window may be wider than its event but has to cover it. A start of 2147483647 plus any
    // length does not fit in 32 bits, so the end must be computed in a wider type or the sum would
    // overflow and might seem to fit. NaN needs a row because every ordered comparison with it is
    // false, so a test for "too small" or "too large" alone lets it through.
    const ValidityCase cases[] = {
        { "as made", [] (Arrangement&) {}, true },
        { "gridStep -1", [] (Arrangement& a) { a.events[1].gridStep = -1; }, true },
        { "gridStep 63", [] (Arrangement& a) { a.events[1].gridStep = 63; }, true },
        { "gridStep 64", [] (Arrangement& a) { a.events[1].gridStep = 64; }, false },
        { "gridStep -2", [] (Arrangement& a) { a.events[1].gridStep = -2; }, false },
        { "fadeMode 3", [] (Arrangement& a) { a.events[1].fadeMode = 3; }, true },
        { "fadeMode 4", [] (Arrangement& a) { a.events[1].fadeMode = 4; }, false },
        { "fadeMode -1", [] (Arrangement& a) { a.events[1].fadeMode = -1; }, false },
        { "fadeAmount 1.01", [] (Arrangement& a) { a.events[1].fadeAmount = 1.01f; }, false },
        { "fade longer than the event", [] (Arrangement& a) { a.events[1].fade = a.events[1].length + 1; }, false },
        { "no events", [] (Arrangement& a) { a.events.clear(); }, false },
        { "4,097 events", [] (Arrangement& a) { while (a.events.size() < 4097) { auto e = a.events[0]; e.id = (std::int64_t) a.events.size() + 5000; a.events.push_back (e); } }, false },
        { "id 0", [] (Arrangement& a) { a.events[2].id = 0; }, false },
        { "same id twice", [] (Arrangement& a) { a.events[2].id = a.events[0].id; }, false },
        { "most negative id", [] (Arrangement& a) { a.events[2].id = int64Min; }, true },
        { "version 0", [] (Arrangement& a) { a.version = 0; }, false },
        { "frames 0", [] (Arrangement& a) { a.frames = 0; }, false },
        { "frames above 23,040,000", [] (Arrangement& a) { a.frames = 23040001; }, false },
        { "rate 7,999", [] (Arrangement& a) { a.rate = 7999.0; }, false },
        { "rate nan", [] (Arrangement& a) { a.rate = std::nan (""); }, false },
        { "bpm 300", [] (Arrangement& a) { a.bpm = 300.0; }, true },
        { "bpm 300.5", [] (Arrangement& a) { a.bpm = 300.5; }, false },
        { "start negative", [] (Arrangement& a) { a.events[0].start = -1; }, false },
        { "end past frames", [] (Arrangement& a) { a.events[2].start += 1; a.events[2].editStart = -1; }, false },
        { "start near the 32-bit limit", [] (Arrangement& a) { a.events[2].start = std::numeric_limits<std::int32_t>::max(); a.events[2].editStart = -1; }, false },
        { "source 2", [] (Arrangement& a) { a.events[0].source = 2; }, false },
        { "out equal to in", [] (Arrangement& a) { a.events[0].out = a.events[0].in; }, false },
        { "velocity above 1", [] (Arrangement& a) { a.events[0].velocity = 1.001f; }, false },
        { "gain 0", [] (Arrangement& a) { a.events[0].gain = 0.0f; }, false },
        { "gain 1000", [] (Arrangement& a) { a.events[0].gain = 1000.0f; }, true },
        { "gain inf", [] (Arrangement& a) { a.events[0].gain = std::numeric_limits<float>::infinity(); }, false },
        { "baseStart at frames", [] (Arrangement& a) { a.events[0].baseStart = a.frames; }, false },
        { "baseStart without baseLength", [] (Arrangement& a) { a.events[0].baseLength = 0; }, false },
        { "edit window starts after the event", [] (Arrangement& a) { a.events[1].editStart += 1; a.events[1].editLength -= 1; }, false },
        { "edit window ends before the event", [] (Arrangement& a) { a.events[1].editLength -= 1; }, false },
        { "edit window wider than the event", [] (Arrangement& a) { a.events[1].editStart -= 4; a.events[1].editLength += 8; }, true },
        { "baseVelocity -1", [] (Arrangement& a) { a.events[0].baseVelocity = -1.0f; }, true },
        { "baseVelocity -0.5", [] (Arrangement& a) { a.events[0].baseVelocity = -0.5f; }, false },
        { "audio one sample short", [] (Arrangement& a) { a.events[0].audio.pop_back(); }, false },
        { "audio with inf", [] (Arrangement& a) { a.events[0].audio[3] = std::numeric_limits<float>::infinity(); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Built anew for each row, because the change is made in place and would otherwise add to
        // the one before.
        auto a = makeValidArrangement (3, 32);
        c.change (a);
        EXPECT_EQ (a.isValid(), c.valid);
    }

    // The damaged tree test relies on this: a default that counted as valid would hide a failed
    // read.
    EXPECT_FALSE (Arrangement().isValid());
}
} // namespace
