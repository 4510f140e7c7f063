/*
 * Draws the pictures into transparent images and composes the logos as SVG text, keeping no state
 * between calls. A film strip stacks its frames from top to bottom: its loop clips to one frame,
 * moves the origin there and calls a frame function that works in local coordinates. The knob
 * strip and the scale ring share one sweep and one circle mapping, so the pointer and the ticks
 * line up. allItems runs the drawing functions and pairs the results with their file names.
 */
#include "Artwork.h"

#include "views/FilmStrips.h"

#include <cmath>

namespace Artwork
{
namespace
{
// The knobs sweep from 5π/4 to 11π/4 radians, clockwise from twelve o'clock.
constexpr double sweepStart = 1.25 * juce::MathConstants<double>::pi;
// In degrees the sweep runs from 225 to 495, which is 270 in all, and passes twelve o'clock
// halfway, at 360.
constexpr double sweepEnd = 2.75 * juce::MathConstants<double>::pi;

const juce::Colour face (0xff18181au), edge (0xff3a3a40u), light (0xfff4f5f6u), accent (0xfff8701cu),
    well (0xff0b0b0cu), wellLine (0xff303034u);

// The y axis points down, so the cosine is subtracted: angle 0 gives the point straight above the
// centre and a quarter turn the point to its right.
juce::Point<float> onCircle (float cx, float cy, float radius, double angle)
{
    return { cx + radius * (float) std::sin (angle), cy - radius * (float) std::cos (angle) };
}

// The angle moves just the pointer. The body and cap are shaded from top to bottom in the same way
// in each frame, so the light stays above while the knob turns.
void drawKnobFrame (juce::Graphics& g, double angle)
{
    constexpr float c = FilmStrips::knobFrameSize / 2.0f;

    juce::Path body;
    body.addEllipse (c - 104.0f, c - 104.0f, 208.0f, 208.0f);
    // The shadow goes first, so that the body covers its middle. With its offset and blur it
    // reaches roughly 104 + 5 + 14 = 123 below the centre; a smaller half frame would clip it.
    juce::DropShadow (juce::Colours::black.withAlpha (0.65f), 14, { 0, 5 }).drawForPath (g, body);

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff3c3c42u), c - 104.0f,
                                                       juce::Colour (0xff141416u), c + 104.0f));
    g.fillPath (body);

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white.withAlpha (0.22f), c - 104.0f,
                                                       juce::Colours::black.withAlpha (0.35f), c + 104.0f));
    g.strokePath (body, juce::PathStrokeType (2.0f));

    juce::Path cap;
    cap.addEllipse (c - 88.0f, c - 88.0f, 176.0f, 176.0f);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff1c1c1fu), c - 88.0f,
                                                       juce::Colour (0xff2a2a2eu), c + 88.0f));
    g.fillPath (cap);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.strokePath (cap, juce::PathStrokeType (1.5f));

    // The round end adds half the stroke width, so the pointer reaches 80 + 4.5 = 84.5 and stays
    // within the cap's radius of 88.
    const auto inner = onCircle (c, c, 44.0f, angle), outer = onCircle (c, c, 80.0f, angle);
    juce::Path pointer;
    pointer.startNewSubPath (inner);
    pointer.lineTo (outer);
    g.setColour (light);
    g.strokePath (pointer, juce::PathStrokeType (9.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawFaderRow (juce::Graphics& g, int frame)
{
    using namespace FilmStrips;
    constexpr float cy = faderCentreY + 0.5f;

    // The track runs from the left cap's first column to the right cap's last one; its rounded
    // ends lie inside the caps and it is uniform between them, so the middle piece stretches.
    const juce::Rectangle<float> track ((float) faderLeftCapX, cy - 7.0f,
                                        (float) (faderRightCapX + faderCapWidth - faderLeftCapX), 14.0f);
    g.setColour (well);
    g.fillRoundedRectangle (track, 7.0f);
    g.setColour (wellLine);
    // The outline is centred on its path. Half a pixel inwards, with the radius cut from 7 to 6.5
    // to match, it stays inside the filled track.
    g.drawRoundedRectangle (track.reduced (0.5f), 6.5f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.drawHorizontalLine ((int) track.getBottom() + 1, track.getX() + 7.0f, track.getRight() - 7.0f);

    // Frame 0 puts the thumb's centre at faderThumbFirstX and the last frame puts it exactly
    // faderThumbTravel further, hence the count minus one. There must be at least two frames.
    const float cx = faderThumbFirstX + (float) faderThumbTravel * (float) frame / (float) (faderFrameCount - 1);
    const juce::Rectangle<float> thumb (cx - 17.0f, cy - 30.0f, 34.0f, 60.0f);
    juce::Path body;
    body.addRoundedRectangle (thumb, 6.0f);
    juce::DropShadow (juce::Colours::black.withAlpha (0.7f), 8, { 0, 4 }).drawForPath (g, body);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff4c4c52u), thumb.getY(),
                                                       juce::Colour (0xff26262au), thumb.getBottom()));
    g.fillPath (body);
    g.setColour (juce::Colour (0xff69696fu));
    g.strokePath (body, juce::PathStrokeType (1.0f));
    g.setColour (accent);
    g.fillRoundedRectangle (cx - 1.5f, cy - 18.0f, 3.0f, 36.0f, 1.5f);
}

