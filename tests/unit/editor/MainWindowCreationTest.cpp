/*
 * Drives the main window's take creation from end to end and checks what reaches the window, the
 * panel's history, the processor and the temporary folder. Each fixture test begins with two
 * generated drum-like sources loaded, then calls the handlers directly and reads the results
 * through an access struct that exposes the window's state. A successful create must leave
 * matching bytes in the take, the window, the processor and one registered render file. A refused
 * one must leave those as they were, which later tests check by comparing a snapshot from before
 * the call with one from after it. The source loads in the fixture must come first, since a create
 * without sources produces no take.
 */
#include "editor/main/CreationTexts.h"
#include "editor/main/DeliveredWav.h"
#include "editor/main/FullMainComponent.h"
#include "editor/main/WavSplice.h"
#include "editor/panels/WorkflowSlots.h"
#include "engine/audio/WavEncoding.h"
#include "processor/QuimberAudioProcessor.h"
#include "tests/unit/common/AllocationFailure.h"
#include "tests/unit/common/ProcessorTestAccess.h"
#include "tests/unit/common/SandboxHome.h"
#include "tests/unit/common/TestAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

// Reaches the window's creation state for the checks below.
struct MainWindowCreationTestAccess
{
    // Held by reference and not owned, so the window must outlive this object; the fixture
    // declares its access member after the window for that reason.
    FullMainComponent& w;

    RemixAudioProcessor& engine() { return *w.engine; }
    quimber::WorkflowPanel& panel() { return w.workflowPanel; }
    // Views 0 and 1 show the two sources and view 2 shows the take, so the source index can be
    // used directly in sourceView.
    WaveformDisplay& takeView() { return *w.waveformViews[2]; }
    WaveformDisplay& sourceView (int i) { return *w.waveformViews[(size_t) i]; }
    double sourceRate (int i) const { return w.sourceSampleRates[(size_t) i]; }
    const juce::MemoryBlock& renderedWav() const { return w.renderedWav; }
    juce::File lastRenderFile() const { return w.lastRenderFile; }
    std::int64_t renderRevision() const { return w.renderRevision; }
    const juce::String& lastRenderedControlsXml() const { return w.lastRenderedControlsXml; }
    bool hasRenderedTake() const { return w.hasRenderedTake; }
    bool transportPlaying() const { return w.transportPlaying; }
    // This and the next three accessors return references, so a test can put the window into a
    // state by plain assignment, without any handler running.
    bool& loadingFullState() { return w.loadingFullState; }
    bool& autoRegenerating() { return w.autoRegenerating; }
    bool& hostSyncEnabled() { return w.hostSyncEnabled; }
    float& bpm() { return w.bpm; }
    juce::String status() const { return w.statusLabel.getText(); }
    juce::String takeInfo() const { return w.takeInfoLabel.getText(); }
    juce::TextButton& createButton() { return w.createButton; }
    juce::TextButton& selectedButton() { return w.newTakeSelectedButton; }
    juce::TextButton& playButton() { return w.playButton; }
    quimber::FileDragHandle& audioHandle() { return w.audioDragHandle; }
    quimber::FileDragHandle& midiHandle() { return w.midiDragHandle; }
    juce::Slider& timingMin() { return w.timingMinSlider; }
    juce::Slider& timingMax() { return w.timingMaxSlider; }
    quimber::EventCurves& eventCurves() { return w.eventCurves; }
    void applySourceRange (int source, double start, double end) { w.applySourceRange (source, start, end); }

    // Goes through the button handler and returns once it has run, so the take, the files and the
    // status text can be checked on the next line.
    void clickCreate() { w.buttonClicked (&w.createButton); }
};

namespace
{
using Access = ProcessorTestAccess;

// Drum-like material: a decaying noise burst every period frames, so the detector finds slices.
juce::AudioBuffer<float> burstSource (int frames, int period, float pitch, std::uint32_t seed)
{
    // The standard fixes the number sequence of mt19937 for a given seed. Scaling its output by
    // hand, and not with a library distribution whose results may differ between implementations,
    // keeps the source the same everywhere.
    std::mt19937 noise (seed);
    return quimber::test::makeAudio (2, frames, [&] (int c, int i) {
        const int t = i % period;
        // The time constant is 0.02 s at 44.1 kHz, which is 882 frames. With a period of 11025
        // frames the envelope has fallen to about e^-12.5 by the next burst, so every burst starts
        // from near silence.
        const float envelope = std::exp (-(float) t / (0.02f * 44100.0f));
        // The remainder lies in 0 to 2000, which maps to -1.0 to 1.0 in steps of 0.001.
        const float n = (float) (noise() % 2001) / 1000.0f - 1.0f;
        // The sum is at most 0.5 + 0.4 = 0.9 and the louder channel scales it by 0.9, so peaks
        // stay within 0.81 and 16-bit encoding does not clip. The two gains also make the channels
        // differ, so a swapped or merged channel would show.
        return envelope * (0.5f * n + 0.4f * std::sin (pitch * (float) t)) * (c == 0 ? 0.9f : 0.8f);
    });
}

// Render files in the folder holding exactly these bytes (other test processes share the folder).
std::vector<juce::File> renderFilesHolding (const juce::File& folder, const juce::MemoryBlock& bytes)
{
    std::vector<juce::File> found;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "quimber_render_*.wav"))
    {
        juce::MemoryBlock contents;
        // Size is compared first, which spares reading files that cannot match. A file that
        // another process deletes between the listing and the read fails to load and is passed
        // over.
        if (f.getSize() == (juce::int64) bytes.getSize() && f.loadFileAsData (contents) && contents == bytes)
            found.push_back (f);
    }
    return found;
}

