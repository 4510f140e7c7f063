/*
 * Checks how the standalone app opens its settings: a readable file or a missing one opens
 * quietly, a damaged or unreadable one is moved aside under a dated name and the session starts
 * empty, and one that cannot be moved turns saving off. The tests write a real session with
 * savedSession, replace or lock the file, call openSettings, then compare its message, saving flag
 * and movedTo with the bytes left on disk. The permission tests run that open in a child process
 * as an unprivileged user, because root ignores file modes, and get the answers back as bits of
 * one int.
 */
#include "editor/standalone/StandaloneSettings.h"

#include "engine/audio/WavEncoding.h"
#include "processor/QuimberAudioProcessor.h"
#include "tests/unit/common/RandomBytes.h"
#include "tests/unit/common/SandboxHome.h"
#include "tests/unit/common/TestAudio.h"

#include <gtest/gtest.h>


namespace
{
// The local time the tests start a session at, and the name an unreadable file gets then.
const juce::Time sessionStart (2024, 4, 1, 18, 30, 12, 0, true); // 1 May 2024, 18:30:12
// The stamp repeats sessionStart. JUCE counts months from 0, so the 4 passed above is May and
// prints as 05.
constexpr const char* asideName = "Ostrel-unreadable-2024-05-01-183012.settings";

// The result of the load is dropped, so a missing or unreadable file gives an empty block. A
// comparison with an empty block therefore proves nothing about the file's existence; that has to
// be checked separately.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// Returns void because gtest's ASSERT macros need it. A failed assertion leaves only this helper,
// and the calling test carries on.
void write (const juce::File& file, const juce::MemoryBlock& bytes)
{
    // replaceWithData would delete the file for no bytes.
    file.deleteFile();
    // JUCE opens an existing file at its end, so without the delete above the new bytes would
    // follow the old ones. Opening also creates the file, which is how an empty block still leaves
    // an empty file on disk.
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (out.write (bytes.getData(), bytes.getSize()));
}

// The plug-in's state as the app stores it, with a rendered take that makes it large.
const juce::String& sessionState()
{
    // Built on the first call and then kept, so the processor renders once and the tests compare
    // against the same text.
    static const juce::String text = []
    {
        QuimberAudioProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        // One second of stereo at 48 kHz; encoded with 24 bits that is 48000 x 2 x 3 = 288000
        // bytes of samples. The second channel runs one sample ahead of the first.
        const auto take = quimber::test::makeAudio (2, 48000, [] (int c, int i) { return 0.5f * std::sin (0.01f * (float) (i + c)); });
        processor.installRenderedWav (quimber::encodeWav (take, 48000.0, 24), 120.0);
        juce::MemoryBlock chunk;
        processor.getStateInformation (chunk);
        return chunk.toBase64Encoding();
    }();
    return text;
}

// A settings file as the app leaves it after a long session: the window's place and a large state.
juce::MemoryBlock savedSession (const juce::File& file)
{
    {
        // The inner scope destroys this object before the bytes are read. A PropertiesFile can
        // still write from its destructor, so reading earlier could miss its last change.
        juce::PropertiesFile settings (file, standalone::settingsOptions());
        settings.setValue ("windowX", 40);
        settings.setValue ("filterState", sessionState());
        EXPECT_TRUE (settings.save());
    }
    return bytesOf (file);
}

// What the app does with its settings on quit: writes whatever it holds.
bool quit (juce::PropertiesFile& settings)
{
    // saveIfNeeded returns true without touching the disk when nothing has changed. Setting the
    // flag forces a real write, so the result tells whether the file could be written.
    settings.setNeedsToBeSaved (true);
    return settings.saveIfNeeded();
}

// The names in a folder, sorted.
juce::String namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (f.getFileName());
    // The sort minds case and compares character by character. '-' comes before '.', so the moved
    // file is listed ahead of Ostrel.settings in the expected strings.
    names.sort (false);
    return names.joinIntoString (" | ");
}
} // namespace

