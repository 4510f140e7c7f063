// POSIX only: files, processes and the environment as Linux and macOS have them.
#ifndef _WIN32

#include "platform/SharedFile.h"

#include "../common/ChildStep.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Gives each test a folder of its own under an unused temporary path and removes it with
// everything inside afterwards.
class SharedFileTest : public ::testing::Test
{
protected:
    juce::TemporaryFile folderHolder;
    juce::File folder;

    void SetUp() override
    {
        folder = folderHolder.getFile();
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File child (const char* name) const { return folder.getChildFile (name); }

    // A symbolic link can be made to a target that does not exist, which is how the tests get
    // their dangling links.
    juce::File link (const char* name, const juce::File& target) const
    {
        const auto l = child (name);
        EXPECT_EQ (::symlink (target.getFullPathName().toRawUTF8(), l.getFullPathName().toRawUTF8()), 0);
        return l;
    }
};

// Takes the lock and keeps it open until the process ends.
const ChildStep::Registration holdLock ("SharedFile.holdLock", [] (const juce::StringArray& arguments)
{
    // The handle is created with new and not deleted, so returning from this step does not run its
    // destructor; the system closes it when the process ends. The result 7 means the lock was
    // obtained, 1 that it was refused.
    const auto* held = new SharedFile::LockHandle (SharedFile::acquireLockFile (juce::File (arguments[0])));
    return held->isValid() ? 7 : 1;
});
}

TEST_F (SharedFileTest, LockBelongsToTheHandleNotToTheProcess)
{
    const auto file = child ("a.lock");
    auto first = SharedFile::acquireLockFile (file);
    ASSERT_TRUE (first.isValid());
    EXPECT_TRUE (file.existsAsFile());

    // A process-wide record lock would let this second handle in, and closing it would drop the first.
    {
        auto second = SharedFile::acquireLockFile (file);
        EXPECT_FALSE (second.isValid());
    }
    // Asked again after the refused handle is destroyed: its end must not have released the lock
    // that first still holds.
    EXPECT_FALSE (SharedFile::acquireLockFile (file).isValid());

    // Moving the handle keeps the lock; closing it releases the lock.
    auto moved = std::move (first);
    // The moved-from handle has to report itself invalid, so that only one object answers for the
    // lock.
    EXPECT_FALSE (first.isValid());
    EXPECT_FALSE (SharedFile::acquireLockFile (file).isValid());
    moved.close();
    // The lock file still exists from before, so an existing file alone does not count as locked.
    EXPECT_TRUE (SharedFile::acquireLockFile (file).isValid());
}

TEST_F (SharedFileTest, LockHeldInAnotherProcessIsRefusedUntilThatProcessEnds)
{
    const auto file = child ("b.lock");
    ChildStep holder (holdLock, { file.getFullPathName() });
    // Has to come before the next check: only the result 7 shows that the other process holds the
    // lock.
    ASSERT_EQ (holder.result(), 7);
    EXPECT_FALSE (SharedFile::acquireLockFile (file).isValid());

    // Lets the child process finish. Its handle is never closed explicitly, so the lock can be
    // free afterwards only because the process ended.
    holder.release();
    EXPECT_TRUE (SharedFile::acquireLockFile (file).isValid());
}

TEST_F (SharedFileTest, LockRefusesLinksAndAnythingButARegularFile)
{
    const auto target = child ("target.txt");
    ASSERT_TRUE (target.replaceWithText ("keep"));
    const auto toFile = link ("file-link.lock", target);
    // An open that followed this link and was allowed to create files would make nowhere.lock,
    // which is checked below.
    const auto dangling = link ("dangling.lock", child ("nowhere.lock"));
    const auto dir = child ("folder.lock");
    ASSERT_TRUE (dir.createDirectory());
    const auto fifo = child ("fifo.lock");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    for (const auto& f : { toFile, dangling, dir, fifo })
        EXPECT_FALSE (SharedFile::acquireLockFile (f).isValid()) << f.getFileName();

    // Nothing was created or changed behind the links, and the link target was not locked.
    EXPECT_FALSE (child ("nowhere.lock").exists());
    EXPECT_EQ (target.loadFileAsString(), "keep");
    // Had the link been followed, a lock left on the target would make this attempt fail.
    EXPECT_TRUE (SharedFile::acquireLockFile (target).isValid());
}

