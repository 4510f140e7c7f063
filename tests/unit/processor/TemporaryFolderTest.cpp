/*
 * Checks that the temporary folder is private to its user, and that a folder, link or file
 * somebody else put under its name is turned down. The fixture moves the folder into a fresh
 * parent for each test, so planted obstacles stay away from the folder the rest of the run uses.
 * Both tests ask for the folder first and then register render files with a processor, since what
 * the registry accepts depends on that same folder.
 */
#include <gtest/gtest.h>

#include "processor/QuimberAudioProcessor.h"
#include "processor/TemporaryFolder.h"

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Points the temporary folder into a fresh parent of the test's own, and back to the run's at the end.
struct TemporaryFolderFixture : ::testing::Test
{
    juce::File runParent;
    juce::File parent;

    void SetUp() override
    {
        runParent = QuimberAudioProcessor::temporaryFolder().getParentDirectory();
        // mkdtemp writes the chosen name back into this array, so it has to be a writable buffer
        // and not a pointer to a literal.
        char pattern[] = "/tmp/ostrel-folder-test-XXXXXX";
        ASSERT_NE (::mkdtemp (pattern), nullptr);
        parent = juce::File (pattern);
        quimber::setTemporaryFolderParentForTesting (parent);
    }

    void TearDown() override
    {
        quimber::setTemporaryFolderParentForTesting (runParent);
        parent.deleteRecursively();
    }

    // Spelled out here so that a changed naming scheme shows up: for effective user id 1000 the
    // folder is Ostrel-1000.
    juce::File expectedFolder() const { return parent.getChildFile ("Ostrel-" + juce::String ((juce::int64) ::geteuid())); }
};
} // namespace

TEST_F (TemporaryFolderFixture, FolderIsPrivateToTheUser)
{
    const auto folder = QuimberAudioProcessor::temporaryFolder();
    ASSERT_EQ (folder, expectedFolder());
    EXPECT_TRUE (folder.getFileName().contains ("Ostrel"));
    struct stat info {};
    // lstat describes the name itself, so a symbolic link to a good directory would still fail the
    // S_ISDIR check.
    ASSERT_EQ (::lstat (folder.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISDIR (info.st_mode));
    EXPECT_EQ (info.st_mode & 0777, 0700u);
    EXPECT_EQ (info.st_uid, ::geteuid());

    // Asked again, the same folder; render files in it enter the registry, others do not.
    EXPECT_EQ (QuimberAudioProcessor::temporaryFolder(), folder);
    QuimberAudioProcessor p;
    // The three registrations share one file name and differ just in their directory, so location
    // alone decides that the first one stays.
    const auto render = folder.getChildFile ("quimber_render_0123456789abcdef0123456789abcdef.wav");
    p.registerTemporaryFile (render);
    p.registerTemporaryFile (juce::File ("/tmp/Ostrel/quimber_render_0123456789abcdef0123456789abcdef.wav"));
    p.registerTemporaryFile (parent.getChildFile ("quimber_render_0123456789abcdef0123456789abcdef.wav"));
    EXPECT_EQ (p.getTemporaryFiles(), std::vector<juce::File> { render });
}

// Another user (or anything else) got to the name first: the folder is not used at all.
TEST_F (TemporaryFolderFixture, FolderSomeoneElsePreparedIsRefused)
{
    struct Case { const char* what; std::function<bool (const juce::File&)> plant; };
    const Case cases[] = {
        { "symbolic link to a folder elsewhere", [this] (const juce::File& f)
          { auto elsewhere = parent.getChildFile ("elsewhere"); elsewhere.createDirectory();
            ::chmod (elsewhere.getFullPathName().toRawUTF8(), 0700);
            // The target is a 0700 directory of the same user, which leaves being a link as the
            // sole reason for refusal.
            return elsewhere.createSymbolicLink (f, true); } },
        { "dangling symbolic link", [this] (const juce::File& f) { return parent.getChildFile ("nowhere").createSymbolicLink (f, true); } },
        { "regular file", [] (const juce::File& f) { return f.replaceWithText ("x"); } },
        { "folder others may enter", [] (const juce::File& f)
          { return f.createDirectory().wasOk() && ::chmod (f.getFullPathName().toRawUTF8(), 0777) == 0; } },
        { "folder others may read", [] (const juce::File& f)
          { return f.createDirectory().wasOk() && ::chmod (f.getFullPathName().toRawUTF8(), 0750) == 0; } },
        { "folder of another user", [] (const juce::File& f)
          { return ::geteuid() == 0 && f.createDirectory().wasOk() && ::chmod (f.getFullPathName().toRawUTF8(), 0700) == 0
                   && ::chown (f.getFullPathName().toRawUTF8(), 65534, 65534) == 0; } },
    };
    for (const auto& c : cases)
    {
        const auto name = expectedFolder();
        // Removes the previous obstacle without following links, so a link's target is not
        // emptied. The result of unlink is ignored because the name may already be gone.
        name.deleteRecursively (false);
        ::unlink (name.getFullPathName().toRawUTF8());
        if (! c.plant (name))
        {
            ASSERT_STREQ (c.what, "folder of another user") << "could not plant " << c.what;
            continue; // needs root to give a folder away
        }
        // An empty File reports the refusal. The registry must then also turn down a path below
        // the refused name.
        EXPECT_EQ (QuimberAudioProcessor::temporaryFolder(), juce::File()) << c.what;

        QuimberAudioProcessor p;
        p.registerTemporaryFile (name.getChildFile ("quimber_render_0123456789abcdef0123456789abcdef.wav"));
        EXPECT_TRUE (p.getTemporaryFiles().empty()) << c.what;
    }
}
