#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// Opens the stream a file's bytes are written through: the framework's file stream by default;
// tests pass one that fails part way, as a full disk does.
using FileStreamOpener = std::function<std::unique_ptr<juce::FileOutputStream> (const juce::File&)>;

// Makes target hold exactly bytes. Refuses empty bytes, a missing or read-only folder and a
// read-only target; writes a hidden temporary file beside the target through a stream whose
// every status is checked, then moves it over the target in one step. True only when the target
// holds all the bytes; on failure an existing target is left as it was.
bool writeWholeFile (const juce::File& target, const juce::MemoryBlock& bytes, const FileStreamOpener& openStream = {});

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
