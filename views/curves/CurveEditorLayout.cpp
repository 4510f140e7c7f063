/*
 * Divides the editor's bounds into a header row, a graph and an info strip. Header slots are cut
 * from a shrinking rectangle, so the order of the cuts decides which piece runs out of width
 * first: pointer, cut last, shrinks before the others.
 */
#include "views/curves/CurveEditorLayout.h"

#include <algorithm>

namespace quimber
{
CurveEditorLayout layoutCurveEditor (juce::Rectangle<int> bounds)
{
    CurveEditorLayout layout;

    const auto inner = bounds.reduced (10, 6);
    const auto rowHeight = std::min (inner.getHeight(), 26);
    layout.title = { inner.getX(), inner.getY(), std::min (inner.getWidth(), 114), rowHeight };

    auto free = juce::Rectangle<int> (inner.getX(), inner.getY(), inner.getWidth(), rowHeight).withTrimmedLeft (layout.title.getWidth());
    // Leaves a 2 px gap on both sides; max keeps an emptied slot at width 0, not -4.
    const auto place = [&] (juce::Rectangle<int> slot) {
        return juce::Rectangle<int> (slot.getX() + 2, inner.getY(), std::max (slot.getWidth() - 4, 0), rowHeight);
    };

    constexpr int tabWidths[] = { 141, 87, 88 };
    for (size_t i = 0; i < layout.tabs.size(); ++i)
        layout.tabs[i] = place (free.removeFromLeft (tabWidths[i]));

    layout.live = place (free.removeFromRight (78));
    layout.reset = place (free.removeFromRight (69));
    layout.snap = place (free.removeFromRight (108));
    layout.draw = place (free.removeFromRight (71));
    layout.pointer = place (free.removeFromRight (89));

    const auto infoHeight = std::max (std::min (inner.getHeight() - rowHeight, 18), 0);
    layout.info = { bounds.getX() + 58, inner.getBottom() - infoHeight, std::max (inner.getWidth() - 48, 0), infoHeight };
    // With bounds 300 high at y 0, the graph starts at 35, is 241 high and ends at 276, where the
    // info strip begins.
    layout.graph = { inner.getX(), bounds.getY() + rowHeight + 9, inner.getWidth(),
                     std::max (inner.getHeight() - rowHeight - infoHeight - 3, 0) };
    return layout;
}
} // namespace quimber
