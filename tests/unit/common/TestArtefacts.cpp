/*
 * Writes an image as a PNG into a folder beside the running executable, creating that folder when
 * needed.
 */
#include "TestArtefacts.h"

juce::File saveTestArtefact (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getParentDirectory().getChildFile ("test-artefacts");
    if (! folder.createDirectory())
        return {};

    const auto file = folder.getChildFile (name + ".png");
    // FileOutputStream appends to an existing file, so the picture of an earlier run has to go
    // first.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
        return {};
    return file;
}
