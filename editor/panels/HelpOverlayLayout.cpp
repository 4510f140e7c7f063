/*
 * Works out the help overlay's rectangles from its bounds and two flags, keeping no state. The
 * card is centred and capped in size, then strips are cut in turn from its content area: tabs,
 * bottom buttons, ABOUT parts. The body gets what is left, so the order of the cuts decides the
 * layout.
 */
#include "editor/panels/HelpOverlayLayout.h"

#include <algorithm>

namespace quimber::help
{
Layout layoutFor (juce::Rectangle<int> overlay, bool aboutTab, bool hasLogo)
{
    Layout l;

    const float w = (float) overlay.getWidth(), h = (float) overlay.getHeight();
    // A 1080 x 870 overlay gives a 664 x 532 card at 208, 169. A side too small for the margins
    // becomes 0, not negative.
    const float cw = std::max (0.0f, std::min (w - 64.0f, 664.0f));
    const float ch = std::max (0.0f, std::min (h - 56.0f, 532.0f));
    l.card = { (float) overlay.getX() + w / 2.0f - cw / 2.0f, (float) overlay.getY() + h / 2.0f - ch / 2.0f, cw, ch };

    const auto rounded = l.card.toNearestInt();
    auto area = juce::Rectangle<int> (rounded.getX() + 26, rounded.getY() + 22, std::max (0, rounded.getWidth() - 52),
                                      std::max (0, rounded.getHeight() - 44));
    l.content = area;

    auto tabRow = area.removeFromTop (30);
    const int quarter = tabRow.getWidth() / 4;
    for (int i = 0; i < 3; ++i)
        l.tabs[(size_t) i] = tabRow.removeFromLeft (quarter);
    // Takes the remainder of the division too: a row 610 wide splits into 152, 152, 152 and 154.
    l.tabs[3] = tabRow;
    area.removeFromTop (14);

    auto bottomRow = area.removeFromBottom (34);
    l.close = bottomRow.removeFromRight (96);
    bottomRow.removeFromRight (8);
    l.website = bottomRow.removeFromRight (120);
    area.removeFromBottom (10);

    if (aboutTab)
    {
        if (hasLogo)
        {
            l.logo = area.removeFromTop (34).withWidth (std::min (area.getWidth(), 216));
            area.removeFromTop (10);
        }
        l.about = area.removeFromTop (132);
    }
    l.body = area;
    return l;
}
} // namespace quimber::help
