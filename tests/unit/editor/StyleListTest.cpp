/*
 * Checks the style menu and the mapping between its item ids and the engine's style indices. An
 * item id is the engine index plus 1, because a JUCE menu reports 0 when nothing is chosen. The
 * first test pins the order and content of the submenus; the second walks the whole menu and
 * compares each style's text with the names that the pattern manager and the engine give for the
 * same index.
 */
#include "editor/main/StyleList.h"
#include "engine/generation/RemixAudioProcessor.h"
#include "engine/styles/GroovePatternManager.h"

#include <gtest/gtest.h>

#include <set>

using namespace quimber::stylelist;

namespace
{
std::vector<int> idsOf (const juce::PopupMenu& menu)
{
    std::vector<int> ids;
    // Without the recursive flag the iterator stays on one level, so this lists a single submenu.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        ids.push_back (it.getItem().itemID);
    return ids;
}

// Both ends are included: range (42, 49) holds eight ids.
std::vector<int> range (int first, int last)
{
    std::vector<int> v;
    for (int i = first; i <= last; ++i)
        v.push_back (i);
    return v;
}

std::vector<int> join (std::vector<int> a, const std::vector<int>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}
} // namespace

TEST (StyleList, CategorySubmenusHoldTheProfilesByTableIdsThenLegacy)
{
    GroovePatternManager patterns;
    const auto menu = buildStyleMenu (patterns);

    struct Expected { const char* title; std::vector<int> ids; };
    // Ids 1 to 29 are the built-in patterns and 30 to 89 the profiles. The profile categories hold
    // 10 + 10 + 5 x 8 = 60 items, which with the 29 legacy ones makes 89.
    const Expected expected[] = {
        { "TECHNO", join ({ 30, 31 }, range (42, 49)) },
        { "HOUSE", join ({ 32, 33 }, range (50, 57)) },
        { "ELECTRO / BREAKS", join ({ 34, 35 }, range (58, 63)) },
        { "JUNGLE / DNB", join ({ 36, 37 }, range (64, 69)) },
        { "PSYCHEDELIC", join ({ 38, 39 }, range (70, 75)) },
        { "TRANCE", range (76, 83) },
        { "BASS / EXPERIMENTAL", join ({ 40, 41 }, range (84, 89)) },
        { "LEGACY", range (1, 29) },
    };

    int index = 0;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next(); ++index)
    {
        const auto& item = it.getItem();
        // Stops the test before an extra submenu would read past the end of the table. A missing
        // one is caught by the count after the loop.
        ASSERT_LT (index, (int) std::size (expected));
        EXPECT_EQ (item.text, expected[index].title);
        ASSERT_NE (item.subMenu, nullptr) << item.text;
        EXPECT_EQ (idsOf (*item.subMenu), expected[index].ids) << item.text;
    }
    EXPECT_EQ (index, 8);
}

TEST (StyleList, EveryOneOfTheEightyNineItemsNamesTheStyleAtItsEngineIndex)
{
    GroovePatternManager patterns;
    RemixAudioProcessor engine;
    ASSERT_EQ (patterns.getNumPatterns(), 89);
    ASSERT_EQ (engine.getNumPatterns(), 89);

    std::set<int> seen;
    const auto menu = buildStyleMenu (patterns);
    // The flag makes the iterator enter submenus. It also returns the category entries themselves,
    // which are skipped below because they are not styles.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();
        if (item.subMenu != nullptr)
            continue;
        const int index = engineIndexForItemId (item.itemID);
        SCOPED_TRACE (item.text);
        EXPECT_TRUE (seen.insert (item.itemID).second);
        EXPECT_EQ (index, item.itemID - 1);
        EXPECT_EQ (itemIdForEngineIndex (index), item.itemID);
        EXPECT_EQ (item.text, patterns.getPatternName (index));
        EXPECT_EQ (item.text, juce::String (engine.getPattern (index).name));
        EXPECT_TRUE (item.isEnabled);
        EXPECT_FALSE (item.isTicked);
    }
    // 89 different ids with 1 as the smallest and 89 as the largest leave no gap, so each style
    // appears exactly once.
    EXPECT_EQ (seen.size(), 89u);
    EXPECT_EQ (*seen.begin(), 1);
    EXPECT_EQ (*seen.rbegin(), 89);

    // "Minimal" (TECHNO) is style item 42: engine index 41.
    EXPECT_EQ (patterns.getPatternName (engineIndexForItemId (42)), "Minimal");
    EXPECT_EQ (engineIndexForItemId (0), -1); // nothing selected
}
