#include "processor/TemporaryFolder.h"

#include <mutex>

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
std::mutex parentLock;
juce::File testParent;

juce::File parentOverride()
{
    std::lock_guard<std::mutex> lock (parentLock);
    return testParent;
}

#if ! JUCE_WINDOWS
// The folder at parent/name, made when missing; empty unless it is a directory we own that
// nobody else may enter. Checked on what was opened, without following a link.
juce::File usableFolder (const juce::File& parent, const juce::String& name)
{
    if (parent == juce::File() || ! juce::File::isAbsolutePath (parent.getFullPathName()))
        return {};
    const auto folder = parent.getChildFile (name);
    const auto path = folder.getFullPathName();

    if (::mkdir (path.toRawUTF8(), 0700) != 0 && errno != EEXIST)
        return {};

    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
    {
        juce::Logger::writeToLog ("Ostrel: temporary folder " + path + " is not a directory of ours; not used");
        return {};
    }
    struct stat info {};
    const bool ok = ::fstat (fd, &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == ::geteuid()
                    && (info.st_mode & 077) == 0;
    ::close (fd);
    if (! ok)
    {
        juce::Logger::writeToLog ("Ostrel: temporary folder " + path + " is not private to this user; not used");
        return {};
    }
    return folder;
}
#endif
} // namespace

namespace quimber
{
juce::File privateTemporaryFolder()
{
    const auto parent = parentOverride();
#if JUCE_WINDOWS
    // The system's temporary folder is the user's own here.
    return (parent != juce::File() ? parent : juce::File::getSpecialLocation (juce::File::tempDirectory)).getChildFile ("Ostrel");
#else
    const auto name = "Ostrel-" + juce::String ((juce::int64) ::geteuid());
    if (parent != juce::File())
        return usableFolder (parent, name);

    if (auto folder = usableFolder (juce::File::getSpecialLocation (juce::File::tempDirectory), name); folder != juce::File())
        return folder;
    // Someone else holds that name: the runtime folder is the user's alone.
    if (const char* runtime = std::getenv ("XDG_RUNTIME_DIR"); runtime != nullptr && juce::File::isAbsolutePath (runtime))
        return usableFolder (juce::File (juce::CharPointer_UTF8 (runtime)), "Ostrel");
    return {};
#endif
}

void setTemporaryFolderParentForTesting (const juce::File& parent)
{
    std::lock_guard<std::mutex> lock (parentLock);
    testParent = parent;
}
} // namespace quimber
