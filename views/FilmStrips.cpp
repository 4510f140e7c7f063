/*
 * Paints rotary knobs and horizontal faders by copying frames out of pre-rendered strip images. A
 * slider position becomes a frame index, the index a source rectangle, and that rectangle is
 * scaled into the component, while the marks that show the value are drawn as vector shapes. The
 * strips are decoded on demand from embedded PNG data and kept in a singleton; the draw functions
 * take their images as arguments. Disabled sliders follow the same path at 35 % strength.
 */
#include "views/FilmStrips.h"

#include "BinaryData.h"
#include "views/ModernLookAndFeel.h"

#include <cmath>

namespace FilmStrips
{
namespace
{
// The decoded pictures, shared by every window until the framework shuts down. The knob strip
// alone decodes to 32 MB, so it is decoded once rather than per window or per cache timeout.
class SharedPictures final : public juce::DeletedAtShutdown
{
public:
    // The enumerators index the arrays below and count sizes them, so a new picture goes before
    // count and needs its own case in decode.
    enum Which { knob, fader, ring, count };

    // Resets the singleton's static pointer, which would otherwise dangle after the framework
    // deletes the object at shutdown.
    ~SharedPictures() override { clearSingletonInstance(); }

    // The lock is held through the decode, so two callers cannot decode the same picture at once.
    // Image is a reference-counted handle: returning it by value shares the pixels.
    juce::Image get (Which which)
    {
        const juce::ScopedLock sl (lock);
        if (! decoded[which])
        {
            pictures[which] = decode (which);
            decoded[which] = true;   // a picture that fails to decode is not tried on every paint
        }
        return pictures[which];
    }

    // false permits getInstance to create a new instance after the old one was deleted.
    JUCE_DECLARE_SINGLETON (SharedPictures, false)

private:
    static juce::Image decode (Which which)
    {
        switch (which)
        {
            case knob:  return juce::ImageFileFormat::loadFrom (BinaryData::blueprint_knob_250_png, (size_t) BinaryData::blueprint_knob_250_pngSize);
            case fader: return juce::ImageFileFormat::loadFrom (BinaryData::blueprint_fader_horizontal_png, (size_t) BinaryData::blueprint_fader_horizontal_pngSize);
            case ring:  return juce::ImageFileFormat::loadFrom (BinaryData::knob_scale_png, (size_t) BinaryData::knob_scale_pngSize);
            case count: break;
        }
        return {};
    }