bool isRegistered (QuimberAudioProcessor& p, const juce::File& f)
{
    // Compares paths, not contents, so this answers whether the processor lists the file and says
    // nothing about whether it still exists on disk.
    const auto files = p.getTemporaryFiles();
    return std::find (files.begin(), files.end(), f) != files.end();
}

// A window with its processor and two generated sources loaded; every handler is called directly.
class MainWindowCreation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The processor runs at 44.1 kHz, the rate of both sources, so its output can later be
        // compared with the rendered samples one to one.
        processor.prepareToPlay (44100.0, 512);
        window.attachProcessor (&processor);
        processor.setMainComponent (&window);
        // With the timer stopped, no periodic update can change the window between an action and
        // its checks.
        window.stopTimer();

        // Source a holds 4 s with a burst every 0.25 s, so 16 bursts; source b holds 3 s with one
        // every 7350 frames, so 18. Different periods, pitches and seeds keep the two
        // distinguishable.
        ASSERT_TRUE (quimber::writeWavFile (sources.getFile().getChildFile ("a.wav"), burstSource (44100 * 4, 11025, 0.05f, 1u), 44100.0, 16));
        ASSERT_TRUE (quimber::writeWavFile (sources.getFile().getChildFile ("b.wav"), burstSource (44100 * 3, 7350, 0.21f, 2u), 44100.0, 16));
        ASSERT_TRUE (sources.getFile().isDirectory());
        ASSERT_TRUE (window.loadSourceFile (sources.getFile().getChildFile ("a.wav"), 0));
        ASSERT_TRUE (window.loadSourceFile (sources.getFile().getChildFile ("b.wav"), 1));
        // A source without slices would give the arrangement nothing to play, so the setup stops
        // here and no later test fails for an unrelated reason.
        ASSERT_FALSE (access.engine().getSlices (0).empty());
        ASSERT_FALSE (access.engine().getSlices (1).empty());
    }
    // The processor lets go of the window before the members are destroyed. The window is declared
    // after the processor and therefore goes first, which would otherwise leave the processor with
    // a dangling pointer.
    void TearDown() override { processor.setMainComponent (nullptr); }

    // The current take after a CREATE that must succeed.
    std::shared_ptr<quimber::RenderedTake> create()
    {
        access.clickCreate();
        auto take = access.panel().currentTake();
        EXPECT_NE (take, nullptr) << access.status();
        return take;
    }

    // Selects the audible events among the first count of the take, through the take view.
    std::set<std::int64_t> select (const quimber::RenderedTake& take, size_t count)
    {
        // Holds fewer than count ids when the take has fewer audible events, so a test that
        // depends on the number checks the size of the result.
        std::set<std::int64_t> ids;
        for (const auto& e : take.arrangement.events)
            if (e.velocity > 0.0f && ids.size() < count)
                ids.insert (e.id);
        // The view gets the arrangement before the selection, so that the ids refer to events it
        // already holds.
        access.takeView().setArrangement (take.arrangement);
        access.takeView().setSelectedEvents (ids);
        return ids;
    }

    // Owns a unique folder for the length of one test. JUCE's createTempFile only picks an unused
    // name, so the constructor makes the directory and the destructor removes it with its
    // contents.
    struct SourceFolder
    {
        juce::File folder = juce::File::createTempFile ("sources");
        SourceFolder() { folder.createDirectory(); }
        ~SourceFolder() { folder.deleteRecursively(); }
        juce::File getFile() const { return folder; }
    };

    // Declaration order matters here: the sandboxed home exists before the processor and the
    // window are built, and it is destroyed after them, so their settings access stays inside it
    // from start to end.
    SandboxHome home; // loading a source remembers its folder in the user's settings
    SourceFolder sources;
    QuimberAudioProcessor processor;
    FullMainComponent window;
    MainWindowCreationTestAccess access { window };
};
} // namespace

