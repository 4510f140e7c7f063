/*
 * Simulates presses, drags and releases on a FileDragHandle and checks when it starts an external
 * file drag. A RecordingDragPerformer stands in for the system's drag and keeps the finish
 * callback, so each test decides when a drag ends. The performer and the handle's callbacks write
 * to one log, which makes their order checkable. Real files in a temporary folder back the drags,
 * since missing or too short ones must be refused.
 */
#include "editor/panels/FileDragHandle.h"
#include "tests/unit/common/RecordingDragPerformer.h"
#include "tests/unit/common/TestArtefacts.h"
#include "views/ModernLookAndFeel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using Log = std::vector<std::string>;

struct FileDragHandleTest : ::testing::Test
{
    // Supplies only an unused path; SetUp creates a folder there and TearDown deletes it with its
    // contents.
    juce::TemporaryFile folderHolder;
    juce::File folder;
    RecordingDragPerformer performer;
    std::unique_ptr<ExternalDragPerformer::ScopedOverride> scope;
    std::unique_ptr<quimber::FileDragHandle> handle = std::make_unique<quimber::FileDragHandle>();
    Log log;
    int clicks = 0;
    juce::Point<float> pressedAt { 20.0f, 10.0f };

    void SetUp() override
    {
        folder = folderHolder.getFile();
        ASSERT_TRUE (folder.createDirectory());
        performer.log = &log;
        // Drags go to the recording performer for as long as this object lives. It is declared
        // after performer, so it is destroyed first and the override does not outlast its target.
        scope = std::make_unique<ExternalDragPerformer::ScopedOverride> (performer);

        handle->setButtonText ("AUDIO");
        handle->setBounds (0, 0, 90, 28);
        handle->onDragStarting = [this] { log.push_back ("starting"); };
        handle->onDragFailed = [this] { log.push_back ("failed"); };
        handle->undoDragStarting = [this] { log.push_back ("undo"); };
        handle->onClick = [this] { ++clicks; };
        handle->file = fileOfSize ("take.wav", 100);
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File fileOfSize (const juce::String& name, int bytes)
    {
        auto f = folder.getChildFile (name);
        juce::MemoryBlock data ((size_t) bytes, true);
        EXPECT_TRUE (f.replaceWithData (data.getData(), data.getSize()));
        return f;
    }

    // pressedAt is passed as the mouse-down position, so the handle measures the drag distance
    // from there.
    juce::MouseEvent event (juce::Point<float> p, juce::ModifierKeys mods)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, handle.get(), handle.get(),
                                 now, pressedAt, now, 1, false);
    }

    static juce::ModifierKeys left() { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier); }

    void press() { handle->mouseDown (event (pressedAt, left())); }
    // dx is the total distance from the press, not a step from the last position: dragBy (10)
    // followed by dragBy (11) moves one pixel further.
    void dragBy (float dx, juce::ModifierKeys mods = left()) { handle->mouseDrag (event (pressedAt + juce::Point<float> (dx, 0.0f), mods)); }
    void release() { handle->mouseUp (event (pressedAt, juce::ModifierKeys())); }

    // Returns the entries since the last call and empties the log, so each check sees only its own
    // gesture.
    Log takeLog() { return std::exchange (log, {}); }
};
} // namespace

TEST_F (FileDragHandleTest, DragsTheStoredFileOncePerPressPastTenPixels)
{
    EXPECT_EQ (handle->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));

    press();
    dragBy (10.0f); // not more than ten pixels
    EXPECT_TRUE (takeLog().empty());
    EXPECT_FALSE (handle->dragStarted);

    dragBy (11.0f);
    EXPECT_EQ (takeLog(), (Log { "starting", "drag" }));
    EXPECT_EQ (performer.lastPaths, juce::StringArray (handle->file.getFullPathName()));
    EXPECT_EQ (performer.lastSource, handle.get());
    EXPECT_TRUE (handle->dragStarted);
    EXPECT_TRUE (handle->dragActive);

    dragBy (40.0f); // one drag per press
    EXPECT_EQ (performer.drags, 1);

    release();
    // A press that turned into a drag must not also count as a click when the button is released.
    EXPECT_EQ (clicks, 0);
    EXPECT_EQ (handle->getState(), juce::Button::buttonNormal);

    // While the drag runs no other starts, even from a new press; its end re-arms the handle.
    press();
    dragBy (20.0f);
    EXPECT_EQ (performer.drags, 1);
    ASSERT_TRUE (performer.pendingFinish != nullptr);
    // Takes the callback out before running it, so the performer is left without a pending drag
    // and the same end cannot be reported twice.
    std::exchange (performer.pendingFinish, nullptr)();
    EXPECT_FALSE (handle->dragActive);
    press();
    dragBy (20.0f);
    EXPECT_EQ (performer.drags, 2);
}