    juce::CriticalSection lock;
    juce::Image pictures[count];
    bool decoded[count] {};
};

JUCE_IMPLEMENT_SINGLETON (SharedPictures)

// The value 0 as a proportion of a range that spans it; otherwise the range's start.
bool rangeSpansZero (const juce::Slider& slider)
{
    // True for -12 to 12 and for -60 to 0, false for 0 to 1, where the range's start already is
    // zero. The draw functions use it to choose where the value mark begins.
    return slider.getMinimum() < 0.0 && slider.getMaximum() >= 0.0;
}
} // namespace

juce::Image knobStrip()  { return SharedPictures::getInstance()->get (SharedPictures::knob); }
juce::Image faderStrip() { return SharedPictures::getInstance()->get (SharedPictures::fader); }
juce::Image scaleRing()  { return SharedPictures::getInstance()->get (SharedPictures::ring); }

// With x 10, width 200 and sliderPos 110 the proportion is 0.5, and 149 * 0.5 = 74.5 rounds to
// frame 74. Positions outside the track are clamped to the end frames, and a zero width gives
// frame 0.
int faderFrame (float sliderPos, int x, int width)
{
    const float p = width > 0 ? (sliderPos - (float) x) / (float) width : 0.0f;
    return juce::jlimit (0, faderFrameCount - 1, juce::roundToInt ((float) (faderFrameCount - 1) * p));
}

int knobFrame (float sliderPosProportional)
{
    return juce::jlimit (0, knobFrameCount - 1, juce::roundToInt ((float) (knobFrameCount - 1) * sliderPosProportional));
}

// Frame 0 is cut at x = 57 - 35 = 22, frame 149 at x = 457 - 35 = 422, each from its own row.
juce::Rectangle<int> faderThumbSource (int frame)
{
    const double centre = faderThumbFirstX + (double) frame * faderThumbTravel / (faderFrameCount - 1);
    return { juce::roundToInt (centre) - faderThumbWidth / 2, frame * faderRowHeight, faderThumbWidth, faderRowHeight };
}

juce::Rectangle<int> knobSource (int frame)
{
    return { 0, frame * knobFrameSize, knobFrameSize, knobFrameSize };
}

void drawFader (juce::Graphics& g, const juce::Image& strip, int x, int y, int width, int height, float sliderPos,
                juce::Slider& slider, juce::Colour valueColour)
{
    using juce::roundToInt;
    if (! strip.isValid())
        return;

    // Restores the caller's opacity, colour and resampling quality on every return below.
    juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const float opacity = slider.isEnabled() ? 1.0f : 0.35f;
    g.setOpacity (opacity);

    // Scale from artwork to screen. A row is drawn at most 32 pixels high, so a taller slider gets
    // the same fader centred on cy.
    const float s = std::min ((float) height, 32.0f) / (float) faderRowHeight;
    const float cy = (float) y + (float) height / 2.0f;

    // The overhangs repeat the artwork: the left cap starts 57 - 31 = 26 before the first thumb
    // centre, and the right cap ends 469 + 18 - 457 = 30 after the last.
    const int left = roundToInt ((float) x - 26.0f * s);
    const int right = roundToInt ((float) (x + width) + 30.0f * s);
    const int cap = roundToInt ((float) faderCapWidth * s);
    // The band starts at 7568 - 74 * 102 = 20 within its row, 21 above faderCentreY.
    const int top = roundToInt (cy - 21.0f * s);
    const int trackHeight = roundToInt ((float) faderBandHeight * s);
    g.drawImage (strip, left, top, cap, trackHeight, faderLeftCapX, faderBandY, faderCapWidth, faderBandHeight);
    // The middle takes whatever whole pixels the caps leave, so the three pieces meet without a
    // gap.
    g.drawImage (strip, left + cap, top, right - left - 2 * cap, trackHeight, faderMiddleX, faderBandY,
                 faderMiddleWidth, faderBandHeight);
    g.drawImage (strip, right - cap, top, cap, trackHeight, faderRightCapX, faderBandY, faderCapWidth, faderBandHeight);

    const float origin = rangeSpansZero (slider)
                             ? (float) x + (float) width * (float) slider.valueToProportionOfLength (0.0)
                             : (float) x;

    g.setColour (valueColour.withMultipliedAlpha (opacity));
    const float end = std::max (sliderPos, origin);
    // Dashes 2.5 wide every 4 pixels, the last cut at the end: from 10 to 20 they start at 11, 15
    // and 19, the last 1 wide.
    for (float a = std::min (sliderPos, origin) + 1.0f; a < end; a += 4.0f)
        g.fillRect (a, cy - 1.5f, std::min (end - a, 2.5f), 3.0f);

    // Drawn with the dots' colour set, so the thumb takes its alpha as opacity.
    const auto source = faderThumbSource (faderFrame (sliderPos, x, width));
    // 35 is half the thumb's width and 41 is faderCentreY, which puts the thumb's centre on
    // sliderPos and cy.
    g.drawImage (strip, roundToInt (sliderPos - 35.0f * s), roundToInt (cy - 41.0f * s), roundToInt (70.0f * s),
                 roundToInt (102.0f * s), source.getX(), source.getY(), source.getWidth(), source.getHeight());
}

void drawKnob (juce::Graphics& g, const juce::Image& strip, const juce::Image& ring, int x, int y, int width,
               int height, float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
               juce::Slider& slider)
{
    using juce::roundToInt;
    using Palette = ModernLookAndFeel::Palette;

    juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const float alpha = slider.isEnabled() ? 1.0f : 0.35f;
    const float cx = (float) x + (float) width / 2.0f, cy = (float) y + (float) height / 2.0f;
    const float size = (float) std::min (width, height);

    g.setOpacity (0.42f * alpha);
    g.drawImageWithin (ring, roundToInt (cx - size / 2.0f), roundToInt (cy - size / 2.0f), roundToInt (size),
                       roundToInt (size), juce::RectanglePlacement::centred);

    g.setOpacity (alpha);
    const float k = 0.76f * size;
    const auto source = knobSource (knobFrame (sliderPosProportional));
    g.drawImage (strip, roundToInt ((float) x + ((float) width - k) / 2.0f), roundToInt ((float) y + ((float) height - k) / 2.0f),
                 roundToInt (k), roundToInt (k), source.getX(), source.getY(), source.getWidth(), source.getHeight());

    // At 0.44 of the size the arc runs between the knob picture's edge at 0.38 and the component's
    // at 0.5.
    const float r = std::max (0.44f * size, 2.0f);
    juce::Path track;
    track.addCentredArc (cx, cy, r, r, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (Palette::knobTrack.withAlpha (alpha));
    g.strokePath (track, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    const float sweep = rotaryEndAngle - rotaryStartAngle;
    const float valueAngle = rotaryStartAngle + sliderPosProportional * sweep;
    const float zeroAngle = rangeSpansZero (slider)
                                ? rotaryStartAngle + sweep * (float) slider.valueToProportionOfLength (0.0)
                                : rotaryStartAngle;
    if (std::abs (valueAngle - zeroAngle) > 0.001f)
    {
        juce::Path arc;
        // Ordering the angles lets a value below zero sweep back from the zero mark as one above
        // sweeps forward.
        arc.addCentredArc (cx, cy, r, r, 0.0f, std::min (valueAngle, zeroAngle), std::max (valueAngle, zeroAngle), true);
        g.setColour (Palette::accent.withAlpha (alpha));
        g.strokePath (arc, juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    g.setColour ((slider.isEnabled() ? Palette::accent : Palette::dimText).withAlpha (alpha));
    // Angles run clockwise from twelve o'clock, hence sine for x and minus cosine for y: angle 0
    // is the top. Subtracting 2 centres the 4-pixel dot.
    g.fillEllipse (cx + r * std::sin (valueAngle) - 2.0f, cy - r * std::cos (valueAngle) - 2.0f, 4.0f, 4.0f);
}
} // namespace FilmStrips
