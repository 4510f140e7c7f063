#include "editor/export/WholeFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>

#ifdef __linux__
 #include "tests/unit/common/ChildStep.h"

 #include <fcntl.h>
 #include <sched.h>
 #include <sys/mount.h>
 #include <sys/resource.h>
 #include <sys/stat.h>
 #include <unistd.h>

 #include <csignal>
 #include <cstring>
 #include <string>
#endif

namespace
{
// Takes only the first `budget` bytes, then fails as a full disk does or claims success for what it dropped.
class ShortStream final : public juce::FileOutputStream
{
public:
    ShortStream (const juce::File& f, size_t budgetBytes, bool claimSuccess)
        : juce::FileOutputStream (f), budget (budgetBytes), claim (claimSuccess) {}

    bool write (const void* data, size_t size) override
    {
        const auto taken = std::min (size, budget);
        budget -= taken;
        juce::FileOutputStream::write (data, taken);
        return taken == size || claim;
    }

private:
    size_t budget;
    bool claim;
};

struct WholeFileWriterTest : ::testing::Test
{
    juce::TemporaryFile root;
    juce::File folder = root.getFile().getChildFile ("made");
    juce::MemoryBlock bytes { 1000, true };

    WholeFileWriterTest() { bytes.fillWith (0x5a); }
    ~WholeFileWriterTest() override { root.getFile().deleteRecursively(); }
};
} // namespace

TEST_F (WholeFileWriterTest, ScratchFilesAreWholeOrGone)
{
    for (auto durability : { FileDurability::durable, FileDurability::scratch })
    {
        const auto file = writeUniqueFile (folder, "quimber_render_", "wav", bytes, {}, durability);
        ASSERT_NE (file, juce::File());
        EXPECT_EQ (file.getParentDirectory(), folder); // the folder is made when missing
        EXPECT_EQ (file.getFileName().length(), 15 + 32 + 4);
        juce::MemoryBlock back;
        ASSERT_TRUE (file.loadFileAsData (back));
        EXPECT_EQ (back, bytes);
    }

    // A stream that fails part way, or drops bytes while claiming success, leaves no file behind.
    for (bool claim : { false, true })
    {
        const auto before = folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*");
        const FileStreamOpener opener = [claim] (const juce::File& f) { return std::make_unique<ShortStream> (f, 10, claim); };
        EXPECT_EQ (writeUniqueFile (folder, "quimber_render_", "wav", bytes, opener, FileDurability::scratch), juce::File()) << claim;
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), before) << claim;
    }

    EXPECT_EQ (writeUniqueFile (folder, "x_", "wav", juce::MemoryBlock(), {}, FileDurability::scratch), juce::File());
}

// Linux only: permission bits, links, resource limits and mount namespaces.
#ifdef __linux__

namespace
{
constexpr const char* oldContent = "an older file the user keeps";

int modeOf (const juce::File& f)
{
    struct stat info {};
    return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
}

bool isLink (const juce::File& f)
{
    struct stat info {};
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

bool holds (const juce::File& f, const juce::MemoryBlock& bytes)
{
    juce::MemoryBlock onDisk;
    return f.loadFileAsData (onDisk) && onDisk == bytes;
}

// The names in a folder, hidden ones included: a temporary left behind shows here.
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                juce::File::FollowSymlinks::no))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

// One write at the start, as the kernel's own control files want it.
void writeOnce (const char* path, const std::string& text)
{
    const int fd = ::open (path, O_WRONLY | O_CLOEXEC);
    if (fd >= 0)
    {
        (void) ! ::write (fd, text.data(), text.size());
        ::close (fd);
    }
}

