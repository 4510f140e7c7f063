/*
 * Draws a parsed logo, or nothing when it was given none.
 */
#include "editor/panels/BrandLogo.h"

namespace quimber
{
BrandLogo::BrandLogo (std::unique_ptr<juce::Drawable> d) : drawable (std::move (d))
{
    // Neither this component nor its children take clicks; they reach what lies behind.
    setInterceptsMouseClicks (false, false);
}

void BrandLogo::paint (juce::Graphics& g)
{
    if (drawable != nullptr)
        drawable->drawWithin (g, getLocalBounds().toFloat(),
                              juce::RectanglePlacement (juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid),
                              1.0f);
}
} // namespace quimber
