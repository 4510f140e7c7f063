#pragma once

#include <juce_core/juce_core.h>

// Small files shared by every process of the user (for example the support reminder's state):
// opened without following links, locked per open file, replaced in one durable step.
class SharedFile final
{
public:
    // An owned open file holding an exclusive lock. The lock belongs to this handle, not to the
    // process: a second handle on the same file, in this process or another, is refused. Closing
    // the handle (or destroying it) releases the lock.
    class LockHandle
    {
    public:
        LockHandle() noexcept = default;
        ~LockHandle();
        LockHandle (LockHandle&&) noexcept;
        LockHandle& operator= (LockHandle&&) noexcept;

        bool isValid() const noexcept;
        void close() noexcept;

    private:
        friend class SharedFile;
       #ifdef _WIN32
        void* handle = nullptr;
       #else
        int descriptor = -1;
       #endif

        JUCE_DECLARE_NON_COPYABLE (LockHandle)
    };

    // Opens or creates the file for reading and writing without following a link, refuses
    // anything that is not a regular file, and takes an exclusive lock on its first byte without
    // waiting. Invalid on any failure (a link, a folder, a lock held elsewhere).
    static LockHandle acquireLockFile (const juce::File&);

    enum class ReadResult { read, missing, refused };

    // Reads the whole file without following a link. `missing` when nothing exists at the path;
    // `refused` for a link, anything but a regular file, a read error, or more than maxBytes.
    static ReadResult readRegularFile (const juce::File&, size_t maxBytes, juce::MemoryBlock& contents);

    // True when a regular file exists at the path and may not be replaced: it has no write
    // permission (the read-only attribute on Windows) or this user may not write it.
    static bool isReadOnly (const juce::File&);

    // True when an existing folder may not receive new files: it has no write permission at all
    // (refused even for an administrator, as a read-only file is) or this user may not write it.
    // Windows ignores the read-only attribute of folders, and so does this there.
    static bool isReadOnlyFolder (const juce::File&);

    // The file a path names once every symbolic link on the way is followed: the path itself when
    // it is no link; the real path of the existing file a link leads to; empty for a link that
    // leads nowhere (a missing file, a loop).
    static juce::File followLinks (const juce::File&);

    // True when something other than a regular file is at the path, links followed: a folder, a
    // device, a pipe.
    static bool isOtherThanFile (const juce::File&);

    // Creates `temporary`, which must not exist yet, to be written and moved over `target`: it
    // takes the permission bits of the regular file at `target` (a private file stays private,
    // whatever the umask), or those of a new file when there is none. False when it cannot be
    // created. Windows has no permission bits: the file gets its folder's access rules, as a new
    // file does.
    static bool createReplacement (const juce::File& temporary, const juce::File& target);

    // Moves `temporary` over `target` in one step and returns once the move has reached the disk
    // (the temporary's data, the rename and the folder entry). A read-only target is refused.
    // Both files must be in the same folder.
    static bool replaceFile (const juce::File& temporary, const juce::File& target);

    // Gives a file a new name in the same folder, never replacing anything that has that name:
    // false when something exists there or the folder refuses. Needs no read permission on the file.
    static bool renameWithoutReplacing (const juce::File& file, const juce::File& newName);

private:
    SharedFile() = delete;
};
