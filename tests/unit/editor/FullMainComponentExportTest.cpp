/*
 * Drives the window's export paths from click or call to result: the EXPORT card, direct WAV and
 * MIDI exports, and files dragged out of the handles. The fixture joins a window to a processor, a
 * scratch folder and a queue of faked chooser answers; deliver() then puts a finished take into
 * the window. Answers are queued before the export that uses them, and messages are delivered
 * before its outcome is checked, because a dialog's answer arrives as a posted message. The tests
 * judge the file on disk, the status line, the processor's DAW mode and its list of temporary
 * files, which shows who still owns a dragged file.
 */
#include "FullMainComponentTestAccess.h"
#include "GrooveMidiFixtures.h"
#include "editor/export/GrooveMidiFile.h"
#include "editor/export/TakeExport.h"
#include "processor/QuimberAudioProcessor.h"
#include "tests/unit/common/DesktopTestSupport.h"
#include "tests/unit/common/FakeFileChoosers.h"
#include "tests/unit/common/RecordingDragPerformer.h"
#include "tests/unit/common/TestAudio.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

namespace
{
// Searches depth first and tests a child before that child's own children, so the first match in
// that order wins. The root itself is not compared, and an unknown ID gives nullptr.
juce::Component* findById (juce::Component& root, const juce::String& id)
{
    for (auto* c : root.getChildren())
    {
        if (c->getComponentID() == id)
            return c;
        if (auto* found = findById (*c, id))
            return found;
    }
    return nullptr;
}

// A failed ASSERT leaves only this helper, not the calling test, which then goes on without the
// click.
void click (juce::Component& root, const juce::String& id)
{
    auto* button = dynamic_cast<juce::Button*> (findById (root, id));
    ASSERT_NE (button, nullptr) << id;
    button->triggerClick();
    deliverPostedMessages(); // the click, then the dialog's answer
}

// Plays a whole gesture into the handle without a real mouse. Press at x = 5 and drag to x = 30
// give a distance of 25 pixels from the mouse-down point, which the handle has to take as a drag
// and not as a click.
void dragOut (quimber::FileDragHandle& handle)
{
    const auto now = juce::Time::getCurrentTime();
    // The handle is both event component and originator, so the positions are in its own
    // coordinates. The mouse-down point stays at (5, 10) for the three events, as the drag
    // distance is measured from there.
    const auto at = [&] (float x) {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, 10.0f },
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::MouseInputSource::defaultPressure,
                                 0.0f, 0.0f, 0.0f, 0.0f, &handle, &handle, now, { 5.0f, 10.0f }, now, 1, false);
    };
    handle.mouseDown (at (5.0f));
    handle.mouseDrag (at (30.0f));
    handle.mouseUp (at (30.0f));
}

// Member order matters here. The processor comes first and so outlives the window attached to it,
// access binds to a window that already exists, and wav is built from the frames and rate of the
// groove above it.
struct WindowExportTest : ::testing::Test
{
    QuimberAudioProcessor processor;
    FullMainComponent window;
    FullMainComponentTestAccess access { window };
    FakeFileChoosers choosers;
    juce::TemporaryFile folderHolder;
    juce::File folder;
    quimber::Arrangement groove = grooveMidiFixtures().front().arrangement;
    // A WAV the take's live pass can read: the window re-renders every new take with its curves.
    juce::MemoryBlock wav = quimber::test::makeWav (
        quimber::test::makeAudio (2, groove.frames, [] (int c, int i) { return 0.01f * (float) ((i + c) % 7); }), groove.rate);

    void SetUp() override
    {
        // TemporaryFile supplies only an unused path; the test turns it into a directory.
        folder = folderHolder.getFile();
        ASSERT_TRUE (folder.createDirectory());
        window.attachProcessor (&processor);
        window.setSize (1080, 870);
    }

    void TearDown() override
    {
        ::chmod (folder.getChildFile ("locked").getFullPathName().toRawUTF8(), 0755);
        // Runs after the mode of "locked" is restored, since entries of a 0555 directory cannot be
        // removed. In tests that never made "locked" the chmod just fails, and its result is
        // ignored.
        folder.deleteRecursively();
    }

    // A delivered take as the window holds it: the panel's current take and the WAV bytes.
    void deliver (const quimber::Arrangement& arrangement, double takeBpm)
    {
        quimber::RenderedTake take;
        take.arrangement = arrangement;
        take.wav = wav;
        // The suggested WAV name shows this tempo: 128.0 becomes Ostrel_128.0bpm.wav.
        take.controls.setProperty ("bpm", takeBpm, nullptr);
        access.panel().addTake (take, true);
        // The window keeps its own flag and WAV bytes beside the panel's current take. Both are
        // set before refreshControls(), which decides from the window's state what to enable.
        access.setRenderedTake (true);
        access.setRenderedWav (wav);
        window.refreshControls(); // enables EXPORT, as the next tick would
    }

