/*
 * Pins the contents of the style list that GroovePatternManager serves and of the styleProfiles
 * table behind its second part. List indices 0 to 28 are built-in patterns, and index 29 + k is
 * profile k, up to 88. The tests check this order, the result for bad indices, the form of the
 * step strings, the ranges of the profile fields and a selection of complete records. Adding,
 * moving or retuning an entry can therefore mean changing the expected values here as well.
 */
#include <gtest/gtest.h>

#include "engine/styles/GroovePatternManager.h"
#include "engine/styles/StyleProfiles.h"

#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
// The length test is needed because containsOnly is also true for an empty string, which is what a
// bad index returns.
bool isRoleString (const juce::String& s)
{
    return s.length() == 16 && s.containsOnly ("012");
}

bool isAccentString (const juce::String& s)
{
    return s.length() == 16 && s.containsOnly ("0123456789");
}
} // namespace

TEST (StyleLibrary, ListHasBuiltInsThenProfilesInOrder)
{
    const GroovePatternManager manager;
    // 29 built-ins and 60 profiles. The test stops here on another count, since the fixed indices
    // below would then point at the wrong entries.
    ASSERT_EQ (manager.getNumPatterns(), 89);

    EXPECT_EQ (manager.getPatternName (0), "Four on the Floor");
    // Indices 28 and 29 are the seam between the two parts; an extra or lost built-in would shift
    // every profile.
    EXPECT_EQ (manager.getPatternName (28), "Moombahton");
    EXPECT_EQ (manager.getPatternName (29), "Hypnotic");
    EXPECT_EQ (manager.getPatternName (88), "Downtempo Bass");

    for (int k = 0; k < numStyleProfiles; ++k)
    {
        SCOPED_TRACE (k);
        EXPECT_EQ (manager.getPatternName (29 + k), juce::String (styleProfiles[k].name));
        EXPECT_EQ (manager.getPatternString (29 + k), juce::String (styleProfiles[k].roles));
    }
}

TEST (StyleLibrary, BadIndexGivesEmptyTextAndConstantDefaults)
{
    const GroovePatternManager manager;

    // Covers both neighbours of the valid range and the smallest int, where subtracting 29 to get
    // a profile index before checking the range would overflow.
    for (int index : { -1, 89, 1000, std::numeric_limits<int>::min() })
    {
        SCOPED_TRACE (index);
        EXPECT_TRUE (manager.getPatternName (index).isEmpty());
        EXPECT_TRUE (manager.getPatternString (index).isEmpty());

        const auto& p = manager.getPatternParameters (index);
        // A bad index gets these fixed values, not those of the nearest entry.
        EXPECT_EQ (p.defaultShape, 35.0f);
        EXPECT_EQ (p.defaultSpread, 12.0f);
        EXPECT_EQ (p.defaultSwing, 0.0f);
    }

    // This function takes an index into the profile table, 0 to 59, not a list index. Outside it
    // the result is null, so callers must test the pointer.
    EXPECT_EQ (getStyleProfile (-1), nullptr);
    EXPECT_EQ (getStyleProfile (60), nullptr);
    // Comparing addresses proves that the result points into the table itself and not to a copy.
    EXPECT_EQ (getStyleProfile (59), &styleProfiles[59]);
}

TEST (StyleLibrary, EveryRoleAndAccentStringIsWellFormed)
{
    const GroovePatternManager manager;
    for (int i = 0; i < manager.getNumPatterns(); ++i)
        EXPECT_TRUE (isRoleString (manager.getPatternString (i))) << "list index " << i;

    for (const auto& profile : styleProfiles)
    {
        EXPECT_TRUE (isRoleString (profile.roles)) << profile.id;
        EXPECT_TRUE (isAccentString (profile.accents)) << profile.id;
    }
}

TEST (StyleLibrary, DuplicatedNamesAreExactlyTheFourKnownOnes)
{
    const GroovePatternManager manager;
    std::map<std::string, std::vector<int>> indicesByName;
    // Indices are added in rising order, so each vector can be compared directly with the expected
    // pairs.
    for (int i = 0; i < manager.getNumPatterns(); ++i)
        indicesByName[manager.getPatternName (i).toStdString()].push_back (i);

    std::map<std::string, std::vector<int>> duplicated;
    for (const auto& [name, indices] : indicesByName)
        if (indices.size() > 1)
            duplicated[name] = indices;

    // Each pair joins a built-in, below 29, with a profile, so a name alone does not identify a
    // style. A fifth duplicate fails the comparison just as a lost one does.
    const std::map<std::string, std::vector<int>> expected {
        { "Progressive", { 6, 51 } },
        { "UK Garage", { 9, 58 } },
        { "Breakbeat", { 11, 57 } },
        { "Dubstep", { 15, 83 } },
    };
    EXPECT_EQ (duplicated, expected);
}

