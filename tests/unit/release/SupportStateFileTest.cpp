// POSIX only: files, processes and the environment as Linux and macOS have them.
#ifndef _WIN32

#include "release/SupportState.h"
#include "release/SupportStateStore.h"

#include "../common/ChildStep.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using tremwick::release::SupportState;

namespace
{
// In milliseconds. Seven of these days make 604800000, so t0 + 7 * day is the 1700604800000 in the
// texts below.
constexpr juce::int64 day = 86400000;
constexpr juce::int64 t0 = 1700000000000;

// Gives a test a folder of its own. TemporaryFile only chooses an unused path, so SetUp has to
// create the directory, and TearDown removes it with its contents, which the holder's destructor
// would not do.
class SupportStateFileTest : public ::testing::Test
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

    juce::File stateFile() const { return folder.getChildFile ("support-v1.txt"); }

    // Writes the bytes as given, so carriage returns and NULs reach the disk unchanged. The old
    // file goes first because a FileOutputStream on an existing file starts at its end; without
    // that, the second case of a loop would be appended to the first.
    void writeRaw (const std::string& bytes) const
    {
        stateFile().deleteFile();
        juce::FileOutputStream out (stateFile());
        ASSERT_TRUE (out.openedOk());
        out.write (bytes.data(), bytes.size());
    }

    std::string readRaw() const
    {
        juce::MemoryBlock block;
        stateFile().loadFileAsData (block);
        return { static_cast<const char*> (block.getData()), block.getSize() };
    }

    // Sorted because a directory listing has no fixed order. A leftover temporary would show up
    // here as an extra entry.
    juce::StringArray folderEntries() const
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }
};

// What a writer that dies before its move was writing.
constexpr SupportState newerState { t0, t0 + 14 * day, t0 + 7 * day, false };

// The writer dies the moment its temporary is complete, before the move: no destructor runs.
const ChildStep::Registration dieBeforeMove ("SupportStateFile.dieBeforeMove", [] (const juce::StringArray& arguments)
{
    // The third argument takes the place of the move. A report of 1 or 2 would mean that
    // writeState returned and could have cleaned up its temporary; _exit leaves it on disk.
    return tremwick::release::writeState (juce::File (arguments[0]), newerState,
                                          [] (const juce::File&, const juce::File&) -> bool { ::_exit (0); })
               ? 1 : 2;
});
}

TEST_F (SupportStateFileTest, WritesFiveLinesAndReadsThemBack)
{
    struct Case { SupportState state; const char* text; };
    // The text is a leading 1, the three times in field order and the flag as 0 or 1, with a
    // newline after each. The last case is the top of the range: 9223372036854775807 - 604800000 =
    // 9223372036249975807, the latest time whose period still fits in an int64.
    const Case cases[] = {
        { { t0, t0 + 7 * day, t0, false }, "1\n1700000000000\n1700604800000\n1700000000000\n0\n" },
        { { 5, 604800005, 99, true }, "1\n5\n604800005\n99\n1\n" },
        { { tremwick::release::latestSupportTimeMs, std::numeric_limits<juce::int64>::max(),
            tremwick::release::latestSupportTimeMs, false },
          "1\n9223372036249975807\n9223372036854775807\n9223372036249975807\n0\n" },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (tremwick::release::writeState (folder, c.state));
        EXPECT_EQ (readRaw(), c.text);
        SupportState read;
        ASSERT_TRUE (tremwick::release::readState (folder, read));
        EXPECT_EQ (read, c.state);
    }
    // Only the state file is left: the temporary went into it.
    EXPECT_EQ (folderEntries(), juce::StringArray ("support-v1.txt"));
}

TEST_F (SupportStateFileTest, NoFileReadsAsNeverSeen)
{
    SupportState state;
    EXPECT_TRUE (tremwick::release::readState (folder, state));
    EXPECT_EQ (state, SupportState {});
}