// Follows one take outwards from the bytes to the file, the window and the processor, and compares
// each with the same WAV.
TEST_F (MainWindowCreation, CreateDeliversTheTakeToEveryPlace)
{
    // Set explicitly, so that the tempo found in the arrangement and in the processor can be
    // compared with a known number.
    access.bpm() = 120.0f;
    const auto take = create();
    ASSERT_NE (take, nullptr);

    // The bytes: a 24-bit stereo WAV of the arrangement's length at the sources' rate.
    const auto& wav = access.renderedWav();
    ASSERT_TRUE (take->arrangement.isValid());
    EXPECT_EQ (take->wav, wav);
    EXPECT_EQ (take->arrangement.bpm, 120.0);
    EXPECT_GT (creation::findWavDataOffset (*take, wav), 0);
    creation::DecodedWav decoded;
    ASSERT_TRUE (creation::decodeDeliveredWav (wav, decoded));
    EXPECT_EQ (decoded.audio.getNumSamples(), take->arrangement.frames);
    EXPECT_EQ (decoded.sampleRate, 44100.0);
    // Guards against a take of the right length and format that holds silence.
    EXPECT_GT (decoded.audio.getMagnitude (0, decoded.audio.getNumSamples()), 0.01f);
    EXPECT_EQ (take->seed, (std::uint32_t) access.panel().seed);
    EXPECT_NE (take->seed, 0u);
    EXPECT_EQ (take->rateA, 44100.0);
    EXPECT_EQ (take->slices[0].size(), access.engine().getSlices (0).size());

    // The temporary file: in the processor's folder, named for a render, the same bytes, registered.
    const auto file = access.lastRenderFile();
    EXPECT_EQ (file.getParentDirectory(), QuimberAudioProcessor::temporaryFolder());
    const auto name = file.getFileName();
    EXPECT_TRUE (name.startsWith ("quimber_render_") && name.endsWith (".wav")) << name;
    // The prefix is 15 characters long and the extension 4, so this cuts out the middle part,
    // which must be lower-case hexadecimal. The next check fixes its length at 32, giving a name
    // of 51 characters.
    EXPECT_TRUE (name.substring (15, name.length() - 4).containsOnly ("0123456789abcdef")) << name;
    EXPECT_EQ (name.length(), 15 + 32 + 4) << name;
    juce::MemoryBlock onDisk;
    ASSERT_TRUE (file.loadFileAsData (onDisk));
    EXPECT_EQ (onDisk, wav);
    EXPECT_TRUE (isRegistered (processor, file));
    EXPECT_EQ (access.takeView().getCurrentDragFile(), file);
    EXPECT_EQ (access.audioHandle().file, file);
    EXPECT_TRUE (access.audioHandle().isEnabled());

    // The window: shown, stored, and the controls as the take was made.
    EXPECT_TRUE (access.hasRenderedTake());
    // The revision counts deliveries, and this is the window's first.
    EXPECT_EQ (access.renderRevision(), 1);
    EXPECT_EQ (access.takeView().getTotalSamples(), take->arrangement.frames);
    EXPECT_EQ (access.takeView().getEvents().size(), take->arrangement.events.size());
    // Both sides are serialised now, so this holds only if making the take left the controls in
    // the state that was recorded with it.
    EXPECT_EQ (access.lastRenderedControlsXml(), window.createControlsTree().toXmlString());

    // The processor: the same WAV at the take's tempo, playing by itself (nothing else drives it).
    EXPECT_EQ (processor.getRenderWav(), wav);
    EXPECT_EQ (processor.getRenderBpm(), 120.0);
    EXPECT_TRUE (processor.isPreviewPlaying());
    EXPECT_TRUE (access.transportPlaying());
    EXPECT_EQ (access.playButton().getButtonText(), "STOP");

    // One block must equal the first 512 frames of the take, which shows that playback starts at
    // frame 0 with no gain, fade or resampling. The tolerance of 1.0e-6 is about eight steps of
    // 24-bit audio, each about 1.2e-7.
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_NEAR (block.getSample (c, i), decoded.audio.getSample (c, i), 1.0e-6f) << c << " " << i;
}

// Three creates are used so that the middle file is also seen to go: it replaces one file and is
// then replaced itself.
TEST_F (MainWindowCreation, EachCreateSupersedesTheLastRenderFile)
{
    ASSERT_NE (create(), nullptr);
    const auto first = access.lastRenderFile();
    ASSERT_NE (create(), nullptr);
    const auto second = access.lastRenderFile();
    ASSERT_NE (create(), nullptr);
    const auto third = access.lastRenderFile();

    // Only the current take's file is left and registered; the earlier ones are gone.
    EXPECT_FALSE (first.existsAsFile());
    EXPECT_FALSE (second.existsAsFile());
    EXPECT_TRUE (third.existsAsFile());
    EXPECT_FALSE (isRegistered (processor, first));
    EXPECT_TRUE (isRegistered (processor, third));
    const auto registered = processor.getTemporaryFiles();
    // Counting by name prefix leaves out whatever other kinds of file the processor may have
    // registered.
    EXPECT_EQ (std::count_if (registered.begin(), registered.end(), [] (const juce::File& f) { return f.getFileName().startsWith ("quimber_render_"); }), 1);
}

