// POSIX only: files, processes and the environment as Linux and macOS have them.
#ifndef _WIN32

#include "release/MakerDataFolder.h"

#include "../common/SandboxHome.h"

#include <gtest/gtest.h>

TEST (MakerDataFolder, LiesUnderTheApplicationDataFolderAndCreatesNothing)
{
    SandboxHome sandbox;
    const auto maker = sandbox.getConfigFolder().getChildFile ("TREMWICK");

    struct Case { const char* subFolder; const char* fileName; juce::File expected; };
    const Case cases[] = {
        { "Shared", "", maker.getChildFile ("Shared") },
        { "Ostrel", "LastSampleFolder.txt", maker.getChildFile ("Ostrel/LastSampleFolder.txt") },
        { "", "", maker },
    };
    for (const auto& c : cases)
        EXPECT_EQ (getMakerDataFolder (c.subFolder, c.fileName), c.expected) << c.subFolder << " " << c.fileName;

    EXPECT_FALSE (maker.exists());
}

TEST (MakerDataFolder, EmptyWhenTheApplicationDataFolderIsUnusable)
{
    {
        SandboxHome sandbox (false); // no ~/.config at all
        EXPECT_EQ (getMakerDataFolder ("Shared", {}), juce::File());
        EXPECT_FALSE (sandbox.getConfigFolder().exists());
    }
    {
        SandboxHome sandbox (false);
        ASSERT_TRUE (sandbox.getConfigFolder().replaceWithText ("not a folder"));
        EXPECT_EQ (getMakerDataFolder ("Shared", "x.txt"), juce::File());
    }
}

TEST (MakerDataFolder, FollowsTheFrameworksApplicationDataFolder)
{
    // The framework takes the folder from the user's XDG folder list when that names an existing
    // folder, and falls back to ~/.config otherwise.
    SandboxHome sandbox;
    const auto custom = sandbox.getHome().getChildFile ("settings");
    ASSERT_TRUE (custom.createDirectory());
    ASSERT_TRUE (sandbox.getConfigFolder().getChildFile ("user-dirs.dirs")
                     .replaceWithText ("XDG_CONFIG_HOME=\"$HOME/settings\"\n"));

    EXPECT_EQ (getMakerDataFolder ("Shared", {}),
               juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("TREMWICK/Shared"));
    EXPECT_EQ (getMakerDataFolder ("Shared", {}), custom.getChildFile ("TREMWICK/Shared"));
}

#endif