TEST (StandaloneSettings, LiveWhereTheFrameworksAppKeptThem)
{
    SandboxHome home;
    EXPECT_EQ (standalone::settingsOptions().getDefaultFile().getFullPathName(),
               home.getConfigFolder().getChildFile ("Ostrel.settings").getFullPathName());
}

TEST (StandaloneSettings, AnUnreadableFileIsMovedBesideItUnderADatedName)
{
    // Nothing is created at this path. The result is built from the base name, the stamp and the
    // old extension, and stays in the same folder.
    const juce::File settings ("/home/someone/.config/Ostrel.settings");
    EXPECT_EQ (standalone::asideFile (settings, sessionStart).getFullPathName(), "/home/someone/.config/" + juce::String (asideName));
}

TEST (StandaloneSettings, AFileThatReadsFineOrNoneOpensAsBefore)
{
    SandboxHome home;
    const auto file = home.getConfigFolder().getChildFile ("Ostrel.settings");

    // No file exists yet, which must look the same to the caller as a good file: no message, and
    // saving on. The quit below then creates it.
    auto fresh = standalone::openSettings (file, standalone::settingsOptions(), sessionStart);
    ASSERT_NE (fresh.settings, nullptr);
    EXPECT_TRUE (fresh.message.isEmpty());
    EXPECT_TRUE (fresh.saving);
    fresh.settings->setValue ("windowX", 12);
    EXPECT_TRUE (quit (*fresh.settings));
    // Let go of this session before savedSession opens the same file, so that two objects never
    // hold it with different values.
    fresh.settings.reset();

    const auto before = savedSession (file);
    auto opening = standalone::openSettings (file, standalone::settingsOptions(), sessionStart);
    ASSERT_NE (opening.settings, nullptr);
    EXPECT_TRUE (opening.message.isEmpty());
    EXPECT_TRUE (opening.saving);
    // An empty path means that nothing was moved.
    EXPECT_EQ (opening.movedTo.getFullPathName(), "");
    EXPECT_EQ (opening.settings->getIntValue ("windowX"), 40);
    EXPECT_EQ (opening.settings->getValue ("filterState"), sessionState());

    opening.settings->setValue ("windowX", 50);
    EXPECT_TRUE (quit (*opening.settings));
    // Read through a new PropertiesFile, so that the 50 comes from the disk and not from the
    // memory of the open session.
    EXPECT_EQ (juce::PropertiesFile (file, standalone::settingsOptions()).getIntValue ("windowX"), 50);
    EXPECT_EQ (namesIn (home.getConfigFolder()), "Ostrel.settings");
    EXPECT_TRUE (bytesOf (file) != before);
}