TEST_F (MainWindowCreation, RefusedDeliveriesLeaveNothingBehind)
{
    // A take must exist first, since the point is that a refusal does not disturb what was already
    // delivered.
    ASSERT_NE (create(), nullptr);
    const auto folder = QuimberAudioProcessor::temporaryFolder();
    const auto file = access.lastRenderFile();
    const auto wav = access.renderedWav();
    const auto revision = access.renderRevision();

    // The header is intact but announces about twice as many data bytes as remain.
    auto truncated = wav;
    truncated.setSize (wav.getSize() / 2);
    // Makes a block of 44 bytes: the first 40 of the real file, then a little-endian 2147483632 in
    // the last four. A reader that believed the size would try to allocate about 2 GB.
    juce::MemoryOutputStream lying;
    lying.write (wav.getData(), 40);
    lying.writeInt (0x7ffffff0); // a data chunk far larger than the bytes

    // Bytes that do not decode are refused quietly; a tempo the processor refuses is reported.
    struct Case { const char* what; juce::MemoryBlock bytes; double bpm; const char* status; };
    // A null status means that the status line must keep its text. The last case carries good
    // bytes, so it gets past decoding and is refused only at the processor, the later step. The
    // length 21 leaves out the string's terminator.
    const Case cases[] = {
        { "truncated", truncated, 120.0, nullptr },
        { "lying header", lying.getMemoryBlock(), 120.0, nullptr },
        { "not a WAV", juce::MemoryBlock ("not a wav file at all", 21), 120.0, nullptr },
        { "tempo refused by the processor", wav, 20.0, creation::installFailedStatus },
    };
    for (const auto& c : cases)
    {
        // Refreshes the status text before it is captured, so a message from the previous case
        // cannot be mistaken for one from this case.
        window.updateStatusLine();
        const auto statusBefore = access.status();
        EXPECT_FALSE (window.deliverRenderedAudio (c.bytes, 44100.0, c.bpm)) << c.what;
        EXPECT_EQ (access.status(), c.status != nullptr ? juce::String (c.status) : statusBefore) << c.what;

        // No file written or left, the current take's file and state untouched.
        auto holding = renderFilesHolding (folder, c.bytes);
        // The last case delivers the current take's own bytes, so the current file rightly matches
        // them. It is taken out of the list, and whatever remains would be a leftover of the
        // refused delivery.
        holding.erase (std::remove (holding.begin(), holding.end(), file), holding.end());
        EXPECT_TRUE (holding.empty()) << c.what;
        EXPECT_TRUE (file.existsAsFile()) << c.what;
        EXPECT_TRUE (isRegistered (processor, file)) << c.what;
        EXPECT_EQ (access.lastRenderFile(), file) << c.what;
        EXPECT_EQ (access.renderedWav(), wav) << c.what;
        EXPECT_EQ (access.renderRevision(), revision) << c.what;
        EXPECT_EQ (processor.getRenderWav(), wav) << c.what;
    }

    // Without a processor nothing is delivered.
    FullMainComponent detached;
    EXPECT_FALSE (detached.deliverRenderedAudio (wav, 44100.0, 120.0));
}

TEST_F (MainWindowCreation, ARestoredRenderIsShownButNotInstalledOrStarted)
{
    const auto wav = quimber::test::makeWav (quimber::test::makeAudio (2, 44100, [] (int, int i) { return 0.1f * std::sin (0.02f * (float) i); }), 44100.0);
    // Playback is stopped beforehand, so that finding it stopped afterwards shows the delivery did
    // not start it.
    processor.setPreviewPlaying (false);
    const auto revisionBefore = processor.getRenderRevision();

    // The flag stands in for a full state load. It is raised around the delivery alone and lowered
    // before the checks, so nothing after it runs as part of a restore.
    access.loadingFullState() = true;
    EXPECT_TRUE (window.deliverRenderedAudio (wav, 44100.0, 120.0));
    access.loadingFullState() = false;

    // An unchanged processor revision shows that nothing was installed there, while the window
    // still takes the bytes, the file and the drag handle.
    EXPECT_EQ (processor.getRenderRevision(), revisionBefore);
    EXPECT_FALSE (processor.isPreviewPlaying());
    EXPECT_EQ (access.renderedWav(), wav);
    EXPECT_TRUE (access.hasRenderedTake());
    EXPECT_TRUE (isRegistered (processor, access.lastRenderFile()));
    EXPECT_EQ (access.takeInfo(), "Rendered at 44100 Hz - drag to your DAW");
    EXPECT_EQ (access.audioHandle().file, access.lastRenderFile());
    EXPECT_FALSE (access.midiHandle().isEnabled()); // its file comes with the take's arrangement
}

TEST_F (MainWindowCreation, ANewTakeStartsPlayingOnlyWhenNothingElseDrivesPlayback)
{
    struct Case { const char* what; bool hostPlaying, dawMode, midiTrigger, wasPlaying, expected; };
    // The first row is the one in which a stopped preview starts. The next three each turn on a
    // single other driver of playback, and the last shows that a running preview is left running,
    // not stopped, by a new take.
    const Case cases[] = {
        { "idle", false, false, false, false, true },
        { "host playing", true, false, false, false, false },
        { "DAW Mode", false, true, false, false, false },
        { "MIDI Trigger", false, false, true, false, false },
        { "already playing under DAW Mode", false, true, false, true, true },
    };
    for (const auto& c : cases)
    {
        // All the conditions are written on every pass, because the processor and window are
        // shared and would otherwise carry over the previous case. DAW Mode is set again after the
        // MIDI Trigger, and the preview last, so each holds the case's value when the take is
        // made, whatever the calls before it changed.
        Access::hostIsPlaying (processor) = c.hostPlaying;
        processor.setDawMode (c.dawMode);
        window.setMidiTrigger (c.midiTrigger);
        processor.setDawMode (c.dawMode);
        processor.setPreviewPlaying (c.wasPlaying);

        ASSERT_NE (create(), nullptr) << c.what;
        EXPECT_EQ (processor.isPreviewPlaying(), c.expected) << c.what;
        EXPECT_EQ (access.playButton().getButtonText(), c.expected ? "STOP" : "PLAY") << c.what;
        // Creating a take must leave the MIDI switch where the case put it.
        EXPECT_EQ (processor.isMidiEnabled(), c.midiTrigger) << c.what;
    }
}

