/*
 * Serves the bytes of one local regular file as seekable streams that share a single open handle.
 * open() vets the path, opens the file and records its size in an Opened; reopen() adds streams
 * over that same Opened without looking the path up again, and the handle is released with the
 * last of them. Each stream reads from its own position, up to the shared size. The cancel flag is
 * a borrowed pointer polled on every read, so it must outlive the streams; once set, reads return
 * 0 as at the end.
 */
#include "engine/audio/RegularFileInput.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace quimber
{
// Judged by the text alone: "//host/a" counts, while a network share mounted under an ordinary
// path such as "/mnt/a" does not.
bool isNetworkPath (const juce::String& path) noexcept
{
    return path.startsWith ("//") || path.startsWith ("\\\\");
}

#if JUCE_WINDOWS
// Named pipes and devices have no place in the file system here; links are refused by attribute.
struct RegularFileInput::Opened
{
    juce::File file;
    juce::int64 size = 0;
    std::unique_ptr<juce::FileInputStream> stream;
    // Held across seek and read, because all streams over this file share the one position of the
    // FileInputStream.
    juce::CriticalSection lock;
};

bool isPlainLocalFile (const juce::String& path)
{
    if (! juce::File::isAbsolutePath (path) || isNetworkPath (path))
        return false;
    const juce::File f (path);
    return f.existsAsFile() && ! f.isSymbolicLink();
}

std::unique_ptr<RegularFileInput> RegularFileInput::open (const juce::File& file, const std::atomic<bool>* cancel, Refusal* refusal)
{
    auto refuse = [refusal] (const char* why, bool noPermission = false)
    {
        if (refusal != nullptr)
            *refusal = { why, noPermission };
        return nullptr;
    };
    if (! isPlainLocalFile (file.getFullPathName()))
        return refuse ("not a local regular file");
    auto opened = std::make_shared<Opened>();
    opened->file = file;
    opened->stream = std::make_unique<juce::FileInputStream> (file);
    if (opened->stream->failedToOpen())
        return file.hasReadAccess() ? refuse ("the file cannot be opened") : refuse ("no permission to read the file", true);
    // Fixed from here on: bytes appended later are not read.
    opened->size = opened->stream->getTotalLength();
    return std::unique_ptr<RegularFileInput> (new RegularFileInput (std::move (opened), cancel));
}

RegularFileInput::~RegularFileInput() = default;

int RegularFileInput::read (void* destination, int maxBytesToRead)
{
    if (cancel != nullptr && cancel->load())
    {
        // Tells this 0 apart from the 0 of a real end of file.
        cancelled = true;
        return 0;
    }
    if (maxBytesToRead <= 0 || position >= opened->size)
        return 0;
    const juce::ScopedLock sl (opened->lock);
    if (! opened->stream->setPosition (position))
        return 0;
    const int got = opened->stream->read (destination, maxBytesToRead);
    // A failed read (negative) leaves the position where it was.
    position += juce::jmax (0, got);
    return got;
}
#else
struct RegularFileInput::Opened
{
    int fd = -1;
    juce::int64 size = 0;

    // Closes the descriptor on open()'s later refusals too, since they drop the only reference.
    ~Opened()
    {
        if (fd >= 0)
            ::close (fd);
    }
};

bool isPlainLocalFile (const juce::String& path)
{
    if (! juce::File::isAbsolutePath (path) || isNetworkPath (path))
        return false;
    struct stat info {};
    // lstat describes a final link itself, not its target, so a link to a regular file is refused.
    return ::lstat (juce::File (path).getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

std::unique_ptr<RegularFileInput> RegularFileInput::open (const juce::File& file, const std::atomic<bool>* cancel, Refusal* refusal)
{
    auto refuse = [refusal] (const char* why, bool noPermission = false)
    {
        if (refusal != nullptr)
            *refusal = { why, noPermission };
        return nullptr;
    };
    const auto path = file.getFullPathName();
    if (! juce::File::isAbsolutePath (path) || isNetworkPath (path))
        return refuse ("not a local absolute path");

    // Without blocking (a pipe with no writer, a terminal) and without following a final link;
    // the type is then checked on what was opened, so a swap after a look at the path cannot fool it.
    auto opened = std::make_shared<Opened>();
    opened->fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (opened->fd < 0)
    {
        // Copied at once, before another call can overwrite errno.
        const int error = errno;
        if (error == EACCES || error == EPERM)
            return refuse ("no permission to read the file", true);
        return refuse (error == ENOENT ? "no such file" : error == ELOOP ? "a symbolic link" : "the file cannot be opened");
    }

    struct stat info {};
    if (::fstat (opened->fd, &info) != 0 || ! S_ISREG (info.st_mode))
        return refuse ("not a regular file");
    opened->size = (juce::int64) info.st_size;
    return std::unique_ptr<RegularFileInput> (new RegularFileInput (std::move (opened), cancel));
}

RegularFileInput::~RegularFileInput() = default;

int RegularFileInput::read (void* destination, int maxBytesToRead)
{
    if (cancel != nullptr && cancel->load())
    {
        cancelled = true;
        return 0;
    }
    if (maxBytesToRead <= 0 || position >= opened->size)
        return 0;
    // pread: every stream over the file keeps its own position, so readers may run in parallel.
    ssize_t got;
    // A signal that interrupts the read before any data arrives must not pass for the end of the
    // file.
    do
        got = ::pread (opened->fd, destination, (size_t) maxBytesToRead, (off_t) position);
    while (got < 0 && errno == EINTR);
    if (got == 0)
        opened->size = position; // the file shrank since it was opened: this is its end now
    if (got <= 0)
        return 0;
    // A short read advances only by what arrived, so the next call continues there.
    position += got;
    return (int) got;
}
#endif

RegularFileInput::RegularFileInput (std::shared_ptr<Opened> o, const std::atomic<bool>* c)
    : opened (std::move (o)), cancel (c)
{
}

std::unique_ptr<RegularFileInput> RegularFileInput::reopen() const
{
    return std::unique_ptr<RegularFileInput> (new RegularFileInput (opened, cancel));
}

juce::int64 RegularFileInput::getTotalLength() { return opened->size; }
// A cancelled stream is at its end: parsers that loop until the end stop at once.
bool RegularFileInput::isExhausted() { return position >= opened->size || (cancel != nullptr && cancel->load()); }
juce::int64 RegularFileInput::getPosition() { return position; }

// Clamps instead of failing: with 1,000 bytes, -5 becomes 0 and 1,200 becomes 1,000, both
// returning true. Callers that must detect an out-of-range request have to check it themselves.
bool RegularFileInput::setPosition (juce::int64 newPosition)
{
    position = juce::jlimit<juce::int64> (0, opened->size, newPosition);
    return true;
}
} // namespace quimber
