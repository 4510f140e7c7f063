// POSIX only: HOME and the XDG folders are sandboxed.
#ifndef _WIN32

#include "editor/main/FullMainComponent.h"
#include "editor/main/SettingsFiles.h"
#include "engine/audio/WavEncoding.h"
#include "tests/unit/common/SandboxHome.h"
#include "tests/unit/common/TestAudio.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
namespace files = quimber::settingsfiles;

// A short source in a folder of its own, outside the sandboxed home.
struct SourceFile
{
    // createTempFile only picks an unused name; the constructor makes the folder. file is built
    // from folder, so folder has to be declared first.
    juce::File folder = juce::File::createTempFile ("settings-sources");
    juce::File file = folder.getChildFile ("loop.wav");

    SourceFile()
    {
        folder.createDirectory();
        // One second of mono with a pulse of 200 samples every 11025 samples, so four pulses a
        // quarter of a second apart.
        const auto audio = quimber::test::makeAudio (1, 44100, [] (int, int i) { return (i % 11025) < 200 ? 0.8f : 0.0f; });
        quimber::writeWavFile (file, audio, 44100.0, 16);
    }
    ~SourceFile() { folder.deleteRecursively(); }
};

// The framework's own properties file, as an older version of the plug-in left it.
void writeProperties (const juce::File& file, const juce::String& folderA, const juce::String& folderB)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Ostrel";
    options.filenameSuffix = ".settings";
    options.folderName = "Ostrel";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // The path is the one passed in; the names in the options matter where the framework works out
    // the path by itself.
    juce::PropertiesFile properties (file, options);
    properties.setValue ("lastLoadDirectoryA", folderA);
    properties.setValue ("lastLoadDirectoryB", folderB);
    // Saves now, so the file is on disk before the window is asked. A failed assertion leaves just
    // this helper: the test is marked as failed but runs on.
    ASSERT_TRUE (properties.saveIfNeeded());
}

// The folder is really created, because the window passes over a remembered folder that does not
// exist.
juce::File folderIn (const juce::File& parent, const char* name)
{
    auto folder = parent.getChildFile (name);
    folder.createDirectory();
    return folder;
}
} // namespace

TEST (MainWindowSettingsFiles, TheSourceFolderIsRememberedInTheMakerDataFolder)
{
    // The sandbox comes first, so the window is built, used and destroyed while HOME points into
    // it.
    SandboxHome home;
    SourceFile source;
    FullMainComponent window;

    const auto expected = home.getConfigFolder().getChildFile ("TREMWICK/Ostrel/LastSampleFolder.txt");
    EXPECT_EQ (window.lastSampleFolderFile(), expected);
    EXPECT_FALSE (expected.exists()) << "asking creates nothing";

    ASSERT_TRUE (window.loadSourceFile (source.file, 0));
    EXPECT_EQ (expected.loadFileAsString(), source.folder.getFullPathName()) << "one line without a line end";
    EXPECT_EQ (window.initialBrowseFolder (0), source.folder);
    // Nothing was loaded into source 1: one remembered folder serves both sources.
    EXPECT_EQ (window.initialBrowseFolder (1), source.folder);

    // A file of that name next to the framework's properties file (~/Ostrel here) takes precedence.
    const auto sibling = home.getHome().getChildFile ("Ostrel/LastSampleFolder.txt");
    const auto other = folderIn (home.getHome(), "Elsewhere");
    ASSERT_TRUE (sibling.getParentDirectory().createDirectory());
    ASSERT_TRUE (sibling.replaceWithText (other.getFullPathName() + "\r\n"));
    EXPECT_EQ (window.lastSampleFolderFile(), sibling);
    EXPECT_EQ (window.initialBrowseFolder (0), other) << "a line end after the path is no part of it";
}