TEST_F (MainWindowCreation, KeepChoicesRendersTheSameBytesAgain)
{
    // The toggle is set without a notification, so only its state at the time of the click can
    // influence the result.
    access.panel().keepChoicesToggle.setToggleState (true, juce::dontSendNotification);
    const auto first = create();
    const auto second = create();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->seed, first->seed);
    EXPECT_EQ (second->wav, first->wav);
    EXPECT_NE (second, first); // a new history entry all the same

    // Without it a click draws a new seed, and so another take.
    access.panel().keepChoicesToggle.setToggleState (false, juce::dontSendNotification);
    const auto third = create();
    ASSERT_NE (third, nullptr);
    EXPECT_NE (third->seed, first->seed);
    EXPECT_NE (third->wav, first->wav);

    // A scheduled regeneration keeps the seed even so; a Remix Trigger (not automatic) does not.
    access.autoRegenerating() = true;
    // Called directly with the toggle still off, so the automatic flag alone is what keeps the
    // seed of the third take.
    window.createTake();
    access.autoRegenerating() = false;
    EXPECT_EQ (access.panel().currentTake()->seed, third->seed);
    EXPECT_EQ (access.panel().currentTake()->wav, third->wav);
    // The same call with the flag lowered must draw a new seed, which pins the difference to the
    // flag.
    window.createTake();
    EXPECT_NE (access.panel().currentTake()->seed, third->seed);
}

TEST_F (MainWindowCreation, CreateWritesTheHostParametersAndStoresTheState)
{
    // With Host Sync off the window owns the tempo, so the click is expected to write its value to
    // the host parameter.
    access.hostSyncEnabled() = false;
    access.bpm() = 133.0f;
    ASSERT_NE (create(), nullptr);
    EXPECT_FLOAT_EQ (processor.getParameterValue ("bpm"), 133.0f);
    EXPECT_EQ (processor.getRenderBpm(), 133.0);

    // With Host Sync the host owns the tempo: CREATE leaves "bpm" alone.
    access.hostSyncEnabled() = true;
    access.bpm() = 150.0f;
    ASSERT_NE (create(), nullptr);
    // The parameter still holds 133 from the first create although the field now says 150.
    EXPECT_FLOAT_EQ (processor.getParameterValue ("bpm"), 133.0f);
}

// Uses a bare window and processor without the fixture, because the fixture loads two sources
// before each test.
TEST (MainWindowCreationWithoutSources, CreateDoesNothing)
{
    FullMainComponent empty;
    QuimberAudioProcessor p;
    empty.attachProcessor (&p);
    empty.createTake();
    EXPECT_EQ (MainWindowCreationTestAccess { empty }.panel().currentTake(), nullptr);
    EXPECT_TRUE (p.getRenderWav().isEmpty());
    EXPECT_TRUE (p.getTemporaryFiles().empty());
}

// Replaces two events of a take and proves the edit local by comparing every byte of the two WAVs.
// The edit must also become a separate history entry and leave its origin intact.
TEST_F (MainWindowCreation, NewTakeSelectedChangesOnlyTheSelectedEventsBytes)
{
    const auto take = create();
    ASSERT_NE (take, nullptr);
    const auto ids = select (*take, 2);
    ASSERT_EQ (ids.size(), 2u);

    // The selection controls.
    EXPECT_TRUE (access.selectedButton().isEnabled());
    EXPECT_EQ (access.selectedButton().getButtonText(), "NEW TAKE SELECTED (2)");
    EXPECT_EQ (access.takeInfo(), "2 slices selected");
    // The fallback is the opposite of the expected value, so a property that was never set fails
    // the check too.
    EXPECT_FALSE ((bool) access.createButton().getProperties().getWithDefault ("primary", true));

    // Copied as text now, because the take is shared by pointer and could otherwise only be
    // compared with itself.
    const auto originControls = take->controls.toXmlString();
    access.bpm() = 90.0f; // the field moved since: the take keeps its own tempo
    window.createSelectedTake();

    const auto edited = access.panel().currentTake();
    ASSERT_NE (edited, take) << access.status();
    // Stops the test on a mismatch, as the byte loop below indexes both blocks with one counter.
    ASSERT_EQ (edited->wav.getSize(), take->wav.getSize());
    EXPECT_NE (edited->wav, take->wav);
    EXPECT_EQ (edited->seed, take->seed);
    EXPECT_EQ (edited->pattern, take->pattern);
    EXPECT_EQ (access.panel().history.size(), 2u);

    // Byte for byte: only frames inside the selected events' windows may differ.
    const auto offset = creation::findWavDataOffset (*take, take->wav);
    ASSERT_GT (offset, 0);
    // One flag per frame of the take, set where a selected event is allowed to write.
    std::vector<bool> editable ((size_t) take->arrangement.frames, false);
    for (const auto& e : take->arrangement.events)
        if (ids.count (e.id) != 0)
        {
            // A non-negative editStart means the event carries its own edit window, which may
            // differ from where it sounds; otherwise its start and length serve. An event with
            // start 1000, length 500 and editStart -1 opens frames 1000 to 1499.
            const int s = e.editStart >= 0 ? e.editStart : e.start;
            const int n = e.editStart >= 0 ? e.editLength : e.length;
            std::fill (editable.begin() + s, editable.begin() + s + n, true);
        }
    const auto* before = static_cast<const juce::uint8*> (take->wav.getData());
    const auto* after = static_cast<const juce::uint8*> (edited->wav.getData());
    size_t changedInside = 0;
    for (size_t b = 0; b < take->wav.getSize(); ++b)
    {
        const bool inFrames = (std::int64_t) b >= offset;
        // A frame is 6 bytes, two channels of 3 bytes each. With an offset of 44, byte 57 gives
        // (57 - 44) / 6 = 2, so it belongs to frame 2. Bytes before the offset are header and may
        // never change.
        const bool mayChange = inFrames && editable[(size_t) (((std::int64_t) b - offset) / 6)];
        // Asserting here ends the test at the first wrong byte and so avoids a message for each of
        // possibly many thousands.
        if (! mayChange)
            ASSERT_EQ (after[b], before[b]) << "byte " << b;
        else
            changedInside += after[b] != before[b] ? 1 : 0;
    }
    // Without this an edit that changed nothing would pass the loop above.
    EXPECT_GT (changedInside, 0u);

    // Delivered: the processor plays the new bytes at the take's own tempo, and a new file holds them.
    EXPECT_EQ (processor.getRenderWav(), edited->wav);
    // The field was moved to 90 before the edit, so this fails if the edit takes its tempo from
    // the field and not from the take.
    EXPECT_EQ (processor.getRenderBpm(), take->arrangement.bpm);
    juce::MemoryBlock onDisk;
    ASSERT_TRUE (access.lastRenderFile().loadFileAsData (onDisk));
    EXPECT_EQ (onDisk, edited->wav);

    // The origin's controls stay as they were; the copy carries the current timing knobs and curves.
    EXPECT_EQ (take->controls.toXmlString(), originControls);
    EXPECT_EQ ((double) edited->controls.getProperty ("timingMin"), access.timingMin().getValue());
    EXPECT_EQ (edited->controls.getChildWithName ("EventCurves").getNumChildren(),
               quimber::createEventCurvesTree (quimber::EventCurves()).getNumChildren());
}

