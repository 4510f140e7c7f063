#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// Opens the stream a file's bytes are written through: the framework's file stream by default;
// tests pass one that fails part way, as a full disk does.
using FileStreamOpener = std::function<std::unique_ptr<juce::FileOutputStream> (const juce::File&)>;

// Why a whole-file write did not happen.
enum class WriteFailure
{
    none,              // written
    folderNotWritable, // the folder is missing or read-only
    fileReadOnly,      // the existing file may not be replaced
    diskFull,          // the disk has no room for the bytes
    notAFile,          // a folder (or a device) has the name
    brokenLink,        // a link that leads to no file
    writeFailed        // anything else: the bytes did not all reach the disk
};

// Makes target hold exactly bytes. A link is written through: the file it leads to is replaced.
// Refuses empty bytes, a missing or read-only folder and a read-only target; writes a hidden
// temporary file beside the target, with the target's permission bits, through a stream whose
// every status is checked, then moves it over the target in one step. WriteFailure::none only
// when the target holds all the bytes; on failure an existing target is left as it was.
WriteFailure writeWholeFile (const juce::File& target, const juce::MemoryBlock& bytes,
                             const FileStreamOpener& openStream = {});

// How a written file reaches the disk.
enum class FileDurability
{
    durable, // moved into place once its data is on the disk: files that must survive a crash
    scratch  // written in place, the disk left to the system: temporary files, worthless after a crash
};

// Writes bytes as prefix + a new uuid (32 lower-case hexadecimal digits) + "." + extension in
// folder, which is created when missing. The file, or an empty one on any failure (a scratch file
// written in part is deleted).
juce::File writeUniqueFile (const juce::File& folder, const juce::String& prefix, const juce::String& extension,
                            const juce::MemoryBlock& bytes, const FileStreamOpener& openStream = {},
                            FileDurability durability = FileDurability::durable);