// Without a remembered folder file each source has its own key in the properties file. Once the
// remembered file exists it decides for both sources, even when the folder it names is gone.
TEST (MainWindowSettingsFiles, ThePropertiesFileIsTheFallbackForEachSource)
{
    SandboxHome home;
    FullMainComponent window;
    const auto propertiesFile = home.getHome().getChildFile ("Ostrel/Ostrel.settings");
    const auto a = folderIn (home.getHome(), "FromA");
    const auto b = folderIn (home.getHome(), "FromB");
    writeProperties (propertiesFile, a.getFullPathName(), b.getFullPathName());

    EXPECT_EQ (window.initialBrowseFolder (0), a);
    EXPECT_EQ (window.initialBrowseFolder (1), b);

    // Damaged or oversized settings are no folder: the start folder falls back.
    for (const auto& damaged : { juce::String ("<PROPERTIES><VALUE name=\"lastLoadDirectoryA\" val=\"") + a.getFullPathName(),
                                 juce::String ("<PROPERTIES><VALUE name=\"lastLoadDirectoryA\" val=\"") + a.getFullPathName()
                                     + "\"/>" + juce::String::repeatedString (" ", (int) files::maxSettingsFileBytes) + "</PROPERTIES>" })
    {
        // The first text breaks off inside an attribute. The second is complete XML, but its
        // padding alone is as long as the size limit, so the whole file exceeds it.
        ASSERT_TRUE (propertiesFile.replaceWithText (damaged));
        EXPECT_EQ (window.initialBrowseFolder (0), home.getHome());
    }

    // The remembered folder file, once it exists, is the only source of the folder.
    const auto remembered = window.lastSampleFolderFile();
    // The properties are made valid again, so that home as the answer shows FromB was passed over
    // and not merely unreadable.
    writeProperties (propertiesFile, a.getFullPathName(), b.getFullPathName());
    ASSERT_TRUE (remembered.getParentDirectory().createDirectory());
    ASSERT_TRUE (remembered.replaceWithText (home.getHome().getChildFile ("Gone").getFullPathName()));
    EXPECT_EQ (window.initialBrowseFolder (1), home.getHome()) << "a remembered folder that is gone";
}

TEST (MainWindowSettingsFiles, StartFolderFallsBackToMusicThenDocumentsThenHome)
{
    SandboxHome home;
    FullMainComponent window;
    const auto remembered = window.lastSampleFolderFile();
    // Asking for the path creates no folder, so the test makes it before writing there.
    ASSERT_TRUE (remembered.getParentDirectory().createDirectory());

    struct Case
    {
        // text is the whole content of the remembered file; music and documents say which of the
        // two folders exist for that row.
        juce::String text;
        bool music, documents;
        juce::File expected;
    };
    const auto h = home.getHome();
    const auto valid = h.getChildFile ("Valid");
    const Case cases[] = {
        { valid.getFullPathName(), true, true, valid },
        { "Valid", true, true, h.getChildFile ("Music") },      // not absolute
        { h.getChildFile ("Gone").getFullPathName(), true, true, h.getChildFile ("Music") },
        { "", false, true, h.getChildFile ("Documents") },
        { "", false, false, h },
        { remembered.getFullPathName(), false, false, h },      // a file, not a folder
    };
    // The table could name this folder earlier because a juce::File is just a path. It has to
    // exist before the first row is checked.
    valid.createDirectory();
    for (const auto& c : cases)
    {
        ASSERT_TRUE (remembered.replaceWithText (c.text));
        // Both folders are removed first, so that a row does not find what the row before it left.
        h.getChildFile ("Music").deleteRecursively();
        h.getChildFile ("Documents").deleteRecursively();
        if (c.music)
            h.getChildFile ("Music").createDirectory();
        if (c.documents)
            h.getChildFile ("Documents").createDirectory();
        EXPECT_EQ (window.initialBrowseFolder (0), c.expected) << c.text;
    }

    // A remembered file that is not text is no folder either.
    const char notUtf8[] = { '/', 't', 'm', 'p', '\xff', '\xfe' };
    // The array has no closing zero, so sizeof counts exactly its six bytes. 0xff and 0xfe cannot
    // occur in UTF-8, so the text is dropped as a whole, including the usable start "/tmp".
    ASSERT_TRUE (remembered.replaceWithData (notUtf8, sizeof (notUtf8)));
    EXPECT_EQ (files::readRememberedFolder (remembered), "");
}