TEST (StyleLibrary, ProfilesPerCategoryAndFieldRanges)
{
    std::map<std::string, int> perCategory;
    std::set<std::string> ids;

    for (const auto& p : styleProfiles)
    {
        SCOPED_TRACE (p.id);
        // The key is a std::string, so equal category texts count together even if their pointers
        // differ.
        ++perCategory[p.category];
        // insert reports false in second when the id is already in the set.
        EXPECT_TRUE (ids.insert (p.id).second) << "duplicate id";

        juce::StringArray parts;
        parts.addTokens (p.id, ".", {});
        // Ids have three parts, as in "techno.hypnotic.2". This must hold before parts[2] is used.
        ASSERT_EQ (parts.size(), 3);
        EXPECT_TRUE (parts[2] == "2" || parts[2] == "3");

        EXPECT_TRUE (p.accentCycle == 3 || p.accentCycle == 4 || p.accentCycle == 5 || p.accentCycle == 7);
        EXPECT_TRUE (p.fillPeriodBars == 1 || p.fillPeriodBars == 2 || p.fillPeriodBars == 4);
        // Both limits are reached by real records: -0.8 by profile 5 and 3.8 by profile 30, both
        // listed in the next test.
        EXPECT_GE (p.microTimingMs, -0.8f);
        EXPECT_LE (p.microTimingMs, 3.8f);
        EXPECT_GT (p.defaultFills, 0.0f);
        EXPECT_LE (p.defaultFills, 1.0f);
        EXPECT_NE (p.fillStepMask, 0);
    }

    // The counts add up to the 60 profiles. Comparing whole maps also catches a misspelt category,
    // which would appear as a key of its own.
    const std::map<std::string, int> expected {
        { "TECHNO", 10 }, { "HOUSE", 10 }, { "ELECTRO / BREAKS", 8 }, { "JUNGLE / DNB", 8 },
        { "PSYCHEDELIC", 8 }, { "TRANCE", 8 }, { "BASS / EXPERIMENTAL", 8 },
    };
    EXPECT_EQ (perCategory, expected);
}

TEST (StyleLibrary, SelectedProfileRecords)
{
    struct Expected
    {
        // Index into styleProfiles, not into the list: row 0 is list entry 29 and row 59 is entry
        // 88.
        int index;
        const char* id;
        const char* category;
        const char* name;
        const char* roles;
        const char* accents;
        float micro;
        int cycle;
        int period;
        unsigned mask;
        float shape, spread, fills;
    };

    const Expected cases[] = {
        { 0, "techno.hypnotic.2", "TECHNO", "Hypnotic", "1021102110211021", "9756975697569756", 0.3f, 3, 1, 0xF888, 30, 8, 0.3f },
        { 5, "electro.broken.2", "ELECTRO / BREAKS", "Broken Electro", "1020021001202010", "9060078009607080", -0.8f, 5, 1, 0xF888, 30, 8, 0.3f },
        { 12, "techno.minimal.3", "TECHNO", "Minimal", "1020100010201000", "9060800090608000", 0.2f, 4, 2, 0x8000, 15, 3, 0.08f },
        { 30, "garage.twostep.3", "ELECTRO / BREAKS", "2-Step", "1000200210200022", "9000800790600078", 3.8f, 4, 2, 0xC888, 40, 9, 0.2f },
        { 43, "psy.dark.3", "PSYCHEDELIC", "Dark Psy", "1222121212221212", "9478956794789567", 0.0f, 7, 4, 0xE888, 12, 2, 0.18f },
        { 56, "bass.idm.3", "BASS / EXPERIMENTAL", "IDM", "1200210020120102", "9700980070860807", -0.7f, 7, 2, 0xFAAA, 48, 12, 0.35f },
        { 59, "bass.downtempo.3", "BASS / EXPERIMENTAL", "Downtempo Bass", "1000002020100200", "9000007090600800", 3.2f, 4, 4, 0x8008, 52, 11, 0.13f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto& p = styleProfiles[c.index];
        // EXPECT_STREQ compares the characters; EXPECT_EQ on these pointers would compare
        // addresses.
        EXPECT_STREQ (p.id, c.id);
        EXPECT_STREQ (p.category, c.category);
        EXPECT_STREQ (p.name, c.name);
        EXPECT_STREQ (p.roles, c.roles);
        EXPECT_STREQ (p.accents, c.accents);
        // Exact comparison works for these floats because expected and stored values are set from
        // constants and not calculated.
        EXPECT_EQ (p.microTimingMs, c.micro);
        EXPECT_EQ (p.accentCycle, c.cycle);
        EXPECT_EQ (p.fillPeriodBars, c.period);
        EXPECT_EQ (p.fillStepMask, c.mask);
        EXPECT_EQ (p.defaultShape, c.shape);
        EXPECT_EQ (p.defaultSpread, c.spread);
        EXPECT_EQ (p.defaultFills, c.fills);
    }
}

TEST (StyleLibrary, ParameterBlocks)
{
    const GroovePatternManager manager;

    struct Expected { int index; const char* name; const char* roles; float shape, spread, swing; };
    // Includes the first and last built-in. Unlike the profiles checked below, built-ins can carry
    // a Swing of their own, such as 15 for Reggae.
    const Expected builtIns[] = {
        { 0, "Four on the Floor", "1020102010201020", 25, 8, 0 },
        { 3, "Break Beat", "1020001010200010", 45, 18, 5 },
        { 20, "Reggae", "0020002000200020", 70, 28, 15 },
        { 22, "Samba", "1212102112121021", 75, 30, 8 },
        { 28, "Moombahton", "1020002010200020", 45, 17, 6 },
    };

    for (const auto& c : builtIns)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (manager.getPatternName (c.index), c.name);
        EXPECT_EQ (manager.getPatternString (c.index), c.roles);
        const auto& p = manager.getPatternParameters (c.index);
        EXPECT_EQ (p.defaultShape, c.shape);
        EXPECT_EQ (p.defaultSpread, c.spread);
        EXPECT_EQ (p.defaultSwing, c.swing);
    }

    // Profiles take Shape and Spread from their record; their Swing stays 0 even where the
    // window later offers a non-zero default (house.deep.2, garage.uk.3).
    for (int k = 0; k < numStyleProfiles; ++k)
    {
        SCOPED_TRACE (styleProfiles[k].id);
        const auto& p = manager.getPatternParameters (29 + k);
        EXPECT_EQ (p.defaultShape, styleProfiles[k].defaultShape);
        EXPECT_EQ (p.defaultSpread, styleProfiles[k].defaultSpread);
        EXPECT_EQ (p.defaultSwing, 0.0f);
    }
}