// Mounts a tmpfs of `bytes` bytes at `path`, seen by nobody else: false when this system lets no
// process mount one (neither as root nor in a user namespace). Only a process with one thread may
// enter a user namespace: call it in a ChildStep.
bool mountSmallDisk (const std::string& path, int bytes)
{
    if (::unshare (CLONE_NEWNS) != 0)
    {
        const auto uid = ::getuid(), gid = ::getgid();
        if (::unshare (CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        // Be this user inside the namespace too, so that files keep an owner.
        writeOnce ("/proc/self/setgroups", "deny");
        writeOnce ("/proc/self/uid_map", "0 " + std::to_string (uid) + " 1");
        writeOnce ("/proc/self/gid_map", "0 " + std::to_string (gid) + " 1");
    }
    // Nothing mounted here may reach the test's own view of the files.
    if (::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    const auto options = "size=" + std::to_string (bytes) + ",mode=0755";
    return ::mount ("ostrel-test", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

constexpr int smallDiskBytes = 64 * 1024;

// What the old file holds, and the new file that is too large for the small disk or the size limit.
juce::MemoryBlock oldBytes() { return { oldContent, strlen (oldContent) }; }

juce::MemoryBlock largeBytes()
{
    juce::MemoryBlock large (256 * 1024, true);
    large.fillWith (0x5a);
    return large;
}

// On a small disk mounted at the folder: writes the old file, then replaces it with the large one.
// 255 when no small disk can be mounted; 100 + the write's failure, or 1 when the old file or the
// folder changed.
const ChildStep::Registration replaceOnSmallDisk ("WholeFileWriter.replaceOnSmallDisk", [] (const juce::StringArray& arguments)
{
    const juce::File disk (arguments[0]);
    if (! mountSmallDisk (disk.getFullPathName().toStdString(), smallDiskBytes))
        return 255;
    const auto onDisk = disk.getChildFile ("held.wav");
    const auto old = oldBytes();
    if (! onDisk.replaceWithData (old.getData(), old.getSize()))
        return 2;
    const auto failure = writeWholeFile (onDisk, largeBytes());
    return holds (onDisk, old) && namesIn (disk) == juce::StringArray ("held.wav") ? 100 + (int) failure : 1;
});

// Replaces the file with the large one under a file size limit: 100 + the write's failure.
const ChildStep::Registration replaceUnderSizeLimit ("WholeFileWriter.replaceUnderSizeLimit", [] (const juce::StringArray& arguments)
{
    ::signal (SIGXFSZ, SIG_IGN);
    const rlimit limit { 4096, 4096 };
    if (::setrlimit (RLIMIT_FSIZE, &limit) != 0)
        return 1;
    return 100 + (int) writeWholeFile (juce::File (arguments[0]), largeBytes());
});
} // namespace

TEST_F (WholeFileWriterTest, ReplacingKeepsThePermissionBitsOfTheReplacedFile)
{
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("held.wav");
    for (const int mode : { 0600, 0664, 0640 })
    {
        ASSERT_TRUE (file.replaceWithText (oldContent));
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), (mode_t) mode), 0);
        EXPECT_EQ (writeWholeFile (file, bytes), WriteFailure::none);
        EXPECT_TRUE (holds (file, bytes));
        EXPECT_EQ (modeOf (file), mode) << std::oct << mode;
    }
    EXPECT_EQ (namesIn (folder), juce::StringArray ("held.wav"));
}

TEST_F (WholeFileWriterTest, LinksAreWrittenThroughToTheFileTheyName)
{
    const auto real = folder.getChildFile ("real");
    const auto elsewhere = folder.getChildFile ("elsewhere");
    ASSERT_TRUE (real.createDirectory());
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto held = real.getChildFile ("held.wav");
    const auto link = [] (const juce::File& at, const char* to) {
        EXPECT_EQ (::symlink (to, at.getFullPathName().toRawUTF8()), 0) << to;
        return at;
    };

    // Absolute, relative and a chain of two; the private file stays private.
    const juce::File links[] = {
        link (elsewhere.getChildFile ("absolute.wav"), held.getFullPathName().toRawUTF8()),
        link (elsewhere.getChildFile ("relative.wav"), "../real/held.wav"),
        link (elsewhere.getChildFile ("chain.wav"), "relative.wav"),
    };
    for (const auto& l : links)
    {
        ASSERT_TRUE (held.replaceWithText (oldContent));
        ASSERT_EQ (::chmod (held.getFullPathName().toRawUTF8(), 0600), 0);
        bytes.fillWith ((juce::uint8) l.getFileName()[0]);
        EXPECT_EQ (writeWholeFile (l, bytes), WriteFailure::none) << l.getFileName();
        EXPECT_TRUE (isLink (l)) << l.getFileName();
        EXPECT_TRUE (holds (held, bytes)) << l.getFileName();
        EXPECT_EQ (modeOf (held), 0600) << l.getFileName();
    }
    EXPECT_EQ (namesIn (real), juce::StringArray ("held.wav")) << "the temporary went beside the real file and is gone";

    // Links that lead nowhere, or to what is no file, are refused and stay as they were.
    struct Refusal { juce::File link; WriteFailure failure; };
    const Refusal refusals[] = {
        { link (elsewhere.getChildFile ("dangling.wav"), "../real/gone.wav"), WriteFailure::brokenLink },
        { link (elsewhere.getChildFile ("loop.wav"), "loop2.wav"), WriteFailure::brokenLink },
        { link (elsewhere.getChildFile ("loop2.wav"), "loop.wav"), WriteFailure::brokenLink },
        { link (elsewhere.getChildFile ("folder.wav"), "../real"), WriteFailure::notAFile },
    };
    const auto before = namesIn (elsewhere);
    for (const auto& r : refusals)
    {
        EXPECT_EQ (writeWholeFile (r.link, bytes), r.failure) << r.link.getFileName();
        EXPECT_TRUE (isLink (r.link)) << r.link.getFileName();
    }
    EXPECT_EQ (namesIn (elsewhere), before);
    EXPECT_EQ (namesIn (real), juce::StringArray ("held.wav"));

    // A link to a read-only file: the file's rule holds.
    ASSERT_EQ (::chmod (held.getFullPathName().toRawUTF8(), 0444), 0);
    const auto kept = held.loadFileAsString();
    EXPECT_EQ (writeWholeFile (links[0], bytes), WriteFailure::fileReadOnly);
    EXPECT_EQ (held.loadFileAsString(), kept);
}

// A disk that fills up while the new file is written, and a write refused for another reason (the
// process's file size limit): each is named as it is, and the old file stays whole.
TEST_F (WholeFileWriterTest, AFullDiskAndOtherWriteFailuresLeaveTheOldFileWhole)
{
    ASSERT_TRUE (folder.createDirectory());
    const auto old = oldBytes();

    const auto disk = folder.getChildFile ("disk");
    ASSERT_TRUE (disk.createDirectory());
    ChildStep onSmallDisk (replaceOnSmallDisk, { disk.getFullPathName() });
    if (onSmallDisk.result() == 255)
    {
        GTEST_SKIP() << "no small disk can be mounted here (neither root nor user namespaces)";
    }
    EXPECT_EQ (onSmallDisk.result(), 100 + (int) WriteFailure::diskFull);
    onSmallDisk.release();

    const auto held = folder.getChildFile ("held.wav");
    ASSERT_TRUE (held.replaceWithData (old.getData(), old.getSize()));
    ChildStep limited (replaceUnderSizeLimit, { held.getFullPathName() });
    EXPECT_EQ (limited.result(), 100 + (int) WriteFailure::writeFailed);
    limited.release();
    EXPECT_TRUE (holds (held, old));
    EXPECT_EQ (namesIn (folder), juce::StringArray ({ "disk", "held.wav" }));
}

#endif