TEST_F (MainWindowCreation, ClearingTheSelectionRestoresCreate)
{
    const auto take = create();
    ASSERT_NE (take, nullptr);
    // One event is enough to switch the window to its selection state, and it also exercises the
    // singular wording of the info text.
    select (*take, 1);
    EXPECT_EQ (access.selectedButton().getButtonText(), "NEW TAKE SELECTED (1)");
    EXPECT_EQ (access.takeInfo(), "1 slice selected");
    // The create button uses light text while a selection exists and dark text once it is cleared,
    // in step with its primary property.
    EXPECT_EQ (access.createButton().findColour (juce::TextButton::textColourOffId), juce::Colour (0xfff4f5f6));

    access.takeView().setSelectedEvents ({});
    EXPECT_FALSE (access.selectedButton().isEnabled());
    EXPECT_EQ (access.selectedButton().getButtonText(), "NEW TAKE SELECTED");
    EXPECT_TRUE ((bool) access.createButton().getProperties().getWithDefault ("primary", false));
    EXPECT_EQ (access.createButton().findColour (juce::TextButton::textColourOffId), juce::Colour (0xff211006));
    EXPECT_EQ (access.takeInfo(), "Click slices to select / drag waveform for audio");
}

TEST_F (MainWindowCreation, NewTakeSelectedRefusesWhatItCannotSplice)
{
    const auto take = create();
    ASSERT_NE (take, nullptr);
    creation::DecodedWav decoded;
    ASSERT_TRUE (creation::decodeDeliveredWav (take->wav, decoded));
    // Only the left channel is copied, giving a WAV of the same length and rate that differs from
    // the take in channel count and content.
    juce::AudioBuffer<float> mono (1, decoded.audio.getNumSamples());
    mono.copyFrom (0, 0, decoded.audio, 0, 0, decoded.audio.getNumSamples());

    struct Case { const char* what; juce::MemoryBlock wav; };
    // Both are well-formed WAVs made from the take's own audio, so the refusal comes from their
    // format: one has the wrong sample size, the other the wrong number of channels.
    const Case cases[] = {
        { "16-bit", quimber::encodeWav (decoded.audio, decoded.sampleRate, 16) },
        { "mono", quimber::encodeWav (mono, decoded.sampleRate, 24) },
    };
    const auto original = take->wav;
    for (const auto& c : cases)
    {
        // Replaces the bytes inside the shared take, so the panel's current take changes with it
        // and the edit meets the unsuitable format.
        take->wav = c.wav;
        select (*take, 1);
        const auto rendered = processor.getRenderWav();
        window.createSelectedTake();
        EXPECT_EQ (access.status(), creation::spliceFailedStatus) << c.what;
        EXPECT_EQ (access.panel().currentTake(), take) << c.what;
        EXPECT_EQ (processor.getRenderWav(), rendered) << c.what;
    }
    // The good bytes go back, so the next refusal can only come from the changed source and not
    // from the format.
    take->wav = original;

    // A take of sources loaded before the present ones is not edited (the engine has a new source
    // the panel has not heard of yet).
    ASSERT_TRUE (access.engine().loadSource (sources.getFile().getChildFile ("b.wav"), 0));
    // The source was loaded straight into the engine, which bypasses the window's own loading. The
    // selection from the last loop pass is still the input here.
    window.createSelectedTake();
    EXPECT_EQ (access.status(), creation::sourcesChangedStatus);
    EXPECT_EQ (access.panel().currentTake(), take);
}

