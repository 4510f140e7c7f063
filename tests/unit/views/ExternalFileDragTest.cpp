/*
 * Checks which files may start an external drag and in what order the caller's callbacks run. A
 * recording performer, installed for the length of a test by a scoped override, takes the place of
 * the real drag and keeps the paths and the finish callback, so the test itself decides when the
 * drag ends. An unusable file is refused before the performer or a callback is reached; a usable
 * one runs starting, then the drag, then either finished or failed.
 */
#include "platform/ExternalDragPerformer.h"
#include "tests/unit/common/RecordingDragPerformer.h"
#include "views/ExternalFileDrag.h"

#include <gtest/gtest.h>

namespace
{
class ExternalFileDragTest : public ::testing::Test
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

    // The content is all zeros, so a usable result rests on the name and size alone, not on a
    // valid audio or MIDI header.
    juce::File fileOfSize (const juce::String& name, int bytes)
    {
        auto f = folder.getChildFile (name);
        juce::MemoryBlock data ((size_t) bytes, true);
        f.replaceWithData (data.getData(), data.getSize());
        return f;
    }
};
}

TEST_F (ExternalFileDragTest, UsableFilesByExtensionAndSize)
{
    struct Case { const char* name; int bytes; bool usable; };
    // The limits sit between 43 and 44 bytes for wav and between 13 and 14 for mid. The
    // extension's case does not matter, and aiff, midi and no extension are refused even at 1000
    // bytes.
    const Case cases[] = {
        { "take.wav", 44, true },   { "take.wav", 43, false },
        { "TAKE.WAV", 44, true },   { "groove.mid", 14, true },
        { "groove.mid", 13, false }, { "groove.MID", 100, true },
        { "take.aiff", 1000, false }, { "take.midi", 1000, false },
        { "take", 1000, false },
    };
    for (const auto& c : cases)
    {
        auto f = fileOfSize (c.name, c.bytes);
        EXPECT_EQ (isUsableDragFile (f), c.usable) << c.name << " " << c.bytes;
        // Removed so that TAKE.WAV does not land in a leftover take.wav where the file system
        // ignores case.
        f.deleteFile();
    }

    EXPECT_FALSE (isUsableDragFile (folder.getChildFile ("missing.wav")));
    auto dir = folder.getChildFile ("folder.wav");
    ASSERT_TRUE (dir.createDirectory());
    EXPECT_FALSE (isUsableDragFile (dir));
    EXPECT_FALSE (isUsableDragFile (juce::File()));
}

TEST_F (ExternalFileDragTest, RefusedFileCallsNothing)
{
    RecordingDragPerformer performer;
    ExternalDragPerformer::ScopedOverride scope (performer);
    int calls = 0;
    EXPECT_FALSE (startExternalFileDrag (nullptr, fileOfSize ("short.wav", 43),
                                         [&] { ++calls; }, [&] { ++calls; }, [&] { ++calls; }));
    EXPECT_EQ (calls, 0);
    EXPECT_TRUE (performer.lastPaths.isEmpty());
}

TEST_F (ExternalFileDragTest, StartingRunsBeforeTheDragAndFinishedAfterIt)
{
    std::vector<std::string> log;
    RecordingDragPerformer performer;
    performer.log = &log;
    ExternalDragPerformer::ScopedOverride scope (performer);
    auto file = fileOfSize ("take.wav", 100);

    EXPECT_TRUE (startExternalFileDrag (nullptr, file, [&] { log.push_back ("starting"); },
                                        [&] { log.push_back ("finished"); }, [&] { log.push_back ("failed"); }));
    EXPECT_EQ (log, (std::vector<std::string> { "starting", "drag" }));
    EXPECT_EQ (performer.lastPaths, juce::StringArray (file.getFullPathName()));

    ASSERT_TRUE (performer.pendingFinish != nullptr);
    // The start has returned true, yet finished waits for this call: the end of the drag arrives
    // later, through the stored callback.
    performer.pendingFinish();
    EXPECT_EQ (log, (std::vector<std::string> { "starting", "drag", "finished" }));
}

TEST_F (ExternalFileDragTest, ADragThatFailsToStartLetsTheCallerUndoItsStart)
{
    std::vector<std::string> log;
    RecordingDragPerformer performer;
    // With accept off, the performer logs the drag but turns it down. By then starting has already
    // run, so failed is the caller's chance to undo it.
    performer.accept = false;
    performer.log = &log;
    ExternalDragPerformer::ScopedOverride scope (performer);

    // The caller withdraws its file when the drag starts and puts it back when it does not.
    bool registered = true;
    EXPECT_FALSE (startExternalFileDrag (nullptr, fileOfSize ("groove.mid", 20),
                                         [&] { registered = false; log.push_back ("starting"); },
                                         [&] { log.push_back ("finished"); },
                                         [&] { registered = true; log.push_back ("failed"); }));
    EXPECT_TRUE (registered);
    EXPECT_EQ (log, (std::vector<std::string> { "starting", "drag", "failed" }));
}
