/*
 * Counts glyphs on their way through a software renderer, by the name of the typeface resolved for
 * the current font, and turns such counts into one line of text.
 */
#include "tests/unit/common/GlyphFamilies.h"

namespace quimber::test
{
GlyphFamilyRecorder::GlyphFamilyRecorder (const juce::Image& target)
    : juce::LowLevelGraphicsSoftwareRenderer (target)
{
}

void GlyphFamilyRecorder::drawGlyph (int glyphNumber, const juce::AffineTransform& transform)
{
    const auto typeface = getFont().getTypefacePtr();
    // A family met for the first time starts at zero, and the glyph is still painted below.
    ++glyphsByFamily[typeface != nullptr ? typeface->getName() : juce::String ("(none)")];
    juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, transform);
}

juce::String describeFamilies (const std::map<juce::String, int>& families)
{
    juce::StringArray parts;
    for (const auto& [family, glyphs] : families)
        parts.add (family + ": " + juce::String (glyphs));
    return parts.joinIntoString (", ");
}
} // namespace quimber::test
