/*
 * Opens the settings file so that one which cannot be used is kept for the user. The file is
 * loaded and its stored session is test-decoded; if either fails, the file is renamed to a dated
 * sibling and a fresh settings object takes the old path. If the rename fails too, the settings
 * open with saving turned off. The caller gets the settings object together with the message to
 * show.
 */
#include "editor/standalone/StandaloneSettings.h"

#include "engine/records/StoredBlocks.h"
#include "processor/QuimberAudioProcessor.h"
#include "platform/SharedFile.h"

#include <limits>

namespace standalone
{
const char* const unreadableSettingsTitle = "Settings file could not be read";

juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Ostrel";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
   #if JUCE_LINUX || JUCE_BSD
    options.folderName = "~/.config";
   #endif
    return options;
}

juce::File asideFile (const juce::File& settingsFile, juce::Time when)
{
    // The time is written without colons, which Windows does not allow in file names.
    const auto name = settingsFile.getFileNameWithoutExtension() + "-unreadable-" + when.formatted ("%Y-%m-%d-%H%M%S")
                      + settingsFile.getFileExtension();
    return settingsFile.getSiblingFile (name);
}

juce::String movedAsideMessage (const juce::File& movedTo)
{
    return "Ostrel could not read its settings file and started with an empty session. The file was not changed: "
           "it was moved to\n\n"
           + movedTo.getFullPathName();
}

juce::String keptInPlaceMessage (const juce::File& settingsFile)
{
    return "Ostrel could not read its settings file and started with an empty session. The file could not be moved "
           "aside either, so it stays unchanged at\n\n"
           + settingsFile.getFullPathName()
           + "\n\nSo that it is not written over, Ostrel saves no settings in this session: nothing done now is kept "
             "when it quits.";
}

namespace
{
// The session is stored as the framework's block text, which the framework decodes without
// checking its shape, and the processor starts empty from a chunk it cannot read: either is a
// file that cannot be read.
bool holdsUsableSession (const juce::PropertiesFile& settings)
{
    // A missing or empty session counts as usable, so settings that hold only other values are not
    // moved aside.
    const auto state = settings.getValue ("filterState");
    juce::MemoryBlock block;
    if (state.isEmpty())
        return true;
    // The order matters: the block is inspected only after it decoded, and its size is checked
    // against the int range before the cast in the last test.
    return decodeMemoryBlock (state, block, quimber::largestDecodableBlock)
        && block.getSize() <= (size_t) std::numeric_limits<int>::max()
        && QuimberAudioProcessor::isRestorableState (block.getData(), (int) block.getSize());
}
} // namespace

SettingsOpening openSettings (const juce::File& file, const juce::PropertiesFile::Options& options, juce::Time now)
{
    SettingsOpening opening;
    opening.settings = std::make_unique<juce::PropertiesFile> (file, options);
    if (opening.settings->isValidFile() && holdsUsableSession (*opening.settings)) // read fine, or no file yet
        return opening;

    // Nothing was changed since loading, so the object that goes here writes nothing.
    opening.settings.reset();

    // A second failure within the same second gets a numbered name here, and the rename itself
    // refuses to replace a file that turns up in between.
    const auto target = asideFile (file, now).getNonexistentSibling();
    if (SharedFile::renameWithoutReplacing (file, target))
    {
        opening.movedTo = target;
        opening.message = movedAsideMessage (target);
        // The old path is free now, so this object starts empty and later saves create a new file
        // there.
        opening.settings = std::make_unique<juce::PropertiesFile> (file, options);
        return opening;
    }

    // Changing a copy leaves the caller's options as they were; doNotSave makes later save calls
    // on this object leave the file alone.
    auto readOnly = options;
    readOnly.doNotSave = true;
    opening.saving = false;
    opening.message = keptInPlaceMessage (file);
    opening.settings = std::make_unique<juce::PropertiesFile> (file, readOnly);
    return opening;
}
} // namespace standalone