TEST_F (FileDragHandleTest, NoDragWhenDisabledOrWithoutTheLeftButton)
{
    struct Case { bool enabled; juce::ModifierKeys mods; };
    // The press always uses the left button; only the modifiers sent with the drag vary. Each case
    // breaks one condition, and the 30 pixels rule out distance as the reason.
    const Case cases[] = { { false, left() },
                           { true, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier) },
                           { true, juce::ModifierKeys() } };
    for (const auto& c : cases)
    {
        handle->setEnabled (c.enabled);
        press();
        dragBy (30.0f, c.mods);
        EXPECT_FALSE (handle->dragStarted);
        EXPECT_FALSE (handle->dragActive);
    }
    EXPECT_EQ (performer.drags, 0);
    EXPECT_TRUE (takeLog().empty());
}

TEST_F (FileDragHandleTest, SuppliedFileReplacesTheStoredOneOrFailsTheGesture)
{
    const auto stored = handle->file;
    struct Case { juce::File supplied; bool usable; };
    // 14 bytes are enough and 13 are not, so these two cases pin the smallest usable size. A
    // missing file and an empty juce::File fail in the same way.
    const Case cases[] = {
        { fileOfSize ("groove.mid", 14), true },
        { fileOfSize ("short.mid", 13), false },
        { folder.getChildFile ("missing.wav"), false },
        { juce::File(), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.supplied.getFullPathName());
        handle->file = stored;
        handle->getFile = [&c] { return c.supplied; };
        press();
        dragBy (20.0f);
        if (c.usable)
        {
            EXPECT_EQ (takeLog(), (Log { "starting", "drag" }));
            EXPECT_EQ (handle->file, c.supplied);
            EXPECT_TRUE (handle->dragActive);
            // Ends this drag; while it was active, the next case could not start one.
            std::exchange (performer.pendingFinish, nullptr)();
        }
        else
        {
            EXPECT_EQ (takeLog(), (Log { "failed" }));
            // A refused file does not replace the stored one, so a later gesture still has the old
            // file to use.
            EXPECT_EQ (handle->file, stored);
            EXPECT_FALSE (handle->dragActive);
            EXPECT_TRUE (handle->dragStarted); // no second try in this press
            dragBy (30.0f);
            EXPECT_TRUE (takeLog().empty());
        }
        release();
        EXPECT_EQ (clicks, 0);
    }
}

TEST_F (FileDragHandleTest, ADragThatDoesNotStartIsUndoneThenReported)
{
    performer.accept = false;
    press();
    dragBy (20.0f);
    // The undo runs before the failure is reported, so onDragFailed finds the effects of
    // onDragStarting already reversed.
    EXPECT_EQ (takeLog(), (Log { "starting", "drag", "undo", "failed" }));
    EXPECT_FALSE (handle->dragActive);

    // A stored file that vanished is refused before anything starts.
    performer.accept = true;
    handle->file.deleteFile();
    press();
    dragBy (20.0f);
    EXPECT_EQ (takeLog(), (Log { "failed" }));
}

TEST_F (FileDragHandleTest, TheEndOfADragAfterTheHandleWentDoesNothing)
{
    press();
    dragBy (20.0f);
    ASSERT_TRUE (performer.pendingFinish != nullptr);
    // The finish callback outlives the handle here and must notice that it is gone. There is no
    // expectation after the call: the test fails only if touching the destroyed handle crashes or
    // is reported by a sanitizer.
    handle.reset();
    std::exchange (performer.pendingFinish, nullptr)();
}

TEST_F (FileDragHandleTest, PaintsEnabledAndDisabledHandles)
{
    quimber::FileDragHandle midi;
    midi.setButtonText ("MIDI");
    midi.setBounds (0, 0, 90, 28);
    midi.setEnabled (false);

    ModernLookAndFeel theme;
    handle->setLookAndFeel (&theme);
    midi.setLookAndFeel (&theme);
    juce::Image image (juce::Image::ARGB, 200, 40, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff111113));
        g.setOrigin (5, 6);
        handle->paintEntireComponent (g, true);
        // Origins add up, so this handle is drawn at (105, 6) and the first at (5, 6).
        g.setOrigin (100, 0);
        midi.paintEntireComponent (g, true);
    }
    // The theme was declared last and is destroyed first, so both handles must let go of it before
    // the test ends.
    handle->setLookAndFeel (nullptr);
    midi.setLookAndFeel (nullptr);
    saveTestArtefact (image, "file-drag-handles");

    // The enabled handle's face is drawn; the disabled one is dimmer.
    const auto brightness = [&image] (int x0) {
        float sum = 0.0f;
        // Rows 8 to 31 and 86 columns lie 2 pixels inside a 90 x 28 handle, which keeps the
        // background around it out of the sum.
        for (int y = 8; y < 32; ++y)
            for (int x = x0; x < x0 + 86; ++x)
                sum += image.getPixelAt (x, y).getBrightness();
        return sum;
    };
    EXPECT_GT (brightness (7), brightness (107));
}