namespace
{
// What a refused CREATE or NEW TAKE SELECTED must leave as it was.
struct WindowOutcome
{
    // Holding the pointer keeps the take alive, so a later take cannot reuse its address and pass
    // for the same one.
    std::shared_ptr<quimber::RenderedTake> current;
    size_t historySize = 0;
    juce::MemoryBlock renderedWav, processorWav;
    juce::File renderFile;
    std::int64_t revision = 0;

    // The values are listed in the order of the fields, which aggregate initialisation relies on.
    // The WAVs are held by value, so later changes in the window do not reach the snapshot.
    static WindowOutcome of (MainWindowCreationTestAccess& access, QuimberAudioProcessor& p)
    {
        return { access.panel().currentTake(), access.panel().history.size(), access.renderedWav(),
                 p.getRenderWav(), access.lastRenderFile(), access.renderRevision() };
    }
};

// Takes a snapshot of its own and compares it field by field. It needs a delivered take in the
// earlier snapshot, since it also requires that take's file to exist and to be registered.
void expectUnchanged (const WindowOutcome& before, MainWindowCreationTestAccess& access, QuimberAudioProcessor& p,
                      const char* what)
{
    const auto after = WindowOutcome::of (access, p);
    EXPECT_EQ (after.current, before.current) << what;
    EXPECT_EQ (after.historySize, before.historySize) << what;
    EXPECT_EQ (after.renderedWav, before.renderedWav) << what;
    EXPECT_EQ (after.processorWav, before.processorWav) << what;
    EXPECT_EQ (after.renderFile, before.renderFile) << what;
    EXPECT_EQ (after.revision, before.revision) << what;
    EXPECT_TRUE (before.renderFile.existsAsFile()) << what;
    EXPECT_TRUE (isRegistered (p, before.renderFile)) << what;

    // No other render file of this window's processor.
    const auto files = p.getTemporaryFiles();
    EXPECT_EQ (std::count_if (files.begin(), files.end(), [] (const juce::File& f) { return f.getFileName().startsWith ("quimber_render_"); }), 1) << what;
}

std::set<std::int64_t> eventIdsWhere (const quimber::RenderedTake& take, const std::function<bool (const quimber::Event&)>& pick)
{
    std::set<std::int64_t> ids;
    for (const auto& e : take.arrangement.events)
        if (pick (e))
            ids.insert (e.id);
    return ids;
}
} // namespace

TEST_F (MainWindowCreation, CreateThatCannotRenderKeepsThePreviousTake)
{
    access.bpm() = 120.0f;
    ASSERT_NE (create(), nullptr);

    struct Case { const char* what; float bpm; };
    // The tempos lie on both sides of the accepted range. NaN has its own row because it compares
    // false with either limit, so a plain too-low or too-high test would let it through.
    const Case cases[] = {
        { "tempo below 40", 20.0f },
        { "tempo above 300", 400.0f },
        { "tempo not a number", std::numeric_limits<float>::quiet_NaN() },
    };
    for (const auto& c : cases)
    {
        // Taken afresh for each case, before the tempo changes, so a failure is reported against
        // the case that caused it.
        const auto before = WindowOutcome::of (access, processor);
        access.bpm() = c.bpm;
        access.clickCreate();
        EXPECT_EQ (access.status(), creation::renderFailedStatus) << c.what;
        expectUnchanged (before, access, processor, c.what);
    }

    // A valid tempo renders again afterwards.
    access.bpm() = 120.0f;
    // A refused create leaves the old take current and create() returns whatever is current, so a
    // different pointer is what proves that a new render took place.
    const auto previous = access.panel().currentTake();
    ASSERT_NE (create(), previous);
}

