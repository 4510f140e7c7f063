/*
 * Writes byte blocks to disk so that a caller gets either the whole file or a failure.
 * writeWholeFile checks the target, then has writeReplacement fill a temporary neighbour and move
 * it into place. writeUniqueFile takes that same route for durable files and writes scratch files
 * directly; both routes push the bytes through writeThrough and compare the file size afterwards.
 */
#include "editor/export/WholeFileWriter.h"

#include "platform/SharedFile.h"

namespace
{
bool writeThrough (juce::FileOutputStream& stream, const juce::MemoryBlock& bytes)
{
    // The framework's stream starts at the end of an existing file, so it is rewound and cut to
    // nothing before the write.
    if (! stream.openedOk() || ! stream.setPosition (0) || stream.truncate().failed())
        return false;
    if (! stream.write (bytes.getData(), bytes.getSize()))
        return false;
    // The stream buffers its writes, so an error may show only after the flush; the status is read
    // last for that reason.
    stream.flush();
    return stream.getStatus().wasOk();
}

// Writes a temporary file beside target and moves it over target; the temporary is gone at the end.
bool writeReplacement (const juce::File& target, const juce::MemoryBlock& bytes, const FileStreamOpener& openStream)
{
    // Deletes its file when it goes out of scope, which covers every early return below.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    const auto& file = temporary.getFile();
    if (! SharedFile::createReplacement (file, target))
        return false;
    {
        // The stream lives only in this block: it must be closed before the size is read and the
        // file is moved.
        auto stream = openStream ? openStream (file) : std::make_unique<juce::FileOutputStream> (file);
        if (stream == nullptr || ! writeThrough (*stream, bytes))
            return false;
    }
    // The size is compared first, so a short file never replaces the target.
    return file.getSize() == (juce::int64) bytes.getSize() && SharedFile::replaceFile (file, target);
}
} // namespace

WriteFailure writeWholeFile (const juce::File& chosen, const juce::MemoryBlock& bytes, const FileStreamOpener& openStream)
{
    if (bytes.isEmpty() || chosen == juce::File())
        return WriteFailure::writeFailed;

    // Links are resolved before the other checks, so that these, and the temporary's folder,
    // concern the real file.
    const auto target = SharedFile::followLinks (chosen);
    if (target == juce::File())
        return WriteFailure::brokenLink;
    if (SharedFile::isOtherThanFile (target))
        return WriteFailure::notAFile;
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory() || SharedFile::isReadOnlyFolder (folder))
        return WriteFailure::folderNotWritable;
    if (SharedFile::isReadOnly (target))
        return WriteFailure::fileReadOnly;

    if (writeReplacement (target, bytes, openStream))
        return WriteFailure::none;
    // Judged once the temporary is gone: a disk that cannot take the bytes beside the old file.
    return folder.getBytesFreeOnVolume() < (juce::int64) bytes.getSize() ? WriteFailure::diskFull : WriteFailure::writeFailed;
}

juce::File writeUniqueFile (const juce::File& folder, const juce::String& prefix, const juce::String& extension,
                            const juce::MemoryBlock& bytes, const FileStreamOpener& openStream, FileDurability durability)
{
    if (bytes.isEmpty() || folder.createDirectory().failed())
        return {};

    const auto file = folder.getChildFile (prefix + juce::Uuid().toString() + "." + extension);
    if (durability == FileDurability::durable)
        return writeWholeFile (file, bytes, openStream) == WriteFailure::none ? file : juce::File();

    // A new name nobody knows yet: no other content to keep, so no temporary beside it.
    bool written = false;
    {
        auto stream = openStream ? openStream (file) : std::make_unique<juce::FileOutputStream> (file);
        written = stream != nullptr && writeThrough (*stream, bytes);
    }
    if (written && file.getSize() == (juce::int64) bytes.getSize())
        return file;
    // The stream is closed by now, so what a failed write left behind can be deleted.
    file.deleteFile();
    return {};
}
