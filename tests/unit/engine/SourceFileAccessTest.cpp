/*
 * Exercises how source files are opened, read and refused on the way into a slot, against real
 * files in a temporary folder that each test gets for itself. A load either fills the slot, which
 * then no longer needs the file, or returns a reason and leaves the slot as it was. The stream
 * class beneath is also tested directly for its length, position and cancellation. The permission
 * case runs in a child step as another user, which reports back through a bit mask.
 */
#include <gtest/gtest.h>

#include "tests/unit/common/ChildStep.h"
#include "tests/unit/common/TestAudio.h"
#include "engine/audio/ContentFingerprint.h"
#include "engine/audio/RegularFileInput.h"
#include "engine/generation/SourceSlots.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{
struct SourceFileAccess : ::testing::Test
{
    juce::File folder;
    juce::File drums;

    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal. The folder it makes is open to its owner only.
        char pattern[] = "/tmp/ostrel-source-access-XXXXXX";
        ASSERT_NE (::mkdtemp (pattern), nullptr);
        folder = juce::File (pattern);
        drums = quimber::test::writeDrumSource (folder, "drums.wav", 1.0);
    }
    void TearDown() override { folder.deleteRecursively(); }

    // Descriptors of this process that lead to the file.
    int openDescriptorsOf (const juce::File& file) const
    {
        // Linux lists each open descriptor as a link in /proc/self/fd. Targets are compared by
        // path, and a deleted file's link no longer shows the plain path, so count before deleting
        // the file.
        int count = 0;
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/fd"), false, "*", juce::File::findFilesAndDirectories))
            if (entry.getFile().getLinkedTarget() == file)
                ++count;
        return count;
    }
};

// One bit per check, so a single number shows which of them held: all three give 7, and a refusal
// for some other reason gives 6.
enum { refusedForPermission = 1, leftEmpty = 2, readableLoads = 4 };

// As a user who may not read the first file: how its load is refused, and whether the second loads.
const ChildStep::Registration loadUnreadable ("SourceFileAccess.loadUnreadable", [] (const juce::StringArray& arguments)
{
    // The change of user is needed because root can read a file whatever its mode. The first load
    // is finished before the mask is built, and the second uses slot 1, so the order in which the
    // operands are evaluated does not matter.
    return asUnprivilegedUser ([&arguments]
    {
        SourceSlots slots;
        const auto refused = slots.loadFile (juce::File (arguments[0]), 0);
        return (refused == SourceSlots::LoadResult::noPermission ? refusedForPermission : 0)
             | (slots.isLoaded (0) ? 0 : leftEmpty)
             | (slots.loadFile (juce::File (arguments[1]), 1) == SourceSlots::LoadResult::ok ? readableLoads : 0);
    });
});
} // namespace

TEST_F (SourceFileAccess, FileIsClosedOnceDecodedAndTheSlotStillDescribesIt)
{
    SourceSlots slots;
    ASSERT_EQ (slots.loadFile (drums, 0), SourceSlots::LoadResult::ok);
    EXPECT_EQ (openDescriptorsOf (drums), 0);

    const auto* reader = slots.getReader (0);
    ASSERT_NE (reader, nullptr);
    EXPECT_TRUE (slots.isLoaded (0));
    EXPECT_EQ (reader->getFormatName(), "WAV file");
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->lengthInSamples, 44100);
    EXPECT_EQ (reader->bitsPerSample, 16u);
    EXPECT_EQ (slots.getBuffer (0)->getNumSamples(), 44100);

    // Deleting the file does not disturb the loaded source.
    ASSERT_TRUE (drums.deleteFile());
    EXPECT_TRUE (slots.isLoaded (0));
}

TEST_F (SourceFileAccess, OnlyRegularLocalFilesAreOpened)
{
    const auto pipe = folder.getChildFile ("pipe.wav");
    // Nothing ever writes to this pipe, so an ordinary blocking open for reading would hang the
    // test instead of failing it.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto link = folder.getChildFile ("link.wav");
    // The link leads to a valid WAV file, so being a link is the only ground for refusing it.
    ASSERT_TRUE (drums.createSymbolicLink (link, true));

    struct Case { const char* what; juce::File file; };
    const Case cases[] = {
        { "named pipe", pipe },
        { "directory", folder },
        { "device file", juce::File ("/dev/zero") },
        { "symbolic link", link },
        { "missing file", folder.getChildFile ("gone.wav") },
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE (quimber::isPlainLocalFile (c.file.getFullPathName())) << c.what;
        EXPECT_EQ (quimber::RegularFileInput::open (c.file), nullptr) << c.what;
        SourceSlots slots;
        EXPECT_EQ (slots.loadFile (c.file, 0), SourceSlots::LoadResult::notAFile) << c.what;
        EXPECT_FALSE (slots.isLoaded (0)) << c.what;
    }
    // A bare name is refused because it is relative, and a path with two leading slashes because
    // it names a network share, although it looks absolute.
    EXPECT_FALSE (quimber::isPlainLocalFile ("drums.wav"));
    EXPECT_FALSE (quimber::isPlainLocalFile ("//server/share/drums.wav"));
    EXPECT_TRUE (quimber::isNetworkPath ("\\\\server\\share\\drums.wav"));
    EXPECT_TRUE (quimber::isPlainLocalFile (drums.getFullPathName()));

    // The stream reads what the file holds, each copy from its own position.
    auto in = quimber::RegularFileInput::open (drums);
    ASSERT_NE (in, nullptr);
    EXPECT_EQ (in->getTotalLength(), drums.getSize());
    char head[4] = {};
    EXPECT_EQ (in->read (head, 4), 4);
    EXPECT_EQ (juce::String (head, 4), "RIFF");
    // The copy starts at 0 although the first stream stands at 4, and reading from the copy leaves
    // the first stream where it was.
    auto again = in->reopen();
    EXPECT_EQ (again->getPosition(), 0);
    EXPECT_EQ (again->read (head, 4), 4);
    EXPECT_EQ (in->getPosition(), 4);
}

