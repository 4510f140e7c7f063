/*
 * Locks, reads and replaces files that other processes may touch at the same time, once for
 * Windows and once for POSIX systems. Lock files and reads open the path without following a link
 * at its end and then check the opened handle itself, so a path swapped in the meantime cannot
 * bring in another kind of file. Replacing takes several calls: createReplacement makes an empty
 * temporary, which is filled elsewhere, and replaceFile moves it over the target. A move acts on a
 * link rather than on what it points to, so followLinks supplies the real path beforehand.
 * Failures come back as an invalid lock, a result value, false or an empty File.
 */
#include "platform/SharedFile.h"

#ifdef _WIN32
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #ifndef WIN32_LEAN_AND_MEAN
  #define WIN32_LEAN_AND_MEAN
 #endif
 #include <windows.h>
#else
 #include <cerrno>
 #include <cstdio>
 #include <cstdlib>
 #include <fcntl.h>
 #include <sys/file.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

#ifdef _WIN32
//==============================================================================
namespace
{
// Asks the open handle, whose file stays the same even if the path is renamed. A failed query
// counts as true, so callers refuse what they cannot identify.
bool isReparsePointOrFolder (HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION info {};
    if (! GetFileInformationByHandle (file, &info))
        return true;
    return (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0;
}
}

SharedFile::LockHandle::~LockHandle() { close(); }

SharedFile::LockHandle::LockHandle (LockHandle&& other) noexcept : handle (other.handle)
{
    // The source gives up its handle, or both destructors would close the same one.
    other.handle = nullptr;
}

SharedFile::LockHandle& SharedFile::LockHandle::operator= (LockHandle&& other) noexcept
{
    if (this != &other)
    {
        // The lock held so far is released before the new one is taken over; without the self
        // check this would close the very handle being moved.
        close();
        handle = other.handle;
        other.handle = nullptr;
    }
    return *this;
}

bool SharedFile::LockHandle::isValid() const noexcept { return handle != nullptr; }

// Closing the handle also releases the byte lock. Clearing it afterwards makes a repeated call do
// nothing.
void SharedFile::LockHandle::close() noexcept
{
    if (handle != nullptr)
        CloseHandle ((HANDLE) handle);
    handle = nullptr;
}

SharedFile::LockHandle SharedFile::acquireLockFile (const juce::File& file)
{
    LockHandle lock;
    // Read and write sharing let several processes open the file, so the byte lock below decides
    // who wins, not the open. Delete sharing is withheld: the file cannot be removed or renamed
    // while a handle is open.
    const auto h = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return lock;

    // Asks for one byte at offset 0 and does not wait: if another handle holds it, the call fails
    // at once. The byte can be locked even in an empty file.
    OVERLAPPED at {};
    if (isReparsePointOrFolder (h)
        || ! LockFileEx (h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
    {
        CloseHandle (h);
        return lock;
    }
    lock.handle = h;
    return lock;
}

SharedFile::ReadResult SharedFile::readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& contents)
{
    // Emptied first, so that any result but read leaves no old bytes behind.
    contents.reset();
    const auto path = file.getFullPathName();
    // Looked up before opening to tell a missing file from one that exists but cannot be used.
    const auto attributes = GetFileAttributesW (path.toWideCharPointer());
    if (attributes == INVALID_FILE_ATTRIBUTES)
    {
        const auto error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ReadResult::missing : ReadResult::refused;
    }
    if ((attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0)
        return ReadResult::refused;

    // Sharing includes delete, so another process can still replace or remove the file during the
    // read.
    const auto h = CreateFileW (path.toWideCharPointer(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return ReadResult::refused;

    auto result = ReadResult::refused;
    // Checked again on the handle, since the path may have changed after its attributes were read.
    if (! isReparsePointOrFolder (h))
    {
        // The spare byte exposes oversized files. With maxBytes 10, an 11-byte file brings total
        // to 11 and is refused, while a 10-byte file stops at 10 when the next read returns 0.
        juce::MemoryBlock buffer (maxBytes + 1);
        size_t total = 0;
        DWORD got = 0;
        bool ok = true;
        while (total <= maxBytes)
        {
            if (! ReadFile (h, static_cast<char*> (buffer.getData()) + total, (DWORD) (maxBytes + 1 - total), &got, nullptr))
            {
                ok = false;
                break;
            }
            if (got == 0)
                break;
            total += got;
        }
        if (ok && total <= maxBytes)
        {
            contents.append (buffer.getData(), total);
            result = ReadResult::read;
        }
    }
    CloseHandle (h);
    return result;
}

bool SharedFile::isReadOnly (const juce::File& file)
{
    const auto attributes = GetFileAttributesW (file.getFullPathName().toWideCharPointer());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0
        && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool SharedFile::isReadOnlyFolder (const juce::File&)
{
    // On Windows the read-only attribute of a folder does not stop files from being created in it,
    // so it is not consulted.
    return false;
}

juce::File SharedFile::followLinks (const juce::File& file)
{
    const auto path = file.getFullPathName();
    const auto attributes = GetFileAttributesW (path.toWideCharPointer());
    // A path that does not exist comes back unchanged, so it can still serve as the name of a new
    // file.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return file;

    // Opening without FILE_FLAG_OPEN_REPARSE_POINT follows every link to the file itself.
    const auto h = CreateFileW (path.toWideCharPointer(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A link whose target is missing ends here: the empty File sets it apart from a plain missing
    // path.
    if (h == INVALID_HANDLE_VALUE)
        return {};

    juce::String finalPath;
    // The first call only asks for the length, the second fills the buffer.
    if (const auto needed = GetFinalPathNameByHandleW (h, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS); needed > 0)
    {
        juce::HeapBlock<WCHAR> buffer (needed + 1, true);
        if (GetFinalPathNameByHandleW (h, buffer.get(), needed + 1, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS) > 0)
            finalPath = juce::String (buffer.get());
    }
    CloseHandle (h);

    // The longer prefix must be tested first, as the shorter one matches it too.
    // "\\?\UNC\server\share\a.wav" loses 8 characters and regains two backslashes, giving
    // "\\server\share\a.wav"; "\\?\C:\a.wav" loses 4 and becomes "C:\a.wav".
    if (finalPath.startsWith ("\\\\?\\UNC\\"))
        finalPath = "\\\\" + finalPath.substring (8);
    else if (finalPath.startsWith ("\\\\?\\"))
        finalPath = finalPath.substring (4);
    return juce::File::isAbsolutePath (finalPath) ? juce::File (finalPath) : juce::File();
}

bool SharedFile::isOtherThanFile (const juce::File& file)
{
    const auto attributes = GetFileAttributesW (file.getFullPathName().toWideCharPointer());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool SharedFile::createReplacement (const juce::File& temporary, const juce::File&)
{
    // CREATE_NEW fails when the name is taken, so an existing file is never reused as the
    // temporary.
    const auto h = CreateFileW (temporary.getFullPathName().toWideCharPointer(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle (h);
    return true;
}

bool SharedFile::replaceFile (const juce::File& temporary, const juce::File& target)
{
    // Copying is not allowed as a fallback, so both paths must lie on the same volume.
    return MoveFileExW (temporary.getFullPathName().toWideCharPointer(), target.getFullPathName().toWideCharPointer(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool SharedFile::renameWithoutReplacing (const juce::File& file, const juce::File& newName)
{
    // Without MOVEFILE_REPLACE_EXISTING an existing target makes the move fail.
    return MoveFileExW (file.getFullPathName().toWideCharPointer(), newName.getFullPathName().toWideCharPointer(),
                        MOVEFILE_WRITE_THROUGH) != 0;
}

#else
//==============================================================================
namespace
{
// O_NONBLOCK keeps the open from hanging on a FIFO that has no writer. O_NOFOLLOW refuses a link
// only in the last part of the path; links among the parent folders are still followed.
int openWithoutFollowing (const juce::File& file, int flags, mode_t mode = 0644)
{
    int fd;
    do
        fd = ::open (file.getFullPathName().toRawUTF8(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool isRegularFile (int fd)
{
    struct stat info {};
    return ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode);
}

// Forces cached data to disk. For a folder that means its entries, which is what lets a rename
// inside it survive a crash.
bool syncPath (const juce::File& path, int flags)
{
    const int fd = ::open (path.getFullPathName().toRawUTF8(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Some file systems cannot sync a folder; there is nothing more to wait for on them.
    const bool synced = ::fsync (fd) == 0 || errno == EINVAL;
    ::close (fd);
    return synced;
}

// Either kind of lock belongs to the open file description, not to the process: a second open in
// the same process is refused as well, and closing an unrelated descriptor of the file does not
// drop the lock. Neither call waits.
bool lockFirstByte (int fd)
{
   #ifdef F_OFD_SETLK
    // Zeroed because F_OFD_SETLK requires l_pid to be 0.
    struct flock region {};
    region.l_type = F_WRLCK;
    region.l_whence = SEEK_SET;
    region.l_start = 0;
    region.l_len = 1;
    return ::fcntl (fd, F_OFD_SETLK, &region) == 0;
   #else
    return ::flock (fd, LOCK_EX | LOCK_NB) == 0;
   #endif
}
}

SharedFile::LockHandle::~LockHandle() { close(); }

SharedFile::LockHandle::LockHandle (LockHandle&& other) noexcept : descriptor (other.descriptor)
{
    other.descriptor = -1;
}

SharedFile::LockHandle& SharedFile::LockHandle::operator= (LockHandle&& other) noexcept
{
    if (this != &other)
    {
        close();
        descriptor = other.descriptor;
        other.descriptor = -1;
    }
    return *this;
}

bool SharedFile::LockHandle::isValid() const noexcept { return descriptor >= 0; }

void SharedFile::LockHandle::close() noexcept
{
    if (descriptor >= 0)
        ::close (descriptor);
    // The empty value is -1, since 0 is a valid descriptor.
    descriptor = -1;
}

SharedFile::LockHandle SharedFile::acquireLockFile (const juce::File& file)
{
    LockHandle lock;
    // Opened for writing although nothing is written: an fcntl write lock needs a writable
    // descriptor.
    const int fd = openWithoutFollowing (file, O_RDWR | O_CREAT);
    if (fd < 0)
        return lock;

    if (! isRegularFile (fd) || ! lockFirstByte (fd))
    {
        ::close (fd);
        return lock;
    }
    lock.descriptor = fd;
    return lock;
}

SharedFile::ReadResult SharedFile::readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& contents)
{
    contents.reset();
    const int fd = openWithoutFollowing (file, O_RDONLY);
    // A link at the end of the path fails with ELOOP and so counts as refused, not missing.
    if (fd < 0)
        return errno == ENOENT ? ReadResult::missing : ReadResult::refused;

    auto result = ReadResult::refused;
    if (isRegularFile (fd))
    {
        // One byte more than allowed tells an oversized file from one that fits exactly.
        juce::MemoryBlock buffer (maxBytes + 1);
        size_t total = 0;
        bool ok = true;
        while (total <= maxBytes)
        {
            const auto got = ::read (fd, static_cast<char*> (buffer.getData()) + total, maxBytes + 1 - total);
            // Interrupted before any byte arrived: total is unchanged and the same read is
            // repeated.
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
            {
                ok = false;
                break;
            }
            if (got == 0)
                break;
            total += (size_t) got;
        }
        if (ok && total <= maxBytes)
        {
            contents.append (buffer.getData(), total);
            result = ReadResult::read;
        }
    }
    ::close (fd);
    return result;
}

bool SharedFile::isReadOnly (const juce::File& file)
{
    struct stat info {};
    // With lstat a link is not a regular file, so it reports false whatever its target allows.
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return false;
    // The write bits decide even for an administrator, as the read-only attribute does on Windows.
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0
        || ::access (file.getFullPathName().toRawUTF8(), W_OK) != 0;
}

bool SharedFile::isReadOnlyFolder (const juce::File& folder)
{
    struct stat info {};
    if (::stat (folder.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode))
        return false;
    // Mode 0555 is read-only for everyone, root included; 0755 is so only when access denies this
    // user.
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0
        || ::access (folder.getFullPathName().toRawUTF8(), W_OK) != 0;
}

juce::File SharedFile::followLinks (const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat info {};
    if (::lstat (path.toRawUTF8(), &info) != 0 || ! S_ISLNK (info.st_mode))
        return file;

    // Fails for a missing file at the end of the chain and for a loop.
    char* resolved = ::realpath (path.toRawUTF8(), nullptr);
    if (resolved == nullptr)
        return {};
    const juce::File target (juce::CharPointer_UTF8 { resolved });
    // realpath allocated this string; the File above holds its own copy.
    std::free (resolved);
    return target;
}

bool SharedFile::isOtherThanFile (const juce::File& file)
{
    struct stat info {};
    // Follows links, so a link to a folder counts. A missing path or a broken link gives false.
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && ! S_ISREG (info.st_mode);
}

bool SharedFile::createReplacement (const juce::File& temporary, const juce::File& target)
{
    struct stat info {};
    const bool replacing = ::stat (target.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
    // A replacement starts private, so its content is not exposed before the final bits are set:
    // for a target of mode 0640 the file is opened as 0600, then widened. O_EXCL refuses a name
    // already in use.
    const int fd = openWithoutFollowing (temporary, O_WRONLY | O_CREAT | O_EXCL, replacing ? 0600 : 0644);
    if (fd < 0)
        return false;
    // The umask would narrow the bits given to open: set them as the replaced file has them.
    const bool ok = ! replacing || ::fchmod (fd, info.st_mode & 0777) == 0;
    ::close (fd);
    if (! ok)
        ::unlink (temporary.getFullPathName().toRawUTF8());
    return ok;
}

bool SharedFile::replaceFile (const juce::File& temporary, const juce::File& target)
{
    // rename asks for write permission on the folder, not on the target, and would replace a
    // read-only file without complaint.
    if (isReadOnly (target))
        return false;
    // The content must be on disk before the name changes, or a crash could leave the target empty
    // or cut short.
    if (! syncPath (temporary, O_RDONLY | O_NOFOLLOW))
        return false;
    if (::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return false;
    // False at this point leaves the new content already in place and the temporary name gone;
    // only its durability is unconfirmed.
    return syncPath (target.getParentDirectory(), O_RDONLY | O_DIRECTORY);
}

bool SharedFile::renameWithoutReplacing (const juce::File& file, const juce::File& newName)
{
    const auto* from = file.getFullPathName().toRawUTF8();
    const auto* to = newName.getFullPathName().toRawUTF8();
    bool renamed = false;
   #if defined (__linux__) && defined (RENAME_NOREPLACE)
    if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        renamed = true;
    else if (errno != EINVAL && errno != ENOSYS)
        return false; // EEXIST among them
   #endif
    // Where the flag is unknown: a second name (refused when the target exists), then the first goes.
    if (! renamed)
    {
        // link checks for the target and creates it in one step, so no other process can slip in
        // between.
        if (::link (from, to) != 0)
            return false;
        // If the old name cannot be removed, the new one is withdrawn, so that a failure does not
        // leave the file under two names.
        if (::unlink (from) != 0)
        {
            ::unlink (to);
            return false;
        }
    }
    syncPath (newName.getParentDirectory(), O_RDONLY | O_DIRECTORY); // the rename stands either way
    return true;
}
#endif
