/*
 * Cuts strips off a shrinking copy of the bounds: the card row, the button row, then the details
 * line, so the order of the calls decides the positions. In the button row the left cuts come
 * before the right ones and Advanced before CURVES, so a narrow panel squeezes CURVES first.
 */
#include "editor/panels/WorkflowLayout.h"

#include <algorithm>

namespace quimber
{
WorkflowLayout layoutWorkflowPanel (juce::Rectangle<int> bounds)
{
    // removeFrom* takes at most what remains, so every size shrinks with the panel.
    WorkflowLayout layout;
    auto area = bounds;

    auto row = area.removeFromTop (74);
    // The 24 pixels are the three 8-pixel gaps between four cards: a width of 824 gives 200 per
    // card. Below 24 the width stops at 0 instead of going negative.
    const int cardWidth = std::max (0, (bounds.getWidth() - 24) / 4);

    for (auto& card : layout.cards)
    {
        card = row.removeFromLeft (cardWidth);
        row.removeFromLeft (8);
    }

    area.removeFromTop (7);
    auto buttons = area.removeFromTop (26);

    layout.fillEmpty = buttons.removeFromLeft (130);
    buttons.removeFromLeft (10);
    layout.keepChoices = buttons.removeFromLeft (120);
    layout.undo = buttons.removeFromLeft (58).reduced (2, 0);
    layout.redo = buttons.removeFromLeft (58).reduced (2, 0);
    layout.advanced = buttons.removeFromRight (90);
    layout.curves = buttons.removeFromRight (84).reduced (4, 0);

    area.removeFromTop (3);
    layout.details = area.removeFromTop (20);
    return layout;
}
} // namespace quimber
