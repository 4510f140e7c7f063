/*
 * Builds the style box's menu: one submenu per category title, filled from the profile table, then
 * the built-in patterns. Item ids carry the style index, so the grouping can change without
 * altering what a selection means.
 */
#include "editor/main/StyleList.h"

#include "engine/styles/GroovePatternManager.h"
#include "engine/styles/StyleProfiles.h"

namespace quimber::stylelist
{
const juce::StringArray& categoryTitles()
{
    static const juce::StringArray titles { "TECHNO", "HOUSE", "ELECTRO / BREAKS", "JUNGLE / DNB",
                                            "PSYCHEDELIC", "TRANCE", "BASS / EXPERIMENTAL" };
    return titles;
}

juce::PopupMenu buildStyleMenu (const GroovePatternManager& patterns)
{
    juce::PopupMenu root;
    for (const auto& title : categoryTitles())
    {
        // Ids follow the profile table, whatever the category: profile k keeps id 30 + k.
        juce::PopupMenu category;
        // The category is compared as exact text; a profile whose category equals none of the
        // titles gets no item.
        for (int k = 0; k < numStyleProfiles; ++k)
            if (title == styleProfiles[k].category)
                category.addItem (firstProfileItemId + k, styleProfiles[k].name);
        root.addSubMenu (title, category);
    }

    juce::PopupMenu legacy;
    // Pattern 0 gets id 1, because id 0 stands for no selection.
    for (int i = 0; i < GroovePatternManager::numBuiltInPatterns; ++i)
        legacy.addItem (itemIdForEngineIndex (i), patterns.getPatternName (i));
    root.addSubMenu (legacyTitle, legacy);
    return root;
}
} // namespace quimber::stylelist