TEST (MainWindowSettingsFiles, XdgFoldersOfTheUserDirsFileAreFollowed)
{
    SandboxHome home;
    const auto h = home.getHome();
    const auto config = folderIn (h, "conf");
    const auto tunes = folderIn (h, "Tunes");
    folderIn (h, "Music");
    // Written before the window is built. Music exists as well, so Tunes as the answer shows that
    // the entry in this file wins over the usual folder name.
    ASSERT_TRUE (home.getConfigFolder().getChildFile ("user-dirs.dirs")
                     .replaceWithText ("XDG_CONFIG_HOME=\"$HOME/conf\"\nXDG_MUSIC_DIR=\"$HOME/Tunes\"\n"));

    FullMainComponent window;
    EXPECT_EQ (window.lastSampleFolderFile(), config.getChildFile ("TREMWICK/Ostrel/LastSampleFolder.txt"));
    EXPECT_EQ (window.initialBrowseFolder (0), tunes);
}

// Plays two sessions of a fresh account: in the first there is no place for application data, so
// the file goes next to the properties file; in the second that place exists, but the file already
// written still counts.
TEST (MainWindowSettingsFiles, ANewAccountWithoutADataFolderRemembersTheFolderFromTheFirstLoad)
{
    SandboxHome home (false); // no ~/.config yet: the application-data folder is unusable
    SourceFile source;
    const auto h = home.getHome();
    const auto sibling = h.getChildFile ("Ostrel/LastSampleFolder.txt");
    {
        FullMainComponent window;
        EXPECT_EQ (window.lastSampleFolderFile(), sibling);
        EXPECT_EQ (window.initialBrowseFolder (0), h);
        EXPECT_FALSE (sibling.getParentDirectory().exists()) << "asking creates nothing";

        // What an older version left in the properties file is still the start folder.
        const auto fromA = folderIn (h, "FromA");
        writeProperties (h.getChildFile ("Ostrel/Ostrel.settings"), fromA.getFullPathName(), {});
        EXPECT_EQ (window.initialBrowseFolder (0), fromA);
        // Writing the properties made this folder. It is removed so that the load below has to
        // create it by itself.
        sibling.getParentDirectory().deleteRecursively();

        ASSERT_TRUE (window.loadSourceFile (source.file, 0));
        EXPECT_EQ (sibling.loadFileAsString(), source.folder.getFullPathName()) << "its folder made on the first write";
    }

    // The next session starts there, also once another program has made ~/.config.
    ASSERT_TRUE (home.getConfigFolder().createDirectory());
    FullMainComponent window;
    EXPECT_EQ (window.lastSampleFolderFile(), sibling);
    EXPECT_EQ (window.initialBrowseFolder (0), source.folder);
    EXPECT_EQ (window.initialBrowseFolder (1), source.folder);
}

// With HOME empty, a path put together from it would begin at the root. The window must then name
// no file at all, and the load itself must still succeed.
TEST (MainWindowSettingsFiles, AnEmptyHomeNeverPutsTheFileAtTheRoot)
{
    SandboxHome home;
    SourceFile source;
    // The checks below need a root without these names, since folders already there would be
    // mistaken for the window's work.
    if (juce::File ("/.config").isDirectory() || juce::File ("/Ostrel").exists())
        GTEST_SKIP() << "this machine has folders at the root that an empty home would name";

    FullMainComponent window;
    ::setenv ("HOME", "", 1); // the sandbox puts it back
    EXPECT_EQ (window.lastSampleFolderFile(), juce::File());
    EXPECT_TRUE (window.loadSourceFile (source.file, 0));
    EXPECT_FALSE (juce::File ("/Ostrel").exists());
    EXPECT_FALSE (juce::File ("/LastSampleFolder.txt").exists());
}

#endif