TEST (StandaloneSettings, ADamagedFileIsMovedAsideWholeAndTheSessionStartsEmpty)
{
    SandboxHome home;
    const auto folder = home.getConfigFolder();
    const auto file = folder.getChildFile ("Ostrel.settings");
    const auto session = savedSession (file);

    const auto noise = quimber::test::randomBytes (65536, 11);
    // Makes a well-formed settings file around the given state and returns its bytes, using a
    // second file that is deleted again. In the cases built with it only the filterState value is
    // bad, so openSettings has to look past the file format to notice.
    const auto storing = [&folder] (const juce::String& state)
    {
        const auto other = folder.getChildFile ("other.settings");
        juce::PropertiesFile settings (other, standalone::settingsOptions());
        settings.setValue ("filterState", state);
        EXPECT_TRUE (settings.save());
        const auto bytes = bytesOf (other);
        other.deleteFile();
        return bytes;
    };
    // JUCE writes a block as a byte count, a dot and the data at 6 bits a character. This text
    // announces 4000000000 bytes but its eight characters can carry only 6.
    const auto wrongShape = storing ("4000000000.VMjLgbPD");
    // Well-formed block text whose bytes are no state of this plug-in: it would start empty.
    const auto notItsState = storing (quimber::test::randomBytes (200000, 7).toBase64Encoding());
    juce::MemoryBlock chunk;
    ASSERT_TRUE (chunk.fromBase64Encoding (sessionState()));
    // The half is encoded again, so its byte count agrees with its data and the text decodes
    // without complaint. Only the state inside is incomplete.
    const auto halfAChunk = storing (juce::MemoryBlock (chunk.getData(), chunk.getSize() / 2).toBase64Encoding());

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };
    const Case cases[] = {
        { "cut short", juce::MemoryBlock (session.getData(), session.getSize() / 2) },
        { "cut to its first 100 bytes", juce::MemoryBlock (session.getData(), 100) },
        { "random bytes", noise },
        { "a session of the wrong shape", wrongShape },
        { "a session that is not this plug-in's state", notItsState },
        { "a session whose chunk was cut short", halfAChunk },
        { "empty", juce::MemoryBlock() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The moved file of the previous case must go first: with its name taken, the next one
        // would get a different name and the comparison with asideName would fail.
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            f.deleteRecursively();
        write (file, c.bytes);

        auto opening = standalone::openSettings (file, standalone::settingsOptions(), sessionStart);
        ASSERT_NE (opening.settings, nullptr);
        EXPECT_EQ (opening.movedTo.getFullPathName(), folder.getChildFile (asideName).getFullPathName());
        EXPECT_TRUE (opening.saving);
        EXPECT_TRUE (opening.message.contains (opening.movedTo.getFullPathName())) << opening.message;
        EXPECT_EQ (opening.settings->getAllProperties().size(), 0) << "the session starts empty";

        // The new session's settings go to the usual place; the moved file is left alone.
        opening.settings->setValue ("windowX", 9);
        EXPECT_TRUE (quit (*opening.settings));
        opening.settings.reset();
        EXPECT_TRUE (bytesOf (opening.movedTo) == c.bytes);
        EXPECT_EQ (namesIn (folder), juce::String (asideName) + " | Ostrel.settings");

        // The next start reads the new file and says nothing.
        auto next = standalone::openSettings (file, standalone::settingsOptions(), sessionStart);
        EXPECT_TRUE (next.message.isEmpty());
        EXPECT_EQ (next.settings->getIntValue ("windowX"), 9);
    }

    // A second damaged file in the same second gets a name of its own: nothing moved earlier is replaced.
    const auto first = folder.getChildFile (asideName);
    // The loop's last case was the empty file, so this block is empty too.
    const auto firstBytes = bytesOf (first);
    write (file, noise);
    const auto second = standalone::openSettings (file, standalone::settingsOptions(), sessionStart);
    EXPECT_NE (second.movedTo.getFullPathName(), first.getFullPathName());
    EXPECT_EQ (second.movedTo.getParentDirectory().getFullPathName(), folder.getFullPathName());
    EXPECT_TRUE (bytesOf (second.movedTo) == noise);
    // existsAsFile is needed beside the comparison: firstBytes is empty, and bytesOf would give
    // the same for a file that had vanished.
    EXPECT_TRUE (first.existsAsFile() && bytesOf (first) == firstBytes);
}

// POSIX only: users and permissions as Linux and macOS have them.
#ifndef _WIN32

 #include "tests/unit/common/ChildStep.h"

 #include <grp.h>
 #include <sys/stat.h>
 #include <unistd.h>