TEST_F (MainWindowCreation, NewTakeSelectedReportsWhenNothingAudibleCanChange)
{
    // Two points of equal height at the ends make a flat curve, which gives every event the same
    // value whatever its position.
    auto constant = [] (double y) { return std::vector<quimber::CurvePoint> { { 0.0, y }, { 1.0, y } }; };
    // Refers to the window's live curves. Resetting them in the loop assigns to the same object,
    // so the reference stays valid and the case lambdas that capture it change what the next
    // create reads.
    auto& curves = access.eventCurves().curves;
    // An open timing range gives the timing curve something to act on in the third case. With
    // equal ends a changed curve could not move an event.
    access.timingMin().setValue (-20.0);
    access.timingMax().setValue (20.0);

    struct Case
    {
        const char* what;
        std::function<void()> beforeCreate, beforeEdit;
        std::function<bool (const quimber::Event&)> pick;
        const char* status;
    };
    // Each case changes settings in two steps: beforeCreate shapes the take, and beforeEdit
    // changes what the edit will read. The first two end because no alternative exists, the third
    // because the alternative sounds the same.
    const Case cases[] = {
        // Each source's saved range holds a single slice: every event already plays it.
        { "one slice in the saved range",
          [&] { access.applySourceRange (0, 0.0, 0.05); access.applySourceRange (1, 0.0, 0.05); },
          [] {}, [] (const quimber::Event& e) { return e.velocity > 0.0f; }, creation::noAlternateStatus },
        // Muted events keep their slice, and flat curves leave them where they are.
        { "muted events",
          [&] { curves[quimber::Curve::accentType].points = constant (0.0); },
          [] {}, [] (const quimber::Event&) { return true; }, creation::noAlternateStatus },
        // The timing curve moves the muted events, which changes no sample.
        { "muted events moved",
          [&] { curves[quimber::Curve::accentType].points = constant (0.0); },
          [&] { curves[quimber::Curve::timingType].points = constant (0.8); },
          [] (const quimber::Event&) { return true; }, creation::noAudibleChangeStatus },
    };
    for (const auto& c : cases)
    {
        // Ranges and curves are put back first, because each case alters state that the shared
        // window would carry into the next one.
        access.applySourceRange (0, 0.0, 1.0);
        access.applySourceRange (1, 0.0, 1.0);
        access.eventCurves() = {};
        c.beforeCreate();
        const auto take = create();
        ASSERT_NE (take, nullptr) << c.what;

        const auto ids = eventIdsWhere (*take, c.pick);
        ASSERT_FALSE (ids.empty()) << c.what;
        access.takeView().setArrangement (take->arrangement);
        access.takeView().setSelectedEvents (ids);
        ASSERT_TRUE (access.selectedButton().isEnabled()) << c.what;
        // Runs after the take is made, so the take holds the old curves and the edit sees the new
        // ones.
        c.beforeEdit();

        // The snapshot compares takes by pointer, which would miss a change made inside the same
        // object, so the event count and controls are recorded separately.
        const auto arrangementBefore = take->arrangement.events.size();
        const auto controlsBefore = take->controls.toXmlString();
        const auto before = WindowOutcome::of (access, processor);
        window.createSelectedTake();
        EXPECT_EQ (access.status(), c.status) << c.what;
        expectUnchanged (before, access, processor, c.what);
        EXPECT_EQ (take->arrangement.events.size(), arrangementBefore) << c.what;
        EXPECT_EQ (take->controls.toXmlString(), controlsBefore) << c.what;
    }
}

// A conversion that runs out of memory leaves the source at its file's rate: its view follows
// on every path that converts before rendering.
TEST_F (MainWindowCreation, ASourceBackAtItsFileRateAfterAFailedConversionIsShownSo)
{
    if (! quimber::test::ScopedAllocationFailure::available())
        GTEST_SKIP() << "a sanitizer runtime owns the allocation functions";

    // Source B long enough that its converted copy is the largest allocation of either path.
    const auto fileB = sources.getFile().getChildFile ("b48.wav");
    ASSERT_TRUE (quimber::writeWavFile (fileB, burstSource (48000 * 20, 12000, 0.13f, 3u), 48000.0, 16));
    // The limit is 4194304 bytes. Source B at 44.1 kHz has 882000 frames, and as stereo float that
    // is 7056000 bytes, well over it. Source A needs 176400 x 8 = 1411200 bytes and stays under.
    constexpr std::size_t failingFrom = 4 << 20;

    struct Case { const char* what; std::function<void()> run; };
    const Case cases[] = {
        { "CREATE", [this] { access.clickCreate(); } },
        { "NEW TAKE SELECTED", [this] { window.createSelectedTake(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Loading again on each pass brings B back to a fresh 48 kHz file, so the second path does
        // not start from the failed state left by the first.
        ASSERT_TRUE (window.loadSourceFile (fileB, 1));
        const auto take = create(); // B converted to A's 44.1 kHz
        ASSERT_NE (take, nullptr);
        select (*take, 1);
        // A clone is changed, so the take made above keeps its real rate.
        auto lower = quimber::cloneTake (take);
        // Restoring a take with this rate leaves B at neither its file's rate nor A's. The path
        // under test must then convert it again; at 44.1 kHz there would be nothing to convert and
        // nothing to fail.
        lower->rateB = 22050.0;
        window.restoreTake (lower);
        ASSERT_EQ (access.engine().getSources().getSampleRate (1), 22050.0);
        ASSERT_EQ (access.sourceRate (1), 22050.0);

        {
            // Confined to this block, so that the checks afterwards can allocate normally.
            quimber::test::ScopedAllocationFailure outOfMemory (failingFrom);
            c.run();
            // Without a refused allocation the checks below would describe a conversion that never
            // failed.
            ASSERT_GT (outOfMemory.refusals(), 0) << "the conversion to 44.1 kHz did not run";
        }

        const auto& slots = access.engine().getSources();
        ASSERT_FALSE (slots.isConverted (1));
        ASSERT_EQ (slots.getSampleRate (1), 48000.0);
        EXPECT_EQ (access.sourceRate (1), 48000.0);

        auto& view = access.sourceView (1);
        // The view must show all 960000 frames of the file, not the 441000 that it had at 22050
        // Hz.
        EXPECT_EQ (view.getTotalSamples(), 48000 * 20);
        EXPECT_DOUBLE_EQ (view.getDurationSeconds(), 20.0);
        std::vector<std::int64_t> starts;
        for (const auto& slice : access.engine().getSlices (1))
            starts.push_back (slice.start);
        // The engine's slices are put in ascending order of start for the comparison, and the
        // check that follows rules out a match between two empty lists.
        std::sort (starts.begin(), starts.end());
        ASSERT_FALSE (starts.empty());
        EXPECT_EQ (view.getSliceMarkers(), starts);
    }
}
