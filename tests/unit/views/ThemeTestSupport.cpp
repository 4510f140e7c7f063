/*
 * Renders components off screen and turns the result into something a test can assert on: a count
 * of matching pixels, a peak alpha, or equality of two images. paintComponent() produces the image
 * that the measuring functions read with getPixelAt(). keepArtefact() stands apart from the
 * checks: if its folder or file can't be opened, it gives up silently and the test goes on.
 */
#include "tests/unit/views/ThemeTestSupport.h"

#include <cstdlib>

namespace quimber::test
{
juce::Image paintComponent (juce::Component& component)
{
    // A component with no size yet still gets a 1 x 1 image, since an image needs at least one
    // pixel each way.
    juce::Image image (juce::Image::ARGB, std::max (1, component.getWidth()), std::max (1, component.getHeight()), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

void keepArtefact (const juce::Image& image, const juce::String& name)
{
    // The test binary sits in the build folder.
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getSiblingFile ("test-artefacts");
    if (! folder.createDirectory())
        return;
    const auto file = folder.getChildFile (name + ".png");
    // FileOutputStream appends to an existing file, so a PNG left by an earlier run has to go
    // first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (out.openedOk())
        png.writeImageToStream (image, out);
}

int countPixelsNear (const juce::Image& image, juce::Colour colour, int tolerance, juce::Rectangle<int> area)
{
    if (area.isEmpty())
        area = image.getBounds();
    // Clipping comes after the empty check, so an area wholly outside the image counts 0 pixels
    // instead of falling back to the whole image.
    area = area.getIntersection (image.getBounds());
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (std::abs (p.getRed() - colour.getRed()) <= tolerance && std::abs (p.getGreen() - colour.getGreen()) <= tolerance
                && std::abs (p.getBlue() - colour.getBlue()) <= tolerance && std::abs (p.getAlpha() - colour.getAlpha()) <= tolerance)
                ++count;
        }
    return count;
}

int maxAlpha (const juce::Image& image, juce::Rectangle<int> area)
{
    if (area.isEmpty())
        area = image.getBounds();
    area = area.getIntersection (image.getBounds());
    int result = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            result = std::max (result, (int) image.getPixelAt (x, y).getAlpha());
    return result;
}

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace quimber::test