TEST_F (SourceFileAccess, CancelledLoadReadsNoMoreAndKeepsThePreviousSource)
{
    SourceSlots slots;
    ASSERT_EQ (slots.loadFile (drums, 1), SourceSlots::LoadResult::ok);
    const auto* before = slots.getBuffer (1);

    const auto other = quimber::test::writeDrumSource (folder, "other.wav", 3.0);
    std::atomic<bool> cancel { true };
    EXPECT_EQ (slots.loadFile (other, 1, &cancel), SourceSlots::LoadResult::cancelled);
    EXPECT_EQ (slots.getBuffer (1), before);

    // Opening succeeds even with the flag set; it is the read that gives 0 bytes. As 0 could also
    // mean the end of the file, wasCancelled tells the two apart.
    auto in = quimber::RegularFileInput::open (other, &cancel);
    ASSERT_NE (in, nullptr);
    char byte = 0;
    EXPECT_EQ (in->read (&byte, 1), 0);
    EXPECT_TRUE (in->wasCancelled());
    cancel = false;
    EXPECT_EQ (slots.loadFile (other, 1, &cancel), SourceSlots::LoadResult::ok);
}

// A file the user may not read is refused as such, not as a file that cannot be read for some
// other reason; the same user loads a readable copy beside it.
TEST_F (SourceFileAccess, AFileWithoutReadPermissionIsRefusedWithThatReason)
{
    const auto locked = folder.getChildFile ("locked.wav");
    ASSERT_TRUE (drums.copyFileTo (locked));
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0), 0);
    // The temporary folder is closed to other users, who could then reach neither file. Opening
    // it, and making drums.wav readable, leaves the mode of locked.wav as the only obstacle.
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0755), 0);
    ASSERT_EQ (::chmod (drums.getFullPathName().toRawUTF8(), 0644), 0);

    ChildStep child (loadUnreadable, { locked.getFullPathName(), drums.getFullPathName() });
    EXPECT_EQ (child.result(), refusedForPermission | leftEmpty | readableLoads);
    EXPECT_EQ (juce::String (SourceSlots::describe (SourceSlots::LoadResult::noPermission)),
               "there is no permission to read the file");
}

TEST_F (SourceFileAccess, ALoadedSlotKnowsTheContentHashOfItsFile)
{
    SourceSlots slots;
    EXPECT_FALSE (slots.getFingerprint (0).has_value());
    // Set before the load, so that the slot can record it. The value is a whole number of seconds,
    // which survives a file system that stores no fractions.
    ASSERT_TRUE (drums.setLastModificationTime (juce::Time (1700000000000)));
    ASSERT_EQ (slots.loadFile (drums, 0), SourceSlots::LoadResult::ok);

    const auto input = quimber::RegularFileInput::open (drums);
    ASSERT_NE (input, nullptr);
    const auto& fingerprint = slots.getFingerprint (0);
    ASSERT_TRUE (fingerprint.has_value());
    EXPECT_EQ (fingerprint->hash, quimber::fingerprintContent (*input));
    EXPECT_EQ (fingerprint->size, drums.getSize());
    EXPECT_EQ (fingerprint->modifiedMs, 1700000000000);

    // A refused file leaves the slot and its hash; a clear takes both.
    const auto notAudio = folder.getChildFile ("notes.wav");
    // The name ends in .wav but the content is plain text, so the load gets past the file checks
    // and has to fail on the content.
    ASSERT_TRUE (notAudio.replaceWithText ("not audio"));
    EXPECT_NE (slots.loadFile (notAudio, 0), SourceSlots::LoadResult::ok);
    ASSERT_TRUE (slots.getFingerprint (0).has_value());
    EXPECT_EQ (slots.getFingerprint (0)->hash, fingerprint->hash);
    slots.clear (0);
    EXPECT_FALSE (slots.getFingerprint (0).has_value());
}