namespace
{
constexpr uid_t unprivileged = 65534; // "nobody"

// Powers of two, so that one int carries four answers. A successful move gives 1 + 2 + 4 + 8 = 15;
// a file that cannot be moved gives 2 alone.
enum SessionBits
{
    moved = 1,
    messageNamesTheFile = 2,
    saving = 4,
    savedOnQuit = 8,
};

// One session of the app in another process: open, then quit with something to save.
const ChildStep::Registration appSession ("StandaloneSettings.appSession", [] (const juce::StringArray& arguments)
{
    return asUnprivilegedUser ([&arguments]
    {
        const juce::File file (arguments[0]);
        auto opening = standalone::openSettings (file, standalone::settingsOptions(), sessionStart);
        // The message must name the place where the user's old settings are now: the moved file,
        // or the original path when the move did not happen.
        const auto named = opening.movedTo != juce::File() ? opening.movedTo : file;
        return (opening.movedTo.existsAsFile() ? moved : 0)
             | (opening.message.contains (named.getFullPathName()) ? messageNamesTheFile : 0)
             | (opening.saving ? saving : 0)
             | (quit (*opening.settings) ? savedOnQuit : 0);
    });
});

int sessionInChild (const juce::File& file)
{
    ChildStep child (appSession, { file.getFullPathName() });
    return child.result();
}

void setMode (const juce::File& f, mode_t mode)
{
    ASSERT_EQ (::chmod (f.getFullPathName().toRawUTF8(), mode), 0) << f.getFullPathName();
}

// Needed only for root, whose child changes to the other user. An ordinary user already owns the
// files the test made, and could not call chown this way.
void giveToUnprivileged (const juce::File& f)
{
    if (::geteuid() == 0)
    {
        ASSERT_EQ (::chown (f.getFullPathName().toRawUTF8(), unprivileged, unprivileged), 0) << f.getFullPathName();
    }
}
} // namespace

// The loop opens the config folder and its parents up to the one that holds the sandbox home, so
// that the child's user can reach the file by its path.
TEST (StandaloneSettings, AFileWithoutReadPermissionIsMovedAsideWhole)
{
    SandboxHome home;
    const auto folder = home.getConfigFolder();
    const auto file = folder.getChildFile ("Ostrel.settings");
    const auto session = savedSession (file);

    // The user owns the folder but may not read the file (left by another user, or its mode changed).
    for (auto f = folder; f != home.getHome().getParentDirectory().getParentDirectory(); f = f.getParentDirectory())
        setMode (f, 0755);
    // Renaming a file needs write permission on its folder, not read permission on the file.
    // Owning the folder is what lets the child move a file it cannot open.
    giveToUnprivileged (folder);
    setMode (file, 0);

    EXPECT_EQ (sessionInChild (file), moved | messageNamesTheFile | saving | savedOnQuit);

    const auto aside = folder.getChildFile (asideName);
    EXPECT_EQ (namesIn (folder), juce::String (asideName) + " | Ostrel.settings");
    // The mode 0 moved along with the file, so without this an ordinary user would read back an
    // empty block.
    setMode (aside, 0600);
    EXPECT_TRUE (bytesOf (aside) == session);
}

TEST (StandaloneSettings, AFileThatCanNeitherBeReadNorMovedIsNeverWritten)
{
    SandboxHome home;
    const auto folder = home.getConfigFolder();
    const auto file = folder.getChildFile ("Ostrel.settings");
    const auto session = savedSession (file);

    // Neither the file nor its folder is the user's to change.
    for (auto f = home.getHome(); f != home.getHome().getParentDirectory().getParentDirectory(); f = f.getParentDirectory())
        setMode (f, 0755);
    setMode (file, 0);
    // Read and search only: the child can see the file, but can neither rename it nor create
    // another beside it.
    setMode (folder, 0555);

    // Only the message bit is set. Saving is off and the forced save in quit reports failure, so
    // the old settings are not overwritten by an empty session.
    EXPECT_EQ (sessionInChild (file), messageNamesTheFile);

    // The modes are put back before the comparison, because an ordinary user cannot read the bytes
    // of a file with mode 0.
    setMode (folder, 0755);
    setMode (file, 0600);
    EXPECT_EQ (namesIn (folder), "Ostrel.settings");
    EXPECT_TRUE (bytesOf (file) == session);
}

#endif
