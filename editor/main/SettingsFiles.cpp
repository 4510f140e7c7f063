/*
 * Finds and reads small settings files and picks a start folder for file dialogs. Both readers go
 * through readSmallFile, which caps the size before any decoding or parsing. Failures come back as
 * an empty string or a null File, so callers need no error path; chooseStartFolder treats empty
 * text as no choice and falls back.
 */
#include "editor/main/SettingsFiles.h"

#include "engine/records/CheckedXml.h"

#include <cstddef>

namespace quimber::settingsfiles
{
namespace
{
// The file's bytes, or nothing when it is missing, unreadable or too large.
bool readSmallFile (const juce::File& file, juce::MemoryBlock& bytes)
{
    if (file == juce::File() || ! file.existsAsFile())
        return false;
    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return false;
    // One byte more than allowed tells a file that is too large, even one that grew meanwhile.
    const auto read = in.readIntoMemoryBlock (bytes, (std::ptrdiff_t) maxSettingsFileBytes + 1);
    // A full read of maxSettingsFileBytes + 1 means too large. The block may then still hold data,
    // so callers must check the result first.
    return (juce::int64) read <= maxSettingsFileBytes;
}
} // namespace

juce::File usablePropertiesFile (const juce::File& defaultFile)
{
    if (defaultFile == juce::File())
        return {};
    const auto holder = defaultFile.getParentDirectory().getParentDirectory();
    // A root is its own parent, which is how it is recognised. Two levels up from "/Ostrel/x" is
    // "/", so that file is refused.
    if (holder.getParentDirectory() == holder || ! holder.isDirectory())
        return {};
    return defaultFile;
}

juce::File rememberedFolderFile (const juce::File& propertiesFile, const juce::File& makerFolder)
{
    const auto sibling = propertiesFile != juce::File() ? propertiesFile.getSiblingFile (rememberedFolderFileName) : juce::File();
    if (sibling != juce::File() && sibling.existsAsFile())
        return sibling;
    if (makerFolder != juce::File())
        return makerFolder.getChildFile (rememberedFolderFileName);
    return sibling;
}

juce::String readRememberedFolder (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! readSmallFile (file, bytes) || ! isStrictUtf8 (static_cast<const char*> (bytes.getData()), bytes.getSize()))
        return {};
    // The size cap keeps the cast to int in range. Only line ends are trimmed, so a folder name
    // ending in a space survives.
    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize())
        .trimCharactersAtEnd ("\r\n");
}

juce::String readPropertiesValue (const juce::File& propertiesFile, const juce::String& key)
{
    juce::MemoryBlock bytes;
    if (! readSmallFile (propertiesFile, bytes))
        return {};
    const auto xml = parseXmlChecked (bytes);
    if (xml == nullptr || ! xml->hasTagName ("PROPERTIES"))
        return {};
    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name").equalsIgnoreCase (key))
            return value->getStringAttribute ("val");
    return {};
}

juce::File chooseStartFolder (const juce::String& folderText, const juce::File& music, const juce::File& documents,
                              const juce::File& home)
{
    // Checked before a File is built, since juce::File expects an absolute path.
    if (juce::File::isAbsolutePath (folderText))
        if (const juce::File folder (folderText); folder.isDirectory())
            return folder;
    for (const auto& candidate : { music, documents })
        if (candidate != juce::File() && candidate.isDirectory())
            return candidate;
    // Returned without a check that it exists, as the last resort.
    return home;
}

juce::File userStartFolder (const juce::String& folderText)
{
    return chooseStartFolder (folderText, juce::File::getSpecialLocation (juce::File::userMusicDirectory),
                              juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                              juce::File::getSpecialLocation (juce::File::userHomeDirectory));
}
} // namespace quimber::settingsfiles
