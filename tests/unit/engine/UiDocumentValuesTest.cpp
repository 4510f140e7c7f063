/*
 * Checks the text forms in which a document keeps selected event ids, source file entries and
 * content hashes, and the decision whether its two sources still match what was saved. An entry
 * joins a file's path, size and modification time, and two entries in a row make the source key.
 * The key can be taken apart again only with the paths at hand, and content hashes come into play
 * when an entry differs in its time alone. The cases are mostly tables of plain values; a
 * temporary file is needed only to read a real size and time.
 */
#include "engine/records/UiDocumentValues.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quimber::uidoc;

TEST (UiDocumentValues, SelectedEventsKeepEverySixtyFourBitId)
{
    // Ids are 64-bit: a 32-bit reader would turn the large ones into other ids.
    const std::set<std::int64_t> ids { std::numeric_limits<std::int64_t>::min(), -5000000000, -1, 3, 7, 4294967297,
                                       std::numeric_limits<std::int64_t>::max() };
    const auto text = formatSelectedEvents (ids);
    EXPECT_EQ (text, "-9223372036854775808 -5000000000 -1 3 7 4294967297 9223372036854775807 ");
    EXPECT_EQ (parseSelectedEvents (text), ids);

    // The set puts the ids in ascending order before they are written, so the order of insertion
    // leaves no trace in the text. Each id is followed by a blank, the last one too.
    EXPECT_EQ (formatSelectedEvents ({ 12, 3, 7 }), "3 7 12 ");
    EXPECT_EQ (formatSelectedEvents ({}), "");
}

TEST (UiDocumentValues, SelectedEventsTextIsReadTokenByToken)
{
    struct Case
    {
        const char* text;
        std::set<std::int64_t> ids;
    };
    const Case cases[] = {
        { "", {} },
        { "   ", {} },
        { "3  7\t12\r\n", { 3, 7, 12 } },               // any white space, repeated blanks add nothing
        { "3 x 7", { 0, 3, 7 } },                       // a token without digits reads as id 0
        { "5000000000", { 5000000000 } },               // past 32 bits
        { "99999999999999999999 4", { 4 } },            // past 64 bits: dropped, the rest kept
        { "-9223372036854775809 1", { 1 } },
        { "8abc", { 8 } },                              // the leading digits
    };
    for (const auto& c : cases)
        EXPECT_EQ (parseSelectedEvents (c.text), c.ids) << c.text;
}

TEST (UiDocumentValues, SourceKeyEntryNamesTheFileItsSizeAndItsTime)
{
    // A default File has an empty path, and its size and time both read as 0, yet the separators
    // stay.
    EXPECT_EQ (sourceKeyEntry ({}), "|0|0;");

    const auto file = juce::File::createTempFile (".wav");
    ASSERT_TRUE (file.replaceWithText ("twelve bytes"));
    // Set after the write, which would itself move the time. The value is a whole number of
    // seconds, so a file system that keeps no fractions returns it unchanged.
    ASSERT_TRUE (file.setLastModificationTime (juce::Time (1700000000000)));
    EXPECT_EQ (sourceKeyEntry (file), file.getFullPathName() + "|12|1700000000000;");

    // A file that is gone keeps its path: the key then differs from the one saved while it existed.
    ASSERT_TRUE (file.deleteFile());
    EXPECT_EQ (sourceKeyEntry (file), file.getFullPathName() + "|0|0;");
}

TEST (UiDocumentValues, SourceKeySplitsIntoTheTwoSourcesParts)
{
    // The first path holds both separators, so cutting the key at the first ';' or '|' would end
    // inside the name; the known paths have to show where the numbers begin.
    const std::array<juce::String, 2> paths { "/m/beat;1|x.wav", "/m/tones.wav" };
    struct Case
    {
        juce::String key;
        std::array<const char*, 2> entries; // null: refused
    };
    const Case cases[] = {
        { "/m/beat;1|x.wav|12|-5;/m/tones.wav|7|1700000000000;", { "/m/beat;1|x.wav|12|-5;", "/m/tones.wav|7|1700000000000;" } },
        { "/m/beat;1|x.wav|0|0;/m/tones.wav|0|0;", { "/m/beat;1|x.wav|0|0;", "/m/tones.wav|0|0;" } }, // files that were gone
        { "/m/other.wav|12|5;/m/tones.wav|7|1;", { nullptr, nullptr } },      // another path
        { "/m/beat;1|x.wav|12|5;", { nullptr, nullptr } },                    // B's part missing
        { "/m/beat;1|x.wav|12|5;/m/tones.wav|7|1;x", { nullptr, nullptr } },  // something after it
        { "/m/beat;1|x.wav|12;/m/tones.wav|7|1;", { nullptr, nullptr } },     // one number
        { "/m/beat;1|x.wav|1a|5;/m/tones.wav|7|1;", { nullptr, nullptr } },   // not a number
        { "/m/beat;1|x.wav|12|5|9;/m/tones.wav|7|1;", { nullptr, nullptr } }, // three numbers
        { "", { nullptr, nullptr } },
    };
    for (const auto& c : cases)
    {
        const auto entries = splitSourceKey (c.key, paths);
        // Both entries of a case are null or neither is, so the first alone tells whether a
        // refusal is expected.
        ASSERT_EQ (entries.has_value(), c.entries[0] != nullptr) << c.key;
        if (entries)
        {
            EXPECT_EQ ((*entries)[0], c.entries[0]);
            EXPECT_EQ ((*entries)[1], c.entries[1]);
        }
    }

    // No source: an empty path, as the window writes it.
    const auto none = splitSourceKey ("/m/a.wav|3|4;|0|0;", { "/m/a.wav", "" });
    ASSERT_TRUE (none.has_value());
    EXPECT_EQ ((*none)[1], "|0|0;");
}