TEST_F (SupportStateFileTest, AcceptsWhatTheRulesAllowUpToOneHundredSixtyBytes)
{
    // Leading zeros are allowed when read; they pad this file to exactly 160 bytes.
    const std::string padded = "1\n" + std::string (40, '0') + "5\n" + std::string (60, '0') + "9\n"
                             + std::string (50, '0') + "6\n0\n";
    // 2 + 42 + 62 + 52 + 2 bytes, newlines included. One more zero makes the 161 bytes that
    // MalformedFilesAreRefusedAndNeverRewritten expects to be refused.
    ASSERT_EQ (padded.size(), 160u);

    struct Case { std::string text; SupportState expected; };
    // The next and last times may equal the first one, as 5, 5, 5 shows; smaller ones are refused
    // in the next test. The leading 1 and the flag may be padded as well: 01 and 00.
    const Case cases[] = {
        { "1\n5\n9\n6\n0\n", { 5, 9, 6, false } },
        { "1\n5\n5\n5\n1\n", { 5, 5, 5, true } },
        { "01\n5\n9\n6\n00\n", { 5, 9, 6, false } },
        { padded, { 5, 9, 6, false } },
    };
    for (const auto& c : cases)
    {
        writeRaw (c.text);
        SupportState read;
        EXPECT_TRUE (tremwick::release::readState (folder, read)) << c.text;
        EXPECT_EQ (read, c.expected) << c.text;
    }
}

TEST_F (SupportStateFileTest, MalformedFilesAreRefusedAndNeverRewritten)
{
    const std::string valid = "1\n1700000000000\n1700604800000\n1700000000000\n0\n";
    // Refused here: carriage returns, signs, spaces, empty lines, a missing last newline, anything
    // after the fifth line, a leading 2, a flag of 2, a first time below 1, a next or last time 1
    // ms before the first (1699999999999), a value one past the int64 maximum, an embedded NUL and
    // a file of 161 bytes.
    const std::string cases[] = {
        "",
        "1\r\n1700000000000\r\n1700604800000\r\n1700000000000\r\n0\r\n",
        "1\n+1700000000000\n1700604800000\n1700000000000\n0\n",
        valid + "0\n",
        valid + "x",
        "1\n1700000000000\n1700604800000\n1700000000000\n0",
        "2\n1700000000000\n1700604800000\n1700000000000\n0\n",
        "1\n1700000000000\n1700604800000\n1700000000000\n2\n",
        "1\n0\n1700604800000\n1700000000000\n0\n",
        "1\n-5\n1700604800000\n1700000000000\n0\n",
        "1\n1700000000000\n1699999999999\n1700000000000\n0\n",
        "1\n1700000000000\n1700604800000\n1699999999999\n0\n",
        "1\n 1700000000000\n1700604800000\n1700000000000\n0\n",
        "1\n1700000000000\n1700604800000\n1700000000000 \n0\n",
        "1\n-\n1700604800000\n1700000000000\n0\n",
        "1\n\n1700604800000\n1700000000000\n0\n",
        "1\n1700000000000\n9223372036854775808\n1700000000000\n0\n",
        std::string ("1\n1700000000000\n1700604800000\n17000") + '\0' + "00000000\n0\n",
        "1\n" + std::string (41, '0') + "5\n" + std::string (60, '0') + "9\n" + std::string (50, '0') + "6\n0\n",
    };
    ASSERT_EQ (cases[std::size (cases) - 1].size(), 161u);

    for (const auto& text : cases)
    {
        writeRaw (text);
        SupportState read;
        EXPECT_FALSE (tremwick::release::readState (folder, read)) << text;

        // Every time, even long after the period, keeps the card hidden and the file as it was.
        tremwick::release::SupportStateStore store (folder);
        // The valid text comes due at t0 + 7 * day, so at 30 days a refusal can only come from the
        // malformed file.
        EXPECT_FALSE (store.tryShow (t0 + 30 * day)) << text;
        EXPECT_FALSE (store.holdsVisibleLock());
        EXPECT_EQ (readRaw(), text);
    }
}

