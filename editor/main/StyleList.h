#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class GroovePatternManager;

// The items of the style box. An item id minus one is the style's index into the style list,
// which is both the engine's pattern index and the plain value of the host's "pattern" parameter.
namespace quimber::stylelist
{
constexpr int firstProfileItemId = 30; // style profile k has the id 30 + k

// The titles of the category submenus, in menu order; the built-in patterns follow under "LEGACY".
const juce::StringArray& categoryTitles();
constexpr const char* legacyTitle = "LEGACY";

// -1 for an id below 1 (nothing selected).
constexpr int engineIndexForItemId (int itemId) noexcept { return itemId >= 1 ? itemId - 1 : -1; }
constexpr int itemIdForEngineIndex (int index) noexcept { return index >= 0 ? index + 1 : 0; }

// The root menu of the style box: the seven category submenus with the style profiles, then
// "LEGACY" with the built-in patterns.
juce::PopupMenu buildStyleMenu (const GroovePatternManager& patterns);
} // namespace quimber::stylelist