// Formats a coordinate with at most one decimal: 52.5 stays "52.5" and 30.84 becomes "30.8".
// Rounding comes before the whole-number test, so 179.96 becomes "180" and not "180.0".
juce::String number (double v)
{
    const auto rounded = std::round (v * 10.0) / 10.0;
    return rounded == std::round (rounded) ? juce::String ((int) rounded) : juce::String (rounded, 1);
}

// A closed polygon, as an SVG subpath.
juce::String polygon (std::initializer_list<juce::Point<double>> points)
{
    // A bar of 180 by 22 at the origin becomes "M0 0L180 0L180 22L0 22Z".
    juce::String d;
    bool first = true;
    for (auto p : points)
    {
        d << (first ? "M" : "L") << number (p.x) << " " << number (p.y);
        first = false;
    }
    return d + "Z";
}

juce::String rectangle (double x, double y, double w, double h)
{
    return polygon ({ { x, y }, { x + w, y }, { x + w, y + h }, { x, y + h } });
}

// The same corners in the opposite order. Under SVG's default nonzero rule the two windings cancel
// where they overlap, so this cuts a hole in a surrounding rectangle().
juce::String rectangleReversed (double x, double y, double w, double h)
{
    return polygon ({ { x, y }, { x, y + h }, { x + w, y + h }, { x + w, y } });
}
} // namespace

juce::Image drawKnobStrip()
{
    using namespace FilmStrips;
    juce::Image image (juce::Image::ARGB, knobFrameSize, knobFrameSize * knobFrameCount, true);
    juce::Graphics g (image);
    for (int n = 0; n < knobFrameCount; ++n)
    {
        // Restores the clip and the origin after the frame; otherwise the offsets would add up
        // from frame to frame.
        juce::Graphics::ScopedSaveState state (g);
        // Clips while the coordinates are still those of the strip, so that no shadow spills into
        // a neighbouring frame.
        g.reduceClipRegion (0, n * knobFrameSize, knobFrameSize, knobFrameSize);
        g.setOrigin (0, n * knobFrameSize);
        drawKnobFrame (g, sweepStart + (sweepEnd - sweepStart) * n / (knobFrameCount - 1));
    }
    return image;
}

juce::Image drawFaderStrip()
{
    using namespace FilmStrips;
    juce::Image image (juce::Image::ARGB, faderWidth, faderRowHeight * faderFrameCount, true);
    juce::Graphics g (image);
    for (int n = 0; n < faderFrameCount; ++n)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (0, n * faderRowHeight, faderWidth, faderRowHeight);
        g.setOrigin (0, n * faderRowHeight);
        drawFaderRow (g, n);
    }
    return image;
}

juce::Image drawScaleRing()
{
    constexpr int size = FilmStrips::scaleRingSize;
    constexpr float c = size / 2.0f;
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);

    // Ticks outside the value arc (which the knob draws at 0.44 of the ring's size).
    constexpr int ticks = 21;
    // The 21 ticks leave 20 gaps of 13.5 degrees. Every fifth tick is major, which puts major ones
    // at both ends and at twelve o'clock (i = 10).
    for (int i = 0; i < ticks; ++i)
    {
        const bool major = i % 5 == 0;
        const double angle = sweepStart + (sweepEnd - sweepStart) * i / (ticks - 1);
        juce::Path tick;
        tick.startNewSubPath (onCircle (c, c, major ? 137.0f : 140.0f, angle));
        tick.lineTo (onCircle (c, c, 148.0f, angle));
        g.setColour (major ? light : juce::Colour (0xffa0a0a6u));
        g.strokePath (tick, juce::PathStrokeType (major ? 3.0f : 2.0f, juce::PathStrokeType::mitered,
                                                  juce::PathStrokeType::butt));
    }
    return image;
}

