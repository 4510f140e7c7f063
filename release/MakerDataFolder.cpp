/*
 * Builds a path below the user's application-data folder by joining names, and gives an empty File
 * early when that base folder is absent.
 */
#include "release/MakerDataFolder.h"

#include "release/ProductInfo.h"

juce::File getMakerDataFolder (const juce::String& subFolder, const juce::String& fileName)
{
    const auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    if (base == juce::File() || ! base.isDirectory())
        return {};

    auto folder = base.getChildFile (tremwick::release::makerName).getChildFile (subFolder);
    return fileName.isEmpty() ? folder : folder.getChildFile (fileName);
}
