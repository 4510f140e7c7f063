// Writes the plug-in's artwork into a folder, or checks that a folder holds exactly what this
// program draws.
//   ostrel_artwork DIR           write the five files into DIR
//   ostrel_artwork --check DIR   exit 0 when the files in DIR match, 1 otherwise
#include "Artwork.h"

#include <iostream>

namespace
{
// Builds the complete bytes in memory before touching the file, so an encoding failure leaves an
// existing file as it was.
bool writeItem (const Artwork::Item& item, const juce::File& folder)
{
    const auto file = folder.getChildFile (item.fileName);
    juce::MemoryOutputStream bytes;
    if (item.picture.isValid())
    {
        juce::PNGImageFormat png;
        if (! png.writeImageToStream (item.picture, bytes))
            return false;
    }
    else
    {
        // Plain UTF-8 without a byte order mark; the null line ending leaves the newlines as they
        // are, so the file's bytes do not depend on the platform.
        bytes.writeText (item.svgText, false, false, nullptr);
    }
    return file.replaceWithData (bytes.getData(), bytes.getDataSize());
}

// Reads the bytes in place without copying them, so they must outlive the call. Data that does not
// decode gives an invalid image.
juce::Image decodePng (const void* data, size_t size)
{
    juce::MemoryInputStream in (data, size, false);
    juce::PNGImageFormat png;
    return png.decodeImage (in);
}

// Pictures are compared as they come back from a PNG (the format keeps no premultiplied
// values), pixel by pixel, each channel within 1 for other compilers' rounding; the SVG text
// byte for byte.
juce::String differenceFrom (const Artwork::Item& item, const juce::File& folder)
{
    const auto file = folder.getChildFile (item.fileName);
    if (! file.existsAsFile())
        return "missing";

    if (! item.picture.isValid())
        return file.loadFileAsString() == item.svgText ? juce::String() : juce::String ("text differs");

    juce::MemoryBlock storedBytes;
    if (! file.loadFileAsData (storedBytes))
        return "unreadable";
    const auto stored = decodePng (storedBytes.getData(), storedBytes.getSize());
    if (! stored.isValid())
        return "not a readable PNG";

    // Sends the fresh drawing through the same encoding and decoding as the stored one, so that
    // both have lost the same precision.
    juce::MemoryOutputStream drawnBytes;
    juce::PNGImageFormat png;
    if (! png.writeImageToStream (item.picture, drawnBytes))
        return "could not encode the drawing";
    const auto drawn = decodePng (drawnBytes.getData(), drawnBytes.getDataSize());
    // The loop below walks both bitmaps with one set of bounds, so sizes must agree first. The
    // message gives the stored picture's size.
    if (stored.getBounds() != drawn.getBounds())
        return "size " + juce::String (stored.getWidth()) + " x " + juce::String (stored.getHeight());

    const juce::Image::BitmapData a (drawn, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (stored, juce::Image::BitmapData::readOnly);
    int64_t differing = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
        {
            const auto pa = a.getPixelColour (x, y), pb = b.getPixelColour (x, y);
            // A channel at 100 against 101 passes, while 100 against 102 makes the pixel differ. A
            // pixel counts once however many channels are off.
            if (std::abs (pa.getAlpha() - pb.getAlpha()) > 1 || std::abs (pa.getRed() - pb.getRed()) > 1
                || std::abs (pa.getGreen() - pb.getGreen()) > 1 || std::abs (pa.getBlue() - pb.getBlue()) > 1)
                ++differing;
        }
    return differing == 0 ? juce::String() : juce::String (differing) + " pixels differ";
}
} // namespace

// Returns 0 when each item was written or matched, 1 when at least one was not, and 2 for wrong
// arguments or a folder that does not exist.
int main (int argc, char** argv)
{
    // The option counts just with a folder after it; a lone "--check" is taken as a folder name.
    const bool check = argc == 3 && juce::String (argv[1]) == "--check";
    if (! (argc == 2 || check))
    {
        std::cerr << "usage: ostrel_artwork DIR | ostrel_artwork --check DIR\n";
        return 2;
    }
    // A relative path is resolved against the working directory; an absolute one is used as given.
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[argc - 1]));
    if (! folder.isDirectory())
    {
        std::cerr << "not a folder: " << folder.getFullPathName() << "\n";
        return 2;
    }

    int failures = 0;
    const auto items = Artwork::allItems();
    // A failed item does not end the loop, so one run reports on the whole set.
    for (const auto& item : items)
    {
        if (check)
        {
            const auto difference = differenceFrom (item, folder);
            std::cout << item.fileName << ": " << (difference.isEmpty() ? juce::String ("matches") : difference) << "\n";
            failures += difference.isEmpty() ? 0 : 1;
        }
        else if (! writeItem (item, folder))
        {
            std::cerr << "could not write " << item.fileName << "\n";
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