TEST (UiDocumentValues, ContentHashIsSixteenHexDigits)
{
    EXPECT_EQ (formatContentHash (0), "0000000000000000");
    // The top bit is set here, so the value must pass through as unsigned.
    EXPECT_EQ (formatContentHash (0xef46db3751d8e999ull), "ef46db3751d8e999");
    EXPECT_EQ (parseContentHash ("ef46db3751d8e999"), 0xef46db3751d8e999ull);
    EXPECT_EQ (parseContentHash ("EF46DB3751D8E999"), 0xef46db3751d8e999ull);
    EXPECT_EQ (parseContentHash ("ffffffffffffffff"), 0xffffffffffffffffull);
    // One digit short, one too many, then three texts of the right length 16 with a character that
    // is no hex digit: a length check alone would let the last three through.
    for (const char* text : { "", "ef46db3751d8e99", "ef46db3751d8e9990", "ef46db3751d8e99g", "-f46db3751d8e999", " ef46db3751d8e99" })
        EXPECT_FALSE (parseContentHash (text).has_value()) << text;
}

TEST (UiDocumentValues, SourcesWithNewTimesAreUnchangedWhenTheirContentHashesAgree)
{
    const juce::String a = "/m/a|1.wav", b = "/m/b.wav";
    const auto hashA = 0x0123456789abcdefull, hashB = 0xfedcba9876543210ull;
    // Builds the saved state: A with size 100 and time 5000, B with 70 and 6000. Without hashes
    // the two hash properties are absent, not empty.
    const auto stored = [&] (bool withHashes)
    {
        juce::ValueTree document ("QuimberFullState");
        document.setProperty ("sampleAPath", a, nullptr);
        document.setProperty ("sampleBPath", b, nullptr);
        document.setProperty ("sourceKey", a + "|100|5000;" + b + "|70|6000;", nullptr);
        if (withHashes)
        {
            document.setProperty ("sampleAHash", formatContentHash (hashA), nullptr);
            document.setProperty ("sampleBHash", formatContentHash (hashB), nullptr);
        }
        return document;
    };

    struct Case
    {
        const char* what;
        bool withHashes;
        // The sources as they are now, to be held against the stored key.
        std::array<juce::String, 2> entries;
        // Hashes of the present contents; nullopt where the content is not known.
        std::array<std::optional<std::uint64_t>, 2> hashes;
        bool unchanged;
    };
    // An entry equal to the stored one needs no hash. If only the time differs, as with |100|9000;
    // against |100|5000;, the stored and present hashes must both exist and agree. Another size or
    // path counts as a change even when the hashes match, and one changed source is enough to fail
    // the pair.
    const Case cases[] = {
        { "as saved", true, { a + "|100|5000;", b + "|70|6000;" }, { hashA, hashB }, true },
        { "as saved, hashes not known", true, { a + "|100|5000;", b + "|70|6000;" }, { std::nullopt, std::nullopt }, true },
        { "both touched, same bytes", true, { a + "|100|9000;", b + "|70|9000;" }, { hashA, hashB }, true },
        { "A touched, other bytes", true, { a + "|100|9000;", b + "|70|6000;" }, { hashA + 1, hashB }, false },
        { "A touched, its hash not known", true, { a + "|100|9000;", b + "|70|6000;" }, { std::nullopt, hashB }, false },
        { "A of another size with the same hash", true, { a + "|101|5000;", b + "|70|6000;" }, { hashA, hashB }, false },
        { "A gone", true, { a + "|0|0;", b + "|70|6000;" }, { std::nullopt, hashB }, false },
        { "B at another path", true, { a + "|100|5000;", "/m/c.wav|70|6000;" }, { hashA, hashB }, false },
        { "a document without hashes: touched is changed", false, { a + "|100|9000;", b + "|70|6000;" }, { hashA, hashB }, false },
        { "a document without hashes, as saved", false, { a + "|100|5000;", b + "|70|6000;" }, { hashA, hashB }, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (sourcesUnchanged (stored (c.withHashes), c.entries, c.hashes), c.unchanged) << c.what;

    // A stored hash that is not one counts as none.
    auto damaged = stored (true);
    // A's time is moved to 9000 in the check below so that its hash has to decide; with equal
    // entries the damaged value would make no difference.
    damaged.setProperty ("sampleAHash", "not a hash", nullptr);
    EXPECT_FALSE (sourcesUnchanged (damaged, { a + "|100|9000;", b + "|70|6000;" }, { hashA, hashB }));

    // No key at all counts as unchanged; a key that is not two parts for the stored paths is
    // compared whole.
    auto noKey = stored (true);
    noKey.removeProperty ("sourceKey", nullptr);
    // The entries match nothing stored and no hashes are given, so the absent key alone brings
    // about the result.
    EXPECT_TRUE (sourcesUnchanged (noKey, { "/x|1|2;", "|0|0;" }, {}));
    auto otherPaths = stored (true);
    // The key still names the old path of A, so it no longer splits by the stored paths. Compared
    // whole, it equals the two entries joined together; in the second check a new time breaks that
    // equality and the matching hashes do not make up for it.
    otherPaths.setProperty ("sampleAPath", "/m/other.wav", nullptr);
    EXPECT_TRUE (sourcesUnchanged (otherPaths, { a + "|100|5000;", b + "|70|6000;" }, {}));
    EXPECT_FALSE (sourcesUnchanged (otherPaths, { a + "|100|9000;", b + "|70|6000;" }, { hashA, hashB }));
}
