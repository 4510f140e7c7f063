/*
 * Checks the shape, spread, fills and swing that a style suggests when its controls are on auto.
 * One index covers the built-in patterns (0 to 28) and then the style profiles (29 to 88), and
 * forStyle turns it into four whole numbers. A profile's swing is looked up by its id, and
 * autoTooltips puts the four values into sentences.
 */
#include "editor/main/StyleDefaults.h"
#include "engine/styles/GroovePatternManager.h"
#include "engine/styles/StyleProfiles.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace quimber::styledefaults;

TEST (StyleDefaults, EachStyleSuggestsItsOwnShapeSpreadFillsAndSwing)
{
    const GroovePatternManager patterns;
    struct Case
    {
        int index;
        // In the order shape, spread, fills, swing. Spread is in milliseconds and the others are
        // percentages: row 58 means 38 %, 10 ms, 23 % and 42 %, as the tooltip test spells out.
        StyleDefaults expected;
    };
    const Case cases[] = {
        { 0, { 25, 8, 25, 0 } },    // Four on the Floor
        { 3, { 45, 18, 32, 5 } },   // Break Beat
        { 20, { 70, 28, 14, 15 } }, // Reggae
        { 28, { 45, 17, 24, 6 } },  // Moombahton, the last built-in pattern
        { 29, { 30, 8, 30, 0 } },   // Hypnotic, the first profile: its fills as a percent
        { 31, { 30, 8, 30, 20 } },  // house.deep.2
        { 41, { 15, 3, 8, 0 } },    // techno.minimal.3: 0.08 is 8 %, not 7.99999
        { 58, { 38, 10, 23, 42 } }, // garage.uk.3
        { 62, { 42, 12, 20, 28 } }, // breaks.brokenbeat.3
        { 68, { 32, 8, 32, 12 } },  // jungle.ragga.3
        { 85, { 48, 12, 35, 0 } },  // IDM
        { 88, { 52, 11, 13, 0 } },  // Downtempo Bass, the last profile
        { -1, { 25, 8, 25, 0 } },   // nothing selected: the first built-in pattern
        { 89, { 45, 17, 24, 6 } },  // past the list: the last built-in pattern
    };
    // Index 89 must give the values of row 28, not of row 88: an index past the end falls back to
    // the patterns and is not clamped to the last profile.
    for (const auto& c : cases)
    {
        const auto d = forStyle (c.index, patterns);
        EXPECT_EQ (d.shape, c.expected.shape) << c.index;
        EXPECT_EQ (d.spread, c.expected.spread) << c.index;
        EXPECT_EQ (d.fills, c.expected.fills) << c.index;
        EXPECT_EQ (d.swing, c.expected.swing) << c.index;
    }
}

TEST (StyleDefaults, ProfileSwingComesFromItsIdAlone)
{
    int swung = 0;
    for (const auto& profile : styleProfiles)
    {
        const int swing = profileSwingDefault (profile);
        swung += swing != 0 ? 1 : 0;
        // The id is a C string, so == would compare addresses instead of text.
        if (std::strcmp (profile.id, "garage.twostep.3") == 0)
        {
            EXPECT_EQ (swing, 42);
        }
        if (std::strcmp (profile.id, "house.afro.3") == 0)
        {
            EXPECT_EQ (swing, 12);
        }
        if (std::strcmp (profile.id, "bass.uk.3") == 0)
        {
            EXPECT_EQ (swing, 20);
        }
    }
    EXPECT_EQ (swung, 10) << "ten ids swing, every other id is straight";

    // A copy of a real profile with only the id changed, so a swing other than 0 could not be
    // blamed on the remaining fields.
    StyleProfile unknown = styleProfiles[0];
    unknown.id = "garage.uk.4";
    EXPECT_EQ (profileSwingDefault (unknown), 0);
}

TEST (StyleDefaults, AutoTooltipsNameTheValueUnitAndStyle)
{
    const GroovePatternManager patterns;
    const auto tips = autoTooltips (forStyle (58, patterns), "UK Garage");
    EXPECT_EQ (tips.shape, "Shape slice lengths. Auto sets 38% for UK Garage.");
    EXPECT_EQ (tips.spread, "Vary slice lengths. Auto sets 10 ms for UK Garage.");
    EXPECT_EQ (tips.fills, "Add fills in eligible style gaps. Auto sets 23% for UK Garage.");
    EXPECT_EQ (tips.swing, "Delay the second eighth note. Auto sets 42% for UK Garage.");
}
