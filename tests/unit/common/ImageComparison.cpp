/*
 * Compares two pictures of equal size pixel by pixel, letting a match lie a little off in place
 * and colour. Both are first copied into flat colour arrays, which are then searched in each
 * direction; pixels that fail either search are counted, boxed and marked on a dimmed copy.
 */
#include "ImageComparison.h"

#include <cstdlib>

namespace
{
bool close (juce::Colour a, juce::Colour b, int tolerance)
{
    // The tolerance is inclusive: with 8, a channel of 100 matches 108 but not 109.
    return std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance
           && std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
           && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
           && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
}

// Every pixel of the picture as unpremultiplied ARGB, row by row.
std::vector<juce::Colour> pixels (const juce::Image& image)
{
    const auto argb = image.convertedToFormat (juce::Image::ARGB);
    const juce::Image::BitmapData data (argb, juce::Image::BitmapData::readOnly);
    std::vector<juce::Colour> out ((size_t) (data.width * data.height));
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
            out[(size_t) (y * data.width + x)] = data.getPixelColour (x, y);
    return out;
}
} // namespace

ImageDifference compareImages (const juce::Image& actual, const juce::Image& reference, int channelTolerance, int radius)
{
    ImageDifference result;
    result.sameSize = actual.isValid() && reference.isValid() && actual.getBounds() == reference.getBounds();
    // Here the count is still 0 and the map empty, so callers must check sameSize before trusting
    // the count.
    if (! result.sameSize)
        return result;

    const int w = actual.getWidth(), h = actual.getHeight();
    const auto a = pixels (actual), r = pixels (reference);

    const auto matchedIn = [&] (const std::vector<juce::Colour>& other, juce::Colour p, int x, int y)
    {
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx)
            {
                const int ox = x + dx, oy = y + dy;
                // The bounds come before the index: x = -1 in row 1 would otherwise read the last
                // pixel of row 0.
                if (ox >= 0 && oy >= 0 && ox < w && oy < h && close (p, other[(size_t) (oy * w + ox)], channelTolerance))
                    return true;
            }
        return false;
    };

    result.map = actual.convertedToFormat (juce::Image::ARGB).createCopy(); // never the caller's pixels
    result.map.multiplyAllAlphas (0.3f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto i = (size_t) (y * w + x);
            // If a dark dot is missing from the actual picture, its white pixel finds white nearby
            // in the reference and passes; only the second search, for the dark pixel, fails.
            if (matchedIn (r, a[i], x, y) && matchedIn (a, r[i], x, y))
                continue;
            const juce::Rectangle<int> here (x, y, 1, 1);
            // The first mismatch sets the box and later ones widen it: (2, 3) and (5, 4) give a
            // box 4 wide and 2 high.
            result.box = result.differingPixels++ == 0 ? here : result.box.getUnion (here);
            result.map.setPixelAt (x, y, juce::Colours::red);
        }
    return result;
}