    // Fetches the list anew on each call, so the answer is right even just after a drag. A
    // registered file still belongs to the processor.
    bool registered (const juce::File& f)
    {
        const auto all = processor.getTemporaryFiles();
        return std::find (all.begin(), all.end(), f) != all.end();
    }

    // Makes a render file as the processor would own it: in its temporary folder, under a unique
    // name, and registered. The checks are EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    juce::File renderFile()
    {
        const auto f = QuimberAudioProcessor::temporaryFolder().getChildFile ("quimber_render_" + juce::Uuid().toString() + ".wav");
        EXPECT_TRUE (f.getParentDirectory().createDirectory().wasOk());
        EXPECT_TRUE (f.replaceWithData (wav.getData(), wav.getSize()));
        processor.registerTemporaryFile (f);
        return f;
    }
};
} // namespace

TEST_F (WindowExportTest, CardChoicesRunTheirExportsOnceAtATime)
{
    deliver (groove, 128.0);
    access.setMidiKey (45);

    // AUDIO: the dialog offers the take's tempo, not the field's.
    choosers.answers = { folder.getChildFile ("loop") };
    click (window, "export");
    ASSERT_TRUE (access.exportOverlay().isVisible());
    EXPECT_TRUE (access.exportOverlay().midiButton.isEnabled());
    // This click is posted as well, so the delivery below has to carry both the click and the
    // chooser's answer.
    access.exportOverlay().audioButton.triggerClick();
    deliverPostedMessages();
    // ASSERT, because the next line indexes launches[0].
    ASSERT_EQ (choosers.launches.size(), 1u);
    EXPECT_EQ (choosers.launches[0].request.start.getFileName(), "Ostrel_128.0bpm.wav");
    EXPECT_FALSE (access.exportOpen());
    juce::MemoryBlock onDisk;
    // The chooser answered "loop" without an extension; finding loop.wav shows that the export
    // adds it.
    ASSERT_TRUE (folder.getChildFile ("loop.wav").loadFileAsData (onDisk));
    EXPECT_EQ (onDisk, wav);
    EXPECT_EQ (access.status(), "Exported loop.wav");
}

TEST_F (WindowExportTest, ExportOutcomesReachTheStatusLine)
{
    deliver (groove, 120.0);
    access.setMidiKey (45);
    juce::MemoryBlock expected;
    // Uses the same key, 45, as the window was given, so the byte comparison below also shows that
    // the window passes its key on.
    createGrooveMidiFile (groove, expected, 45);

    // MIDI to a new name, then to a read-only folder, then cancelled.
    ASSERT_TRUE (folder.getChildFile ("locked").createDirectory());
    ::chmod (folder.getChildFile ("locked").getFullPathName().toRawUTF8(), 0555);
    // One answer per launch, in this order; the empty File stands for a cancelled dialog.
    choosers.answers = { folder.getChildFile ("groove"), folder.getChildFile ("locked/groove.mid"), juce::File() };

    // Off first, so that finding it on below can only come from the export.
    processor.setDawMode (false);
    window.exportGrooveMidi();
    EXPECT_TRUE (access.exportOpen());
    window.exportGrooveMidi(); // one dialog at a time
    window.exportRenderedWav();
    // Called directly and not through click(), because click() delivers messages and would thereby
    // also answer the dialog that has to stay open here.
    window.buttonClicked (dynamic_cast<juce::Button*> (findById (window, "export")));
    EXPECT_FALSE (access.exportOverlay().isVisible());
    EXPECT_EQ (choosers.launches.size(), 1u);
    deliverPostedMessages();
    juce::MemoryBlock onDisk;
    ASSERT_TRUE (folder.getChildFile ("groove.mid").loadFileAsData (onDisk));
    EXPECT_EQ (onDisk, expected);
    EXPECT_EQ (access.status(), "Exported groove.mid");
    EXPECT_TRUE (processor.isDawMode()) << "handed off to the DAW";

    // The first export turned DAW mode on; without this reset the check after the failed export
    // would mean nothing.
    processor.setDawMode (false);
    window.exportGrooveMidi();
    deliverPostedMessages();
    EXPECT_EQ (access.status(), "Export failed - choose a writable folder");
    EXPECT_FALSE (processor.isDawMode()) << "no hand-off without a file";
    EXPECT_FALSE (folder.getChildFile ("locked/groove.mid").exists());

    window.exportRenderedWav();
    deliverPostedMessages();
    EXPECT_FALSE (access.exportOpen());
    // The text is still the one from the failed MIDI export: the cancel leaves the status line
    // alone.
    EXPECT_EQ (access.status(), "Export failed - choose a writable folder") << "a cancel writes nothing";
    EXPECT_EQ (choosers.launches.size(), 3u);

    // A read-only file in a writable folder is named as the cause, and stays as it was.
    const auto held = folder.getChildFile ("held.wav");
    ASSERT_TRUE (held.replaceWithText ("kept"));
    ::chmod (held.getFullPathName().toRawUTF8(), 0444);
    choosers.answers = { held };
    window.exportRenderedWav();
    deliverPostedMessages();
    EXPECT_EQ (access.status(), "Export failed - the file is read-only");
    EXPECT_EQ (held.loadFileAsString(), "kept");
    EXPECT_FALSE (processor.isDawMode());

    // A live render that failed opens no dialog.
    access.setLiveRenderFailed (true);
    window.exportRenderedWav();
    window.exportGrooveMidi();
    // Still four: three launches for the first queue of answers and one for held.wav. A drag gets
    // the empty File for the same reason.
    EXPECT_EQ (choosers.launches.size(), 4u);
    EXPECT_EQ (window.prepareDragFile (true), juce::File());
}