TEST_F (SharedFileTest, ReadsOnlyRegularFilesUpToTheLimit)
{
    // The limit passed below is 5 bytes: this file fits exactly, and over.txt has one byte too
    // many.
    const auto exact = child ("exact.txt");
    ASSERT_TRUE (exact.replaceWithText ("12345"));
    const auto over = child ("over.txt");
    ASSERT_TRUE (over.replaceWithText ("123456"));
    const auto empty = child ("empty.txt");
    ASSERT_TRUE (empty.create());
    const auto toExact = link ("link.txt", exact);
    const auto dir = child ("dir.txt");
    ASSERT_TRUE (dir.createDirectory());
    const auto fifo = child ("fifo.txt"); // opening it must not wait for a writer
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    struct Case { juce::File file; SharedFile::ReadResult expected; const char* contents; };
    // A dangling link is refused, not missing: the link itself exists, and only a name with
    // nothing behind it counts as missing.
    const Case cases[] = {
        { exact, SharedFile::ReadResult::read, "12345" },
        { empty, SharedFile::ReadResult::read, "" },
        { over, SharedFile::ReadResult::refused, "" },
        { child ("missing.txt"), SharedFile::ReadResult::missing, "" },
        { toExact, SharedFile::ReadResult::refused, "" },
        { link ("dangling.txt", child ("gone.txt")), SharedFile::ReadResult::refused, "" },
        { dir, SharedFile::ReadResult::refused, "" },
        { fifo, SharedFile::ReadResult::refused, "" },
    };
    for (const auto& c : cases)
    {
        // The block starts with old contents, so the comparison with an empty string shows that a
        // refused or missing file clears it too.
        juce::MemoryBlock contents ("stale", 5);
        EXPECT_EQ (SharedFile::readRegularFile (c.file, 5, contents), c.expected) << c.file.getFileName();
        EXPECT_EQ (contents.toString(), juce::String (c.contents)) << c.file.getFileName();
    }
}

TEST_F (SharedFileTest, ReplaceMovesTheNewFileInAndRefusesAReadOnlyTarget)
{
    const auto target = child ("state.txt");
    const auto temporary = child ("state_temp.txt");
    ASSERT_TRUE (target.replaceWithText ("old"));
    ASSERT_TRUE (temporary.replaceWithText ("new"));

    // The temporary file lies in the same folder as its target, so the move stays within one file
    // system.
    EXPECT_TRUE (SharedFile::replaceFile (temporary, target));
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_FALSE (temporary.exists());

    // Read-only by its permissions, even for an administrator, as the read-only attribute is on Windows.
    ASSERT_TRUE (temporary.replaceWithText ("newer"));
    // On POSIX a rename needs write permission on the folder, not on the file it replaces, so the
    // system alone would let this one through. The refusal has to come from a look at the target's
    // mode.
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0444), 0);
    EXPECT_TRUE (SharedFile::isReadOnly (target));
    EXPECT_FALSE (SharedFile::replaceFile (temporary, target));
    EXPECT_EQ (target.loadFileAsString(), "new");
    // After a refusal the new contents are still in the temporary file, and the rest of the test
    // goes on to use them.
    EXPECT_TRUE (temporary.existsAsFile());

    // A missing target is simply created; a missing temporary fails and leaves the target alone.
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0644), 0);
    EXPECT_FALSE (SharedFile::isReadOnly (target));
    // A path that does not exist is not read-only, which agrees with a missing target being
    // accepted below.
    EXPECT_FALSE (SharedFile::isReadOnly (child ("missing.txt")));
    EXPECT_TRUE (SharedFile::replaceFile (temporary, child ("fresh.txt")));
    EXPECT_EQ (child ("fresh.txt").loadFileAsString(), "newer");
    EXPECT_FALSE (SharedFile::replaceFile (child ("missing.txt"), target));
    EXPECT_EQ (target.loadFileAsString(), "new");
}

TEST_F (SharedFileTest, FolderWithoutWritePermissionIsReadOnlyEvenForAnAdministrator)
{
    const auto locked = child ("folder");
    ASSERT_TRUE (locked.createDirectory());
    EXPECT_FALSE (SharedFile::isReadOnlyFolder (locked));

    // Mode 0555 has no write bit for anyone. An administrator could still write here, so the
    // answer has to come from the permission bits and not from an attempt to write.
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0555), 0);
    // A failed EXPECT lets the test continue, so the next line restores the permissions in either
    // case.
    EXPECT_TRUE (SharedFile::isReadOnlyFolder (locked));
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0755), 0);

    // Only existing folders: a missing path or a file is not a read-only folder.
    EXPECT_FALSE (SharedFile::isReadOnlyFolder (child ("missing")));
    ASSERT_TRUE (child ("file.txt").replaceWithText ("x"));
    EXPECT_FALSE (SharedFile::isReadOnlyFolder (child ("file.txt")));
}

TEST_F (SharedFileTest, RenameWithoutReplacingNeverTouchesAnExistingName)
{
    const auto original = child ("settings");
    const auto taken = child ("taken");
    ASSERT_TRUE (original.replaceWithText ("original"));
    ASSERT_TRUE (taken.replaceWithText ("taken"));
    // A rename changes the folder's entries and does not open the file, so it has to work even
    // with mode 0.
    ASSERT_EQ (::chmod (original.getFullPathName().toRawUTF8(), 0), 0); // no read permission needed

    EXPECT_FALSE (SharedFile::renameWithoutReplacing (original, taken));
    // After the refusal both names must still be there, and the taken one with its old text.
    EXPECT_TRUE (original.exists());
    EXPECT_EQ (taken.loadFileAsString(), "taken");

    const auto aside = child ("aside");
    EXPECT_TRUE (SharedFile::renameWithoutReplacing (original, aside));
    EXPECT_FALSE (original.exists());
    // The mode moved along with the file, so it has to be made readable before its text can be
    // compared.
    ASSERT_EQ (::chmod (aside.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (aside.loadFileAsString(), "original");

    // A missing source fails and must not leave an empty file under the new name.
    EXPECT_FALSE (SharedFile::renameWithoutReplacing (child ("missing"), child ("elsewhere")));
    EXPECT_FALSE (child ("elsewhere").exists());
}

#endif