TEST_F (SupportStateFileTest, LinkedStateOrLockFilesAreRefusedAndLeftAlone)
{
    const juce::File elsewhere = folder.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto realState = elsewhere.getChildFile ("real-state.txt");
    const std::string due = "1\n1700000000000\n1700604800000\n1700000000000\n0\n";
    // The explicit newline matters: JUCE's default line ending here is a carriage return and
    // newline, which would make the target malformed, and the refusal below would then say nothing
    // about links.
    ASSERT_TRUE (realState.replaceWithText (due, false, false, "\n"));

    const auto shared = folder.getChildFile ("Shared");
    ASSERT_TRUE (shared.createDirectory());
    // An entry already under the name is removed first, since symlink fails on an existing one.
    // deleteFile removes a link itself, not its target, even when the link dangles.
    const auto linkTo = [&] (const char* name, const juce::File& target)
    {
        const auto l = shared.getChildFile (name);
        l.deleteFile();
        ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), l.getFullPathName().toRawUTF8()), 0);
    };

    // The state file is a link to a due state: not read, not replaced.
    linkTo ("support-v1.txt", realState);
    SupportState read;
    EXPECT_FALSE (tremwick::release::readState (shared, read));
    {
        tremwick::release::SupportStateStore store (shared);
        EXPECT_FALSE (store.tryShow (t0 + 30 * day));
    }
    EXPECT_TRUE (shared.getChildFile ("support-v1.txt").isSymbolicLink());
    EXPECT_EQ (realState.loadFileAsString(), juce::String (due));

    // A real due state, but one lock file is a link (dangling, so following it would create a file).
    shared.getChildFile ("support-v1.txt").deleteFile();
    ASSERT_TRUE (tremwick::release::writeState (shared, { t0, t0 + 7 * day, t0, false }));
    // Both locks are cleared in each pass, so just the named one is a link and the refusal can be
    // traced to it: at t0 + 8 * day the card is a day overdue. Following the link would create
    // planted.lock in the other folder.
    for (const char* lockName : { "support-state.lock", "support-visible.lock" })
    {
        shared.getChildFile ("support-state.lock").deleteFile();
        shared.getChildFile ("support-visible.lock").deleteFile();
        linkTo (lockName, elsewhere.getChildFile ("planted.lock"));

        tremwick::release::SupportStateStore store (shared);
        EXPECT_FALSE (store.tryShow (t0 + 8 * day)) << lockName;
        EXPECT_FALSE (elsewhere.getChildFile ("planted.lock").exists()) << lockName;
    }
    // A refused lock writes nothing.
    SupportState after;
    // The last check is still t0, not t0 + 8 * day, so neither refused pass recorded its check.
    ASSERT_TRUE (tremwick::release::readState (shared, after));
    EXPECT_EQ (after, (SupportState { t0, t0 + 7 * day, t0, false }));
}

TEST_F (SupportStateFileTest, ReadOnlyStateFileIsNotReplaced)
{
    const std::string old = "1\n5\n9\n6\n0\n";
    writeRaw (old);
    // On POSIX a rename over this file needs write permission on the folder only, so mode 0444
    // alone would not keep it from being replaced.
    ASSERT_EQ (::chmod (stateFile().getFullPathName().toRawUTF8(), 0444), 0);

    EXPECT_FALSE (tremwick::release::writeState (folder, { 5, 100, 50, false }));
    EXPECT_EQ (readRaw(), old);
    EXPECT_EQ (folderEntries(), juce::StringArray ("support-v1.txt")); // no temporary left behind
}

TEST_F (SupportStateFileTest, CrashBetweenWriteAndMoveKeepsTheOldFile)
{
    const SupportState old { t0, t0 + 7 * day, t0 + day, false };
    const auto next = newerState;
    ASSERT_TRUE (tremwick::release::writeState (folder, old));
    const auto oldBytes = readRaw();

    ChildStep writer (dieBeforeMove, { folder.getFullPathName() });
    EXPECT_EQ (writer.result(), -1); // it never reported
    writer.release();

    EXPECT_EQ (readRaw(), oldBytes);
    SupportState read;
    ASSERT_TRUE (tremwick::release::readState (folder, read));
    EXPECT_EQ (read, old);

    // The dead writer's temporary holds the complete new state beside the old file.
    const auto leftovers = folder.findChildFiles (juce::File::findFiles, false, "support-v1_temp*");
    ASSERT_EQ (leftovers.size(), 1);
    EXPECT_EQ (leftovers[0].loadFileAsString(), "1\n1700000000000\n1701209600000\n1700604800000\n0\n");

    // The next writer is not disturbed by what was left.
    ASSERT_TRUE (tremwick::release::writeState (folder, next));
    // read is reset in the call so that the old state from the first read cannot pass for the new
    // one.
    ASSERT_TRUE (tremwick::release::readState (folder, read = {}));
    EXPECT_EQ (read, next);
}

#endif