TEST_F (WindowExportTest, HandlesAndTakeViewFollowTheTakeAndAFailedDragIsUndone)
{
    RecordingDragPerformer performer;
    // Drags go to the recorder while this object lives. The performer is declared first, so it
    // outlives the override that refers to it.
    ExternalDragPerformer::ScopedOverride drags (performer);
    deliver (groove, 120.0);
    const auto render = renderFile();
    access.setLastRenderFile (render);

    // Called by hand to give the handles their files: the last render for audio, and a newly
    // written, registered groove file for MIDI.
    window.updateDragState();
    EXPECT_EQ (access.audioHandle().file, render);
    EXPECT_TRUE (access.audioHandle().isEnabled());
    const auto idle = access.midiHandle().file;
    EXPECT_TRUE (idle.getFileName().startsWith ("Ostrel_groove_"));
    EXPECT_TRUE (access.midiHandle().isEnabled());
    EXPECT_TRUE (registered (idle));
    EXPECT_EQ (access.view (2).getCurrentDragFile(), render);

    // A MIDI drag that does not start: its file stays ours, MIDI Trigger and the transport as they were.
    processor.setMidiEnabled (true);
    processor.setPreviewPlaying (false);
    processor.setDawMode (false);
    access.setMidiTriggerEnabled (true);
    performer.accept = false;
    dragOut (access.midiHandle());
    const auto refused = access.midiHandle().file;
    EXPECT_TRUE (refused.getFileName().startsWith ("Ostrel_"));
    // The drag prepared a file of its own and did not reuse the idle one. Being refused, that file
    // must stay registered so that the processor still cleans it up.
    EXPECT_NE (refused, idle);
    EXPECT_TRUE (registered (refused));
    EXPECT_TRUE (access.midiTriggerEnabled());
    EXPECT_TRUE (processor.isMidiEnabled());
    EXPECT_FALSE (processor.isDawMode());
    EXPECT_EQ (access.status(), "Could not start drag - use EXPORT");

    // An AUDIO drag that starts hands the render file to the host.
    performer.accept = true;
    dragOut (access.audioHandle());
    EXPECT_EQ (performer.lastPaths, juce::StringArray (render.getFullPathName()));
    EXPECT_FALSE (registered (render));

    // The take view: its start withdraws the file, a failed start puts it back.
    access.view (2).onDragStarting();
    // The AUDIO drag above already took the render off the list, so finding it registered now can
    // only be the work of the failed start.
    access.view (2).onDragStartFailed();
    EXPECT_TRUE (registered (render));

    // An old take without arrangement: audio only, and the take line says how to get MIDI.
    auto old = groove;
    // Without events the arrangement cannot give MIDI, while the last render file is untouched and
    // keeps the audio handle enabled.
    old.events.clear();
    deliver (old, 120.0);
    window.updateDragState();
    EXPECT_FALSE (access.midiHandle().isEnabled());
    EXPECT_EQ (access.midiHandle().file, juce::File());
    EXPECT_TRUE (access.audioHandle().isEnabled());
    EXPECT_EQ (access.takeInfo(), "Saved audio / NEW TAKE ALL enables slices and MIDI");
}
