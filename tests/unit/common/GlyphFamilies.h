#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>

namespace quimber::test
{
// A software renderer that counts the glyphs it draws by the family of the typeface that
// actually draws them (a font without a face name shows the family the framework resolved).
class GlyphFamilyRecorder final : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit GlyphFamilyRecorder (const juce::Image& target);

    void drawGlyph (int glyphNumber, const juce::AffineTransform&) override;

    // Family name -> glyphs drawn in it, over everything painted through this renderer.
    const std::map<juce::String, int>& families() const { return glyphsByFamily; }

private:
    std::map<juce::String, int> glyphsByFamily;
};

// "DejaVu Sans: 412, Liberation Sans: 96"
juce::String describeFamilies (const std::map<juce::String, int>&);
} // namespace quimber::test
