#include "editor/export/WholeFileWriter.h"

#include "platform/SharedFile.h"

namespace
{
bool writeThrough (juce::FileOutputStream& stream, const juce::MemoryBlock& bytes)
{
    if (! stream.openedOk() || ! stream.setPosition (0) || stream.truncate().failed())
        return false;
    if (! stream.write (bytes.getData(), bytes.getSize()))
        return false;
    stream.flush();
    return stream.getStatus().wasOk();
}
} // namespace

bool writeWholeFile (const juce::File& target, const juce::MemoryBlock& bytes, const FileStreamOpener& openStream)
{
    if (bytes.isEmpty() || target == juce::File() || target.isDirectory())
        return false;

    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory() || SharedFile::isReadOnlyFolder (folder) || SharedFile::isReadOnly (target))
        return false;

    // Deleted when it goes, unless it was moved into place.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    const auto& file = temporary.getFile();
    {
        auto stream = openStream ? openStream (file) : std::make_unique<juce::FileOutputStream> (file);
        if (stream == nullptr || ! writeThrough (*stream, bytes))
            return false;
    }

    if (file.getSize() != (juce::int64) bytes.getSize())
        return false;
    return SharedFile::replaceFile (file, target);
}

juce::File writeUniqueFile (const juce::File& folder, const juce::String& prefix, const juce::String& extension,
                            const juce::MemoryBlock& bytes, const FileStreamOpener& openStream, FileDurability durability)
{
    if (bytes.isEmpty() || folder.createDirectory().failed())
        return {};

    const auto file = folder.getChildFile (prefix + juce::Uuid().toString() + "." + extension);
    if (durability == FileDurability::durable)
        return writeWholeFile (file, bytes, openStream) ? file : juce::File();

    // A new name nobody knows yet: no other content to keep, so no temporary beside it.
    bool written = false;
    {
        auto stream = openStream ? openStream (file) : std::make_unique<juce::FileOutputStream> (file);
        written = stream != nullptr && writeThrough (*stream, bytes);
    }
    if (written && file.getSize() == (juce::int64) bytes.getSize())
        return file;
    file.deleteFile();
    return {};
}