juce::String wordmarkSvg()
{
    // "OSTREL" in block letters of bars 22 units thick; each letter 180 wide, 63 apart.
    constexpr double w = 180.0, h = 127.0, t = 22.0, gap = 63.0, mid = (h - t) / 2.0;
    juce::StringArray letters;
    // Each letter advances x by 243, so the last one starts at 1215 and ends at 1395, inside the
    // view box of 1397.
    double x = 0.0;

    letters.add (rectangle (x, 0, w, h) + rectangleReversed (x + t, t, w - 2 * t, h - 2 * t));   // O
    x += w + gap;
    // These bars overlap at the corners. They wind the same way, so the nonzero rule fills the
    // overlaps; an even-odd fill would leave holes there.
    letters.add (rectangle (x, 0, w, t) + rectangle (x, 0, t, mid + t) + rectangle (x, mid, w, t)  // S
                 + rectangle (x + w - t, mid, t, h - mid) + rectangle (x, h - t, w, t));
    x += w + gap;
    letters.add (rectangle (x, 0, w, t) + rectangle (x + (w - t) / 2, 0, t, h));                    // T
    x += w + gap;
    // The leg leaves the middle bar's lower edge 70 units in and ends at the bottom right corner,
    // 1.4 * 22 = 30.8 wide along the horizontal.
    letters.add (rectangle (x, 0, t, h) + rectangle (x, 0, w, t) + rectangle (x + w - t, 0, t, mid + t) // R
                 + rectangle (x, mid, w, t)
                 + polygon ({ { x + 70, mid + t }, { x + 70 + 1.4 * t, mid + t }, { x + w, h }, { x + w - 1.4 * t, h } }));
    x += w + gap;
    letters.add (rectangle (x, 0, t, h) + rectangle (x, 0, w, t) + rectangle (x, mid, w - 30, t)     // E
                 + rectangle (x, h - t, w, t));
    x += w + gap;
    letters.add (rectangle (x, 0, t, h) + rectangle (x, h - t, w, t));                               // L

    juce::String svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1397 127\" width=\"1397\" height=\"127\">\n";
    // One path per letter keeps the hole in the O from affecting its neighbours.
    for (const auto& d : letters)
        svg << "  <path fill=\"#f4f5f6\" d=\"" << d << "\"/>\n";
    svg << "</svg>\n";
    return svg;
}

juce::String iconSvg()
{
    // A dark rounded tile with an orange knob ring and a light pointer turned to the right.
    const double angle = 0.7, half = 30.0;
    // The direction follows onCircle's convention, about 40 degrees clockwise from the top; across
    // is the same vector turned by a right angle and sets the pointer's width of 60.
    const juce::Point<double> centre (512.0, 512.0), along (std::sin (angle), -std::cos (angle)), across (-along.y, along.x);
    const auto inner = centre + along * 40.0, outer = centre + along * 210.0;
    const auto pointer = polygon ({ inner - across * half, outer - across * half, outer + across * half, inner + across * half });

    juce::String svg;
    // An SVG arc whose ends coincide is not drawn, so each circle stops 0.1 short of its start and
    // Z closes the gap. The even-odd rule makes the inner circle a hole.
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1024 1024\" width=\"1024\" height=\"1024\">\n"
        << "  <path fill=\"#141416\" d=\"M192 0H832A192 192 0 0 1 1024 192V832A192 192 0 0 1 832 1024H192"
           "A192 192 0 0 1 0 832V192A192 192 0 0 1 192 0Z\"/>\n"
        << "  <path fill=\"#f8701c\" fill-rule=\"evenodd\" d=\"M512 192A320 320 0 1 1 511.9 192Z"
           "M512 262A250 250 0 1 0 512.1 262Z\"/>\n"
        << "  <path fill=\"#f4f5f6\" d=\"" << pointer << "\"/>\n"
        << "</svg>\n";
    return svg;
}

// An item carries either a picture or SVG text, and users tell the two apart by whether the
// picture is valid.
std::vector<Item> allItems()
{
    std::vector<Item> items;
    items.push_back ({ "blueprint_knob_250.png", drawKnobStrip(), {} });
    items.push_back ({ "blueprint_fader_horizontal.png", drawFaderStrip(), {} });
    items.push_back ({ "knob_scale.png", drawScaleRing(), {} });
    items.push_back ({ "brand_wordmark.svg", {}, wordmarkSvg() });
    items.push_back ({ "brand_icon.svg", {}, iconSvg() });
    return items;
}
} // namespace Artwork
