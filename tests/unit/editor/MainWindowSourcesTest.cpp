/*
 * Drives a whole window through its work with sources: drops, file choosers, slice and range
 * edits, audition, normalizing, tempo entry and detection sensitivity. The audio is synthesised,
 * written to a scratch folder and loaded through the window's own entry points. A friend struct
 * then reads the window's private state, which is compared with the engine and, where one is
 * attached, the processor. An attached processor is declared before its window, so that it
 * outlives it. Several tables run on one window, so there a row starts from what the row before it
 * left.
 */
#include "editor/main/FullMainComponent.h"
#include "editor/main/TransportTexts.h"
#include "processor/QuimberAudioProcessor.h"
#include "tests/unit/common/CommandLineTools.h"
#include "tests/unit/common/CommaDecimalLocale.h"
#include "tests/unit/common/DesktopTestSupport.h"
#include "tests/unit/common/FakeFileChoosers.h"
#include "tests/unit/common/MessagePump.h"
#include "tests/unit/common/TestAudio.h"
#include "tests/unit/common/ScratchFolder.h"
#include "views/ModernAlert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

// Reaches the window's private state for the checks below.
struct SourcesTestAccess
{
    // A plain reference: the window must outlive this struct, which owns nothing and can be made
    // anew for each window.
    FullMainComponent& w;

    RemixAudioProcessor& engine() { return *w.engine; }
    WaveformDisplay& view (int i) { return *w.waveformViews[(size_t) i]; }
    SourceSelection& selection (int i) { return w.sourceSelections[(size_t) i]; }
    bool normalized (int i) const { return w.normalized[(size_t) i]; }
    juce::File sourceFile (int i) const { return w.sourceFiles[(size_t) i]; }
    double sourceRate (int i) const { return w.sourceSampleRates[(size_t) i]; }
    juce::Label& info (int i) { return w.sourceInfoLabels[(size_t) i]; }
    juce::TextButton& loadButton (int i) { return w.loadButtons[(size_t) i]; }
    juce::TextButton& normalizeButton (int i) { return w.normalizeButtons[(size_t) i]; }
    juce::TextEditor& tempoEditor() { return w.tempoEditor; }
    juce::TextButton& tempoButton() { return w.tempoButton; }
    juce::ToggleButton& hostSyncToggle() { return w.hostSyncToggle; }
    juce::TextButton& playButton() { return w.playButton; }
    juce::TextButton& createButton() { return w.createButton; }
    juce::TextButton& exportButton() { return w.exportButton; }
    // Gives null once the dialog has been deleted, which the tests use to see that it is closed.
    juce::AlertWindow* bpmDialog() { return w.bpmDialog.getComponent(); }
    juce::String status() const { return w.statusLabel.getText(); }
    quimber::WorkflowPanel& panel() { return w.workflowPanel; }
    juce::Component& midiMap() { return w.midiMapOverlay; }
    juce::Component& help() { return w.helpOverlay; }

    float bpm() const { return w.bpm; }
    int focusedSource() const { return w.focusedSource; }
    double autoRegenerateAtMs() const { return w.autoRegenerateAtMs; }
    const juce::String& stateSignature() const { return w.stateSignature; }

    // Stands in for the layout, so that drop positions can be tested without giving the window a
    // size.
    void setPanels (juce::Rectangle<int> a, juce::Rectangle<int> b, juce::Rectangle<int> take)
    {
        w.panelAreas[0] = a;
        w.panelAreas[1] = b;
        w.panelAreas[2] = take;
    }
    void setSensitivity (float fraction) { w.sensitivityValue = fraction; }
    void setLoadingFullState (bool on) { w.loadingFullState = on; }
    void setStateSignature (const juce::String& s) { w.stateSignature = s; }
    // Also clears the due time, so that a value above 0 read later comes from the step under test.
    void setAutoRegenerate (bool on, bool hasTake)
    {
        w.autoRegenerateOnChange = on;
        w.hasRenderedTake = hasTake;
        w.autoRegenerateAtMs = 0.0;
    }
    // Sets the five inputs of the PLAY and EXPORT look directly; the caller has to run
    // refreshTransportControls for the buttons to follow. The WAV is four bytes, enough to be not
    // empty, and is not meant to be played.
    void setTransport (bool playing, bool hostSync, bool hostPlaying, bool hasTake, bool hasWav)
    {
        w.transportPlaying = playing;
        w.hostSyncEnabled = hostSync;
        w.lastHostIsPlaying = hostPlaying;
        w.hasRenderedTake = hasTake;
        w.renderedWav.reset();
        if (hasWav)
            w.renderedWav.append ("RIFF", 4);
    }

    void changeRange (int i, double start, double end) { w.applySourceRange (i, start, end); }
    void commitTempo() { w.commitTempoText(); }
    // Calls what a turn of the sensitivity knob leads to, which detects again at once.
    // setSensitivity above merely stores the value, for the next load to pick up.
    void setSensitivityKnob (float fraction) { w.redetectSourcesAtSensitivity (fraction); }
};

namespace
{
using quimber::test::runTool;

// The frame counts in the tests are written for this rate: 96000 frames are two seconds, 4800 a
// tenth of a second.
constexpr double testRate = 48000.0;

// Decaying noise bursts every 250 ms from 100 ms on, at the given peak: clear onsets.
juce::AudioBuffer<float> bursts (int channels, int frames, float peak, std::uint32_t seed = 12345)
{
    // The signal is built in mono first, because its loudest sample must be known before it can be
    // scaled to the wanted peak.
    std::vector<float> mono ((size_t) frames, 0.0f);
    // 2400 samples. The decay below has a time constant of 480 samples, so a burst has fallen to
    // about e^-5, under one percent, where it is cut off.
    const auto burstLength = (int) (0.05 * testRate);
    float loudest = 0.0f;
    // For 96000 frames the bursts start at 0.1, 0.35 and so on up to 1.85 seconds, eight in all.
    for (double t = 0.1; t * testRate < frames; t += 0.25)
    {
        const auto first = (int) (t * testRate);
        for (int i = 0; i < burstLength && first + i < frames; ++i)
        {
            // A generator of its own instead of the library's: 32-bit unsigned arithmetic wraps
            // the same way everywhere, so a seed gives the same audio on every machine.
            seed = seed * 1664525u + 1013904223u;
            // The shift leaves 24 bits, 0 to 16777215. Divided by 8388608 and lowered by one, that
            // is -1 up to just below 1.
            const float white = (float) (seed >> 8) / 8388608.0f - 1.0f;
            auto& x = mono[(size_t) (first + i)];
            x = white * std::exp (-(float) i / (float) (0.01 * testRate));
            loudest = std::max (loudest, std::abs (x));
        }
    }
    // The check avoids a division by zero when the audio is too short to hold a burst. A peak of 0
    // gives a scale of 0 and so true silence.
    const float scale = loudest > 0.0f ? peak / loudest : 0.0f;
    return quimber::test::makeAudio (channels, frames, [&] (int, int i) { return mono[(size_t) i] * scale; });
}

// Writes audio with one of the framework's writers; false when it refuses.
bool writeWith (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& audio, int bits)
{
    // An output stream on an existing file appends to it, so the old content has to go first.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), testRate, (unsigned int) audio.getNumChannels(),
                                                                             bits, {}, 0));
    if (writer == nullptr)
        return false;
    // createWriterFor takes the stream over only when it succeeds. Releasing it before the null
    // check would leak it after a refusal; not releasing it here would delete it twice.
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// The window shows its alerts as child components and not as desktop windows, so looking through
// its direct children finds them, also without a display.
std::vector<ModernAlertWindow*> alertsOver (juce::Component& parent)
{
    std::vector<ModernAlertWindow*> alerts;
    for (auto* child : parent.getChildren())
        if (auto* alert = dynamic_cast<ModernAlertWindow*> (child))
            alerts.push_back (alert);
    return alerts;
}

void dismissAlerts (juce::Component& parent)
{
    // Works on a collected list, because deleting an alert removes it from the parent's children,
    // which must not happen while those are being walked.
    for (auto* alert : alertsOver (parent))
        delete alert;
}

std::vector<std::int64_t> startsOf (const std::vector<Slice>& slices)
{
    // Keeps the start positions alone, in list order, so that lists can be compared with each
    // other and with the view's markers. Other slice fields, such as rangeBoundary, are not part
    // of such a comparison.
    std::vector<std::int64_t> starts;
    for (const auto& s : slices)
        starts.push_back (s.start);
    return starts;
}

class MainWindowSources : public ::testing::Test
{
protected:
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    juce::File writeWav (const juce::String& name, const juce::AudioBuffer<float>& audio, int bits = 24) const
    {
        const auto f = file (name);
        const auto bytes = quimber::test::makeWav (audio, testRate, bits);
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
        // After a failure the file is returned all the same and the test goes on.
        EXPECT_TRUE (f.replaceWithData (bytes.getData(), bytes.getSize()));
        return f;
    }

    // Two seconds of stereo. The seed changes the noise but not the places of the bursts; equal
    // arguments give equal audio.
    juce::File burstFile (const juce::String& name, float peak = 0.8f, std::uint32_t seed = 12345) const
    {
        return writeWav (name, bursts (2, 96000, peak, seed));
    }

    // Panels as the layout would give them: A left, B right, the take below.
    static constexpr juce::Point<int> onA { 100, 100 }, onB { 700, 100 }, onTake { 400, 400 }, elsewhere { 1000, 800 };
    // A covers x 10 to 530 and B 550 to 1070, both y 10 to 260; the take lies at y 300 to 550. So
    // onA, onB and onTake each fall in their own panel, and elsewhere, at y 800, is below them
    // all.
    void layPanels (SourcesTestAccess& access)
    {
        access.setPanels ({ 10, 10, 520, 250 }, { 550, 10, 520, 250 }, { 10, 300, 1060, 250 });
    }

    // folder is taken from scratch, so scratch has to be declared first.
    quimber::test::ScratchFolder scratch;
    juce::File folder = scratch.get();
};
} // namespace

//==============================================================================
TEST_F (MainWindowSources, EveryReadableFormatLoadsThroughADrop)
{
    const auto audio = bursts (2, 96000, 0.7f);
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    ASSERT_TRUE (writeWith (wav, file ("loop.wav"), audio, 24));
    ASSERT_TRUE (writeWith (aiff, file ("loop.aiff"), audio, 24));
    ASSERT_TRUE (writeWith (flac, file ("loop.flac"), audio, 24));
    ASSERT_TRUE (writeWith (ogg, file ("loop.ogg"), audio, 16));
    // The MP3 is encoded by the external lame tool from the WAV written above, so that WAV has to
    // exist by now.
    ASSERT_TRUE (runTool ("lame", { "--quiet", "-b", "192", file ("loop.wav").getFullPathName(), file ("loop.mp3").getFullPathName() }));

    struct Case { const char* name; const char* formatName; };
    const Case cases[] = { { "loop.wav", "WAV file" }, { "loop.aiff", "AIFF file" }, { "loop.flac", "FLAC file" },
                           { "loop.ogg", "Ogg-Vorbis file" }, { "loop.mp3", "MP3 file" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new window for each format, so that both sources start empty and the checks on source
        // 0 mean something in every row.
        FullMainComponent window;
        SourcesTestAccess access { window };
        layPanels (access);
        const auto f = file (c.name);

        ASSERT_TRUE (window.isInterestedInFileDrag ({ f.getFullPathName() }));
        window.filesDropped ({ f.getFullPathName() }, onB.x, onB.y);

        auto& engine = access.engine();
        ASSERT_NE (engine.getSourceReader (1), nullptr);
        // The format's name tells which decoder opened the file, so a file read by the wrong one
        // would not pass.
        EXPECT_EQ (engine.getSourceReader (1)->getFormatName(), c.formatName);
        EXPECT_EQ (engine.getSourceReader (0), nullptr);
        EXPECT_EQ (access.sourceFile (1), f);
        EXPECT_EQ (access.sourceRate (1), testRate);

        // The view shows the engine's audio and slices; the label names the file.
        const auto* buffer = engine.getSources().getBuffer (1);
        ASSERT_NE (buffer, nullptr);
        EXPECT_GE (buffer->getNumSamples(), 96000); // lossy coders pad a little
        // Up to 4800 extra frames, a tenth of a second, are accepted for the padding.
        EXPECT_LE (buffer->getNumSamples(), 96000 + 4800);
        EXPECT_EQ (access.view (1).getTotalSamples(), buffer->getNumSamples());
        EXPECT_FALSE (engine.getSlices (1).empty());
        EXPECT_EQ (access.view (1).getSliceMarkers(), startsOf (engine.getSlices (1)));
        EXPECT_TRUE (access.info (1).getText().startsWith ("loop ("));
        EXPECT_TRUE (access.createButton().isEnabled());
        EXPECT_TRUE (access.normalizeButton (1).isEnabled());
        EXPECT_FALSE (access.normalizeButton (0).isEnabled());
        EXPECT_TRUE (alertsOver (window).empty());
    }
}

TEST_F (MainWindowSources, ADamagedOrUnreadableFileAlertsAndChangesNothing)
{
    FullMainComponent window;
    SourcesTestAccess access { window };
    layPanels (access);
    const auto good = burstFile ("good.wav");
    ASSERT_TRUE (window.loadSourceFile (good, 0));
    // The source gets a range and a gain other than the defaults, so that a failed load that reset
    // them would be noticed.
    access.changeRange (0, 0.25, 0.75);
    // triggerClick posts the click as a message, so the loop has to run before its effect can be
    // seen.
    access.normalizeButton (0).triggerClick();
    quimber::test::pumpMessages (10);

    auto& engine = access.engine();
    // The pointer itself is kept: the same buffer after a failed load means that the source was
    // not replaced, not even by equal audio.
    const auto* buffer = engine.getSources().getBuffer (0);
    const auto slices = startsOf (engine.getSlices (0));
    const auto generation = engine.getSourceGeneration();
    const auto label = access.info (0).getText();
    const auto gain = access.selection (0).gain;
    ASSERT_TRUE (access.normalized (0));

    // A header that claims audio of which the file holds not one whole frame, a file that holds
    // 21 minutes (of silence, sparse: it takes no room on disk), text dressed as audio, and a
    // folder with an audio name.
    auto header = quimber::test::makeWav (bursts (2, 4800, 0.5f), testRate, 16);
    // 4800 frames of 16-bit stereo are 19200 bytes. Taking those away and keeping three leaves the
    // header and less than one frame of four bytes.
    file ("truncated.wav").replaceWithData (header.getData(), header.getSize() - 4800 * 4 + 3);
    {
        // 21 x 60 x 48000 x 2 = 120,960,000 bytes, which still fits the 32-bit size field of a WAV
        // header.
        const std::uint32_t dataBytes = 21u * 60u * 48000u * 2u; // 21 minutes of 16-bit mono
        const auto longHeader = quimber::test::wavHeader (1, 1, 48000, 16, dataBytes);
        file ("long.wav").replaceWithData (longHeader.getData(), longHeader.getSize());
        std::error_code error;
        // The file grows to the header plus the bytes it claims. Its length then agrees with the
        // header, and the 20-minute limit is the one reason left to refuse it.
        std::filesystem::resize_file (file ("long.wav").getFullPathName().toStdString(), longHeader.getSize() + dataBytes, error);
        ASSERT_FALSE (error) << error.message();
    }
    file ("words.flac").replaceWithText ("not audio at all");
    file ("folder.wav").createDirectory();
    // An MP3 with four kilobytes of noise over its middle: the audio after it cannot be decoded.
    ASSERT_TRUE (runTool ("lame", { "--quiet", "-b", "128", good.getFullPathName(), file ("broken.mp3").getFullPathName() }));
    {
        juce::MemoryBlock mp3;
        ASSERT_TRUE (file ("broken.mp3").loadFileAsData (mp3));
        // Two seconds at 128 kbit/s are about 32,000 bytes, so 4096 bytes written from the middle
        // on stay well inside the file, with good frames before and after them.
        auto* bytes = static_cast<std::uint8_t*> (mp3.getData()) + mp3.getSize() / 2;
        for (std::uint32_t i = 0, x = 99; i < 4096; ++i, x = x * 1664525u + 1013904223u)
            bytes[i] = (std::uint8_t) (x >> 24);
        ASSERT_TRUE (file ("broken.mp3").replaceWithData (mp3.getData(), mp3.getSize()));
    }

    // Each alert names the loader's reason.
    struct Case { const char* name; const char* reason; };
    const Case cases[] = { { "truncated.wav", "The file is smaller than its headers claim." },
                           { "long.wav", "The audio is longer than the 20-minute source limit." },
                           { "words.flac", "The file is not in an audio format that can be decoded." },
                           { "folder.wav", "Not an existing regular file." },
                           { "broken.mp3", "The stream is damaged partway: the audio after the damage cannot be decoded." } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        window.filesDropped ({ file (c.name).getFullPathName() }, onA.x, onA.y);

        const auto alerts = alertsOver (window);
        // Fatal, since alerts[0] is read next.
        ASSERT_EQ (alerts.size(), 1u);
        EXPECT_EQ (alerts[0]->getAlertTitle(), "Import failed");
        EXPECT_EQ (alerts[0]->getAlertMessage(), juce::String ("Could not load ") + c.name + ". " + c.reason);
        // Failures are expected with kind 2 in these tests, notices with kind 0.
        EXPECT_EQ (alerts[0]->getKind(), 2);
        dismissAlerts (window);

        EXPECT_EQ (engine.getSources().getBuffer (0), buffer);
        EXPECT_EQ (engine.getSourceGeneration(), generation);
        EXPECT_EQ (startsOf (engine.getSlices (0)), slices);
        EXPECT_EQ (access.sourceFile (0), good);
        EXPECT_EQ (access.info (0).getText(), label);
        EXPECT_EQ (access.selection (0).rangeStart, 0.25);
        EXPECT_EQ (access.selection (0).gain, gain);
        EXPECT_TRUE (access.normalized (0));
        EXPECT_EQ (access.view (0).getSliceMarkers(), slices);
    }

    // While a stored state is applied a missing file is no news to the user.
    access.setLoadingFullState (true);
    // The load still reports failure through its return value; the flag silences the alert.
    EXPECT_FALSE (window.loadSourceFile (file ("missing.wav"), 0));
    EXPECT_TRUE (alertsOver (window).empty());
    access.setLoadingFullState (false);

    // Valid source indices are 0 and 1, and others are refused before anything is touched.
    EXPECT_FALSE (window.loadSourceFile (good, 2));
    EXPECT_FALSE (window.loadSourceFile (good, -1));
}

// A file cut short loads what it holds, and the user hears of it: a notice on a load, the status
// line on a load and on a restore (which shows no alerts).
TEST_F (MainWindowSources, AFileCutShortLoadsWithANoticeAndTheStatusLineSaysSo)
{
    FullMainComponent window;
    SourcesTestAccess access { window };
    layPanels (access);

    // One second of 16-bit stereo with its second half gone; two seconds of MP3 with half its frames gone.
    const auto wav = quimber::test::makeWav (bursts (2, 48000, 0.5f), testRate, 16);
    // 24000 frames of four bytes are cut off and one byte is put back. What remains is 24000 whole
    // frames and a stray byte, which must not count: 0.50 of 1.00 s.
    ASSERT_TRUE (file ("cut.wav").replaceWithData (wav.getData(), wav.getSize() - 24000 * 4 + 1));
    const auto wholeWav = writeWav ("whole.wav", bursts (2, 96000, 0.5f), 16);
    ASSERT_TRUE (runTool ("lame", { "--quiet", "-b", "128", wholeWav.getFullPathName(), file ("whole.mp3").getFullPathName() }));
    juce::MemoryBlock mp3;
    ASSERT_TRUE (file ("whole.mp3").loadFileAsData (mp3));
    ASSERT_TRUE (file ("cut.mp3").replaceWithData (mp3.getData(), mp3.getSize() / 2));

    const juce::String wavNote = "cut.wav is cut short: 0.50 of 1.00 s loaded";
    window.filesDropped ({ file ("cut.wav").getFullPathName() }, onA.x, onA.y);
    ASSERT_NE (access.engine().getSourceReader (0), nullptr);
    EXPECT_EQ (access.engine().getSources().getBuffer (0)->getNumSamples(), 24000);
    EXPECT_EQ (access.view (0).getTotalSamples(), 24000);
    EXPECT_EQ (access.status(), wavNote);
    auto alerts = alertsOver (window);
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0]->getAlertTitle(), "File cut short");
    EXPECT_EQ (alerts[0]->getAlertMessage(), wavNote);
    EXPECT_EQ (alerts[0]->getKind(), 0) << "a notice: the source loaded";
    dismissAlerts (window);

    // While a stored state is applied only the status line says it, for every source cut short.
    access.setLoadingFullState (true);
    // The first note is still standing, so this one is added after it with " / " between them.
    ASSERT_TRUE (window.loadSourceFile (file ("cut.mp3"), 1));
    access.setLoadingFullState (false);
    EXPECT_TRUE (alertsOver (window).empty());
    const auto notes = access.status();
    // Half of the MP3's bytes need not end on a frame, so the loaded length is left open and just
    // the text around it is checked.
    EXPECT_TRUE (notes.startsWith (wavNote + " / cut.mp3 is cut short: ")) << notes;
    EXPECT_TRUE (notes.endsWith (" of 2.00 s loaded")) << notes;

    // A session restored with the files as they were saved.
    juce::MemoryBlock document;
    // The document names the files, which are still cut short on disk. The restored window
    // therefore finds the same shortfall and must build the same two notes.
    window.saveFullState (document);
    FullMainComponent restored;
    SourcesTestAccess restoredAccess { restored };
    restored.loadFullState (document.getData(), (int) document.getSize());
    EXPECT_NE (restoredAccess.engine().getSourceReader (1), nullptr);
    EXPECT_TRUE (alertsOver (restored).empty());
    EXPECT_EQ (restoredAccess.status(), notes);

    // What the restore itself says does not hide the note of a file it loaded cut short.
    ASSERT_TRUE (file ("cut.mp3").moveFileTo (file ("away.mp3")));
    FullMainComponent withoutB;
    SourcesTestAccess withoutBAccess { withoutB };
    withoutB.loadFullState (document.getData(), (int) document.getSize());
    // The restore's own message comes first and the note about A follows; B has none, as it was
    // not loaded.
    EXPECT_EQ (withoutBAccess.status(), "Source B missing: " + file ("cut.mp3").getFullPathName() + " / " + wavNote);

    // A whole file says nothing.
    window.updateStatusLine();
    const auto statusBefore = access.status();
    ASSERT_TRUE (window.loadSourceFile (wholeWav, 0));
    EXPECT_TRUE (alertsOver (window).empty());
    EXPECT_EQ (access.status(), statusBefore);
}

TEST_F (MainWindowSources, DropsGoByPanelAndTakeTheFirstFileAFormatAccepts)
{
    FullMainComponent window;
    SourcesTestAccess access { window };
    layPanels (access);
    auto& engine = access.engine();
    const auto first = burstFile ("first.wav"), second = burstFile ("second.aiff"), third = burstFile ("third.wav");
    file ("notes.txt").replaceWithText ("x");
    // A WAV under another extension is not offered: the formats decide by name.
    second.copyFileTo (file ("second.aiff"));
    juce::AiffAudioFormat aiff;
    ASSERT_TRUE (writeWith (aiff, second, bursts (1, 48000, 0.5f), 16));

    // LOUD.WAV was not written, so the answer goes by the name, in either case, and not by the
    // content. One usable path in the list is enough; a relative path is not usable.
    struct Interest { juce::StringArray paths; bool interested; };
    const Interest interests[] = {
        { { file ("notes.txt").getFullPathName() }, false },
        { { file ("notes.txt").getFullPathName(), first.getFullPathName() }, true },
        { { file ("LOUD.WAV").getFullPathName() }, true },
        { { "relative.wav" }, false },
        { {}, false },
    };
    for (const auto& c : interests)
        EXPECT_EQ (window.isInterestedInFileDrag (c.paths), c.interested) << c.paths.joinIntoString (",");

    // Only unsupported files: nothing.
    window.filesDropped ({ file ("notes.txt").getFullPathName() }, elsewhere.x, elsewhere.y);
    EXPECT_EQ (engine.getSourceReader (0), nullptr);

    // Several files elsewhere: the first accepted one fills A.
    window.filesDropped ({ file ("notes.txt").getFullPathName(), second.getFullPathName(), first.getFullPathName() },
                         elsewhere.x, elsewhere.y);
    // The text file is passed over and the AIFF, the first usable one, fills A. The WAV after it
    // is left out: one drop loads one file, so B stays empty.
    EXPECT_EQ (access.sourceFile (0), second);
    EXPECT_EQ (engine.getSourceReader (1), nullptr);

    // The take panel takes nothing; elsewhere fills B next, and then nothing.
    window.filesDropped ({ first.getFullPathName() }, onTake.x, onTake.y);
    EXPECT_EQ (engine.getSourceReader (1), nullptr);
    window.filesDropped ({ first.getFullPathName() }, elsewhere.x, elsewhere.y);
    EXPECT_EQ (access.sourceFile (1), first);
    // Both sources are full now. An unchanged generation shows that a drop outside the panels
    // replaces neither of them.
    const auto generation = engine.getSourceGeneration();
    window.filesDropped ({ third.getFullPathName() }, elsewhere.x, elsewhere.y);
    EXPECT_EQ (engine.getSourceGeneration(), generation);

    // On a panel the drop replaces that source.
    window.filesDropped ({ third.getFullPathName() }, onA.x, onA.y);
    EXPECT_EQ (access.sourceFile (0), third);
    EXPECT_EQ (access.sourceFile (1), first);
}

// Both sources get a range and a gain, then A is loaded again: A must return to its defaults while
// B keeps everything, in the window as in the engine.
TEST_F (MainWindowSources, LoadingResetsOnlyThatSourceAndFollowsTheSensitivity)
{
    QuimberAudioProcessor processor;
    processor.prepareToPlay (testRate, 256);
    FullMainComponent window;
    window.attachProcessor (&processor);
    SourcesTestAccess access { window };
    auto& engine = access.engine();

    ASSERT_TRUE (window.loadSourceFile (burstFile ("a.wav", 0.5f), 0));
    ASSERT_TRUE (window.loadSourceFile (burstFile ("b.wav", 0.5f, 99), 1));
    for (int i : { 0, 1 })
    {
        access.changeRange (i, 0.2, 0.7);
        window.normalizeSource (i);
        ASSERT_TRUE (access.normalized (i));
    }
    // An audition of A is running when A is replaced, so the load has something to stop.
    window.auditionSourceSelection (0);
    ASSERT_EQ (processor.getAuditionSource(), 0);

    // At 0.5 the engine's own detection stands.
    ASSERT_TRUE (window.loadSourceFile (burstFile ("c.wav", 0.5f, 7), 0));
    EXPECT_EQ (processor.getAuditionSource(), -1) << "a load stops the audition";
    EXPECT_EQ (engine.getSettings().sensitivity[0], 0.5f);
    EXPECT_EQ (access.selection (0).rangeStart, 0.0);
    EXPECT_EQ (access.selection (0).rangeEnd, 1.0);
    EXPECT_EQ (access.selection (0).gain, 1.0f);
    EXPECT_FALSE (access.normalized (0));
    EXPECT_EQ (access.normalizeButton (0).getButtonText(), "Normalize");
    EXPECT_EQ (access.view (0).getRange(), std::make_pair (0.0, 1.0));

    // The other source keeps its selection, gain and state.
    EXPECT_EQ (access.selection (1).rangeStart, 0.2);
    EXPECT_EQ (access.selection (1).rangeEnd, 0.7);
    // Normalizing brings the peak to 0.92, so a source that peaks at 0.5 has a gain of 1.84.
    EXPECT_FLOAT_EQ (access.selection (1).gain, 0.92f / 0.5f);
    EXPECT_TRUE (access.normalized (1));
    EXPECT_EQ (access.normalizeButton (1).getButtonText(), "Normalized");
    EXPECT_EQ (engine.getRange (1).rangeStart, 0.2);

    // At 0.6 a fresh load is detected again at that sensitivity, exactly as the engine would.
    access.setSensitivity (0.6f);
    const auto f = burstFile ("d.wav", 0.5f, 3);
    ASSERT_TRUE (window.loadSourceFile (f, 0));
    EXPECT_EQ (engine.getSettings().sensitivity[0], 0.6f);
    // detectSlicesForSource is asked for the same source at the same sensitivity, so the list in
    // use must equal what a detection at 0.6 gives, and not the one made at 0.5.
    EXPECT_EQ (startsOf (engine.getSlices (0)), startsOf (engine.detectSlicesForSource (0, 0.6f)));
    EXPECT_EQ (access.view (0).getSliceMarkers(), startsOf (engine.getSlices (0)));

    // While a stored state is applied the restored controls bring the sensitivity afterwards.
    access.setLoadingFullState (true);
    ASSERT_TRUE (window.loadSourceFile (f, 1));
    // The knob still stands at 0.6, yet the engine stays at its 0.5: while a state is applied, the
    // load does not pass the knob's value on.
    EXPECT_EQ (engine.getSettings().sensitivity[1], 0.5f);
}

TEST_F (MainWindowSources, SliceEditsReachTheEngineAndScheduleRegeneration)
{
    FullMainComponent window;
    SourcesTestAccess access { window };
    auto& engine = access.engine();
    ASSERT_TRUE (window.loadSourceFile (burstFile ("a.wav"), 0));
    const auto before = startsOf (engine.getSlices (0));
    // With three or more slices at the start, and one added, the last one removed below cannot be
    // the one that was moved.
    ASSERT_GE (before.size(), 3u);

    struct Step { const char* what; std::function<void()> edit; bool changes; };
    // The steps run in this order on one slice list. The index to remove is worked out when the
    // step runs, since the earlier steps change the list, while before keeps the original
    // positions.
    const Step steps[] = {
        { "add", [&] { window.sliceAdded (5000, 0); }, true },
        { "move", [&] { window.sliceMoved (before[1], before[1] + 300, 0); }, true },
        { "remove", [&] { window.sliceRemoved ((int) engine.getSlices (0).size() - 1, 0); }, true },
        { "move a marker the engine does not know", [&] { window.sliceMoved (7, 70, 0); }, true },
        { "add to the empty source", [&] { window.sliceAdded (5000, 1); }, false },
        { "add to source 2", [&] { window.sliceAdded (5000, 2); }, false },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        access.setAutoRegenerate (true, true);
        // A signature that is not empty stands for a stored state. An edit has to clear it,
        // whereas a call for an empty or unknown source must leave it and schedule nothing.
        access.setStateSignature ("stored");
        const auto listBefore = startsOf (engine.getSlices (0));
        step.edit();
        EXPECT_EQ (access.view (0).getSliceMarkers(), startsOf (engine.getSlices (0)));
        EXPECT_EQ (access.stateSignature().isEmpty(), step.changes);
        EXPECT_EQ (access.autoRegenerateAtMs() > 0.0, step.changes);
    }

    const auto after = startsOf (engine.getSlices (0));
    // Both edits must have survived the later steps: the added slice at 5000 and the moved one at
    // 300 samples past its old place.
    EXPECT_NE (std::find (after.begin(), after.end(), 5000), after.end());
    EXPECT_NE (std::find (after.begin(), after.end(), before[1] + 300), after.end());
    EXPECT_EQ (after.size(), before.size()); // one added, one removed

    // Without Auto Remix or a take nothing is scheduled.
    access.setAutoRegenerate (false, true);
    window.sliceAdded (9000, 0);
    EXPECT_EQ (access.autoRegenerateAtMs(), 0.0);
}

// Follows a range edit from the handles to the engine, where it brings a new detection, and covers
// the two cases in which nothing may happen: the same range again, and a range that is not valid.
TEST_F (MainWindowSources, RangeEditsDetectAgainUnlessNothingMoved)
{
    QuimberAudioProcessor processor;
    processor.prepareToPlay (testRate, 256);
    FullMainComponent window;
    window.attachProcessor (&processor);
    SourcesTestAccess access { window };
    auto& engine = access.engine();
    ASSERT_TRUE (window.loadSourceFile (burstFile ("a.wav"), 0));
    const auto n = engine.getSources().getBuffer (0)->getNumSamples();

    window.auditionSourceSelection (0);
    access.setAutoRegenerate (true, true);
    access.changeRange (0, 0.3, 0.6);
    EXPECT_EQ (processor.getAuditionSource(), -1) << "a range edit stops the audition";
    EXPECT_EQ (engine.getRange (0).rangeStart, 0.3);
    EXPECT_EQ (engine.getRange (0).rangeEnd, 0.6);
    EXPECT_EQ (access.selection (0).rangeStart, 0.3);
    EXPECT_GT (access.autoRegenerateAtMs(), 0.0);
    // The range start as a sample position: 0.3 of 96000 frames is 28800. A slice must begin
    // exactly there and be marked as made by the range and not by an onset.
    const auto boundary = std::llround (0.3 * (double) n);
    const auto& slices = engine.getSlices (0);
    EXPECT_TRUE (std::any_of (slices.begin(), slices.end(), [&] (const Slice& s) { return s.start == boundary && s.rangeBoundary; }));
    EXPECT_EQ (access.view (0).getSliceMarkers(), startsOf (slices));

    // Handles back on exactly the stored values: no detection (the list stays as it is now).
    engine.restoreSlicesFromTake ({});
    access.setAutoRegenerate (true, true);
    access.changeRange (0, 0.3, 0.6);
    EXPECT_TRUE (engine.getSlices (0).empty());
    EXPECT_EQ (access.autoRegenerateAtMs(), 0.0);

    // A range the engine would refuse is not kept either.
    for (auto range : { std::make_pair (0.6, 0.3), std::make_pair (-0.1, 0.5), std::make_pair (0.5, std::nan ("")) })
    {
        // Covers reversed ends, a negative start and a NaN. The last needs a row of its own
        // because every ordered comparison with a NaN is false, so a check written as start >= end
        // would let it through.
        access.changeRange (0, range.first, range.second);
        EXPECT_EQ (access.selection (0).rangeStart, 0.3);
        EXPECT_EQ (access.selection (0).rangeEnd, 0.6);
    }

    access.changeRange (0, 0.0, 1.0);
    // Over the whole source no range boundary is added, so the list in use equals the saved one
    // again.
    EXPECT_EQ (startsOf (engine.getSlices (0)), startsOf (engine.getSavedSlices (0)));
}

TEST_F (MainWindowSources, AuditionLoopsTheSelectionAtItsGainAndToggles)
{
    QuimberAudioProcessor processor;
    processor.prepareToPlay (testRate, 256);
    FullMainComponent window;
    SourcesTestAccess access { window };

    // Without a processor only the focus moves.
    ASSERT_TRUE (window.loadSourceFile (writeWav ("flat.wav", quimber::test::makeAudio (2, 48000, [] (int, int) { return 0.25f; }), 32), 1));
    window.auditionSourceSelection (1);
    EXPECT_EQ (access.focusedSource(), 1);

    window.attachProcessor (&processor);
    ASSERT_TRUE (window.loadSourceFile (burstFile ("a.wav"), 0));
    // Half to three quarters of 48000 frames, so one pass of the loop is 12000 samples.
    access.changeRange (1, 0.5, 0.75); // 12,000 samples
    // The gain is 3.68, which lifts the constant 0.25 to 0.92, the value expected in the block
    // below.
    window.normalizeSource (1);        // gain 0.92 / 0.25
    // The preview is set playing first, so that the audition has something to switch off.
    processor.setPreviewPlaying (true);

    window.auditionSourceSelection (1);
    EXPECT_EQ (processor.getAuditionSource(), 1);
    EXPECT_TRUE (processor.isDawMode());
    EXPECT_FALSE (processor.isPreviewPlaying());

    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
    EXPECT_EQ (block.getSample (0, 0), 0.0f);            // faded in over 144 samples
    // Sample 200 lies behind the fade of 144 samples, 3 ms at this rate, so the full level is due.
    EXPECT_NEAR (block.getSample (0, 200), 0.92f, 1e-5f); // the selection at its gain
    // The playhead is a fraction of the selection and not of the whole source: one block of 256
    // samples is about 0.021 of the way.
    EXPECT_NEAR (processor.getAuditionPlayheadPosition(), 256.0 / 12000.0, 1e-9);

    // The same source again stops it; the other source takes over; an empty source does nothing.
    window.auditionSourceSelection (1);
    EXPECT_EQ (processor.getAuditionSource(), -1);
    // Source 1 is started again so that source 0 has a running audition to take over, without a
    // stop in between.
    window.auditionSourceSelection (1);
    window.auditionSourceSelection (0);
    EXPECT_EQ (processor.getAuditionSource(), 0);
    window.auditionSourceSelection (2);
    EXPECT_EQ (processor.getAuditionSource(), 0);

    FullMainComponent empty;
    empty.attachProcessor (&processor);
    // Source 0 is still playing from the other window. It has to stop first, or the audition read
    // below would be that one.
    processor.stopAudition();
    empty.auditionSourceSelection (0);
    EXPECT_EQ (processor.getAuditionSource(), -1);
    // Both windows share the processor, so each lets go of it before the locals are destroyed.
    window.attachProcessor (nullptr);
    empty.attachProcessor (nullptr);
}

TEST_F (MainWindowSources, KeysOfTheFocusedSource)
{
    QuimberAudioProcessor processor;
    processor.prepareToPlay (testRate, 256);
    FullMainComponent window;
    window.setSize (1080, 870);
    window.attachProcessor (&processor);
    SourcesTestAccess access { window };
    ASSERT_TRUE (window.loadSourceFile (burstFile ("a.wav"), 0));
    ASSERT_TRUE (window.loadSourceFile (burstFile ("b.wav"), 1));
    for (int i : { 0, 1 })
    {
        // The view gets its size and its range by hand. A selection of a tenth of the source makes
        // sure that fitting it needs a zoom above 1.
        access.view (i).setBounds (0, 0, 500, 200);
        access.view (i).setRange (0.4, 0.5);
        access.changeRange (i, 0.4, 0.5);
    }
    // Runs the callback with which a view reports that it was activated. It moves the focus to B,
    // and the keys below must then act on B alone.
    access.view (1).onActivated();
    ASSERT_EQ (access.focusedSource(), 1);
    const auto zoomOfA = access.view (0).getZoom();

    const juce::ModifierKeys none, ctrl (juce::ModifierKeys::ctrlModifier), alt (juce::ModifierKeys::altModifier);
    struct Case { const char* what; juce::KeyPress key; bool handled; };
    // The keys act on one window in this order, so the state after the loop is the sum of the
    // rows: F zooms in, Home goes back to the whole source, P starts the audition.
    const Case cases[] = {
        { "f", juce::KeyPress ('f', none, 'f'), true },
        { "F", juce::KeyPress ('F', juce::ModifierKeys::shiftModifier, 'F'), true },
        { "Home", juce::KeyPress (juce::KeyPress::homeKey), true },
        { "p", juce::KeyPress ('p', none, 'p'), true },
        { "Ctrl+P", juce::KeyPress ('p', ctrl, 'p'), false },
        { "Alt+F", juce::KeyPress ('f', alt, 'f'), false },
        { "x", juce::KeyPress ('x', none, 'x'), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (window.handleSourceKey (c.key), c.handled) << c.what;

    // F fitted the selection of B, Home showed it whole again, P started B's audition.
    EXPECT_EQ (access.view (1).getZoom(), 1.0);
    // P is a toggle, so this also shows that Ctrl+P did not act: a second P would have stopped the
    // audition again.
    EXPECT_EQ (processor.getAuditionSource(), 1);
    // The view's own key callback must lead to the same result as calling the window's handler.
    access.view (1).onKeyPress (juce::KeyPress ('f', none, 'f'));
    EXPECT_GT (access.view (1).getZoom(), 1.0);
    EXPECT_EQ (access.view (0).getZoom(), zoomOfA);
    window.handleSourceKey (juce::KeyPress ('p', none, 'p'));
    EXPECT_EQ (processor.getAuditionSource(), -1);

    // Overlays take the keys.
    for (auto* overlay : { &access.midiMap(), &access.help() })
    {
        overlay->setVisible (true);
        // A visible overlay makes the handler return false and do nothing. Had P gone through for
        // one of the two, the audition would be running or have been toggled twice, hence the
        // check of each return value.
        EXPECT_FALSE (window.handleSourceKey (juce::KeyPress ('p', none, 'p')));
        overlay->setVisible (false);
    }
    EXPECT_EQ (processor.getAuditionSource(), -1);
    window.attachProcessor (nullptr);
}

TEST_F (MainWindowSources, NormaliseGainsAndTheSilentSourceAlertByTable)
{
    struct Case { float peak; float gain; }; // gain 0: the alert
    // The gain is 0.92 divided by the peak: 0.5 gives 1.84 and 1.0 gives 0.92, so a full-scale
    // source is turned down. A peak of 0.02 would need 46 and is held at 20. The last two are too
    // quiet and bring the alert.
    const Case cases[] = { { 0.5f, 1.84f }, { 0.92f, 1.0f }, { 1.0f, 0.92f }, { 0.02f, 20.0f }, { 0.00005f, 0.0f }, { 0.0f, 0.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.peak);
        FullMainComponent window;
        SourcesTestAccess access { window };
        access.setAutoRegenerate (true, true);
        // Written with 32 bits, since a peak of 0.00005 is less than two steps of a 16-bit file
        // and would be rounded badly.
        ASSERT_TRUE (window.loadSourceFile (writeWav ("src.wav", bursts (2, 48000, c.peak), 32), 1));
        // Set again after the load, so that a due time seen below can come from normalizing alone.
        access.setAutoRegenerate (true, true);

        access.normalizeButton (1).triggerClick();
        quimber::test::pumpMessages (10);

        const auto alerts = alertsOver (window);
        if (c.gain == 0.0f)
        {
            ASSERT_EQ (alerts.size(), 1u);
            EXPECT_EQ (alerts[0]->getAlertTitle(), "Normalize");
            EXPECT_EQ (alerts[0]->getAlertMessage(), "This source is silent or too quiet to normalize.");
            EXPECT_EQ (alerts[0]->getKind(), 0);
            // After the alert the source must be as it was: gain 1, not marked as normalized, and
            // nothing scheduled.
            EXPECT_EQ (access.selection (1).gain, 1.0f);
            EXPECT_FALSE (access.normalized (1));
            EXPECT_EQ (access.autoRegenerateAtMs(), 0.0);
            continue;
        }

        EXPECT_TRUE (alerts.empty());
        EXPECT_NEAR (access.selection (1).gain, c.gain, 1e-5f);
        EXPECT_TRUE (access.normalized (1));
        EXPECT_GT (access.autoRegenerateAtMs(), 0.0);
        EXPECT_EQ (access.normalizeButton (1).getButtonText(), "Normalized");
        EXPECT_TRUE (access.normalizeButton (1).getToggleState());
        EXPECT_EQ (access.normalizeButton (1).findColour (juce::TextButton::buttonColourId), juce::Colour (0xff4a9eff));

        // Again: the same gain, the source audio untouched.
        const auto first = access.selection (1).gain;
        window.normalizeSource (1);
        EXPECT_EQ (access.selection (1).gain, first);
        // The gain is kept beside the audio and not multiplied into it. That is why a second run
        // measures the same peak and arrives at the same gain instead of adding to it.
        EXPECT_NEAR (access.engine().getSources().getBuffer (1)->getMagnitude (0, 48000), c.peak, 1e-6f);
    }

    // An empty source: nothing at all.
    FullMainComponent window;
    SourcesTestAccess access { window };
    window.normalizeSource (0);
    EXPECT_TRUE (alertsOver (window).empty());
    EXPECT_FALSE (access.normalized (0));
}

TEST_F (MainWindowSources, ControlsFollowWhatIsLoaded)
{
    FullMainComponent window;
    SourcesTestAccess access { window };
    const auto grey = juce::Colour (40, 40, 40).brighter (0.1f);

    window.refreshTransportControls();
    EXPECT_FALSE (access.createButton().isEnabled());
    for (int i : { 0, 1 })
    {
        EXPECT_FALSE (access.normalizeButton (i).isEnabled());
        EXPECT_EQ (access.loadButton (i).findColour (juce::TextButton::buttonColourId), grey);
        // The outline and pressed colours are derived from the button's base colour, so they are
        // checked as shades of it.
        EXPECT_EQ (access.loadButton (i).findColour (juce::ComboBox::outlineColourId), grey.brighter (0.4f));
        EXPECT_TRUE (access.info (i).getText().isEmpty());
    }

    const auto f = burstFile ("Kick Loop.wav");
    ASSERT_TRUE (window.loadSourceFile (f, 1));
    EXPECT_EQ (access.info (1).getText(), "Kick Loop (" + juce::File::descriptionOfSizeInBytes (f.getSize()) + ")");
    EXPECT_TRUE (access.createButton().isEnabled());
    EXPECT_EQ (access.loadButton (1).findColour (juce::TextButton::buttonColourId), juce::Colour (0xff6aaa6a));
    EXPECT_EQ (access.loadButton (1).findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff6aaa6a).darker (0.3f));
    EXPECT_EQ (access.loadButton (1).findColour (juce::ComboBox::outlineColourId), juce::Colour (0xff6aaa6a).brighter (0.4f));
    // Loading B must not recolour the button of A.
    EXPECT_EQ (access.loadButton (0).findColour (juce::TextButton::buttonColourId), grey);
    EXPECT_EQ (access.normalizeButton (1).findColour (juce::TextButton::buttonColourId), juce::Colour (0xff00d23c));
    EXPECT_EQ (access.normalizeButton (1).findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff00e642));

    // PLAY and EXPORT by transport state.
    struct Case { bool playing, hostSync, hostPlaying, hasTake, hasWav; const char* text; bool exportEnabled; };
    // STOP shows while the window plays, or when Host Sync is on, the host runs and there is a
    // take. The PLAY rows each lack one of these. EXPORT is enabled in the rows with both a take
    // and a WAV; a take without a WAV is not enough.
    const Case cases[] = {
        { false, false, false, false, false, "PLAY", false }, { true, false, false, false, false, "STOP", false },
        { false, true, true, true, true, "STOP", true },      { false, false, true, true, true, "PLAY", true },
        { false, true, true, false, false, "PLAY", false },   { false, true, false, true, false, "PLAY", false },
    };
    for (const auto& c : cases)
    {
        access.setTransport (c.playing, c.hostSync, c.hostPlaying, c.hasTake, c.hasWav);
        window.refreshTransportControls();
        const auto colour = juce::String (c.text) == "STOP" ? juce::Colour (255, 60, 60) : juce::Colour (0, 210, 60);
        EXPECT_EQ (access.playButton().getButtonText(), c.text);
        EXPECT_EQ (access.playButton().findColour (juce::TextButton::buttonColourId), colour);
        EXPECT_EQ (access.playButton().findColour (juce::TextButton::buttonOnColourId), colour.darker (0.3f));
        EXPECT_EQ (access.exportButton().isEnabled(), c.exportEnabled);
    }
}

// The field is filled without a notification and then committed by hand, which is what Return and
// a loss of focus lead to. Window, field and processor must agree after each row.
TEST_F (MainWindowSources, TempoFieldCommitsByTable)
{
    QuimberAudioProcessor processor;
    FullMainComponent window;
    window.attachProcessor (&processor);
    SourcesTestAccess access { window };
    auto& field = access.tempoEditor();

    struct Case { const char* typed; float bpm; const char* shown; };
    // The rows build on each other: 98.5 is accepted, so the three refused ones after it still
    // show 98.5. The ends 60 and 200 are themselves valid.
    const Case cases[] = {
        { "98.5", 98.5f, "98.5" },
        { "250", 98.5f, "98.5" },        // outside 60..200: the previous tempo comes back
        { "abc", 98.5f, "98.5" },
        { "59.9", 98.5f, "98.5" },
        { "140 bpm", 140.0f, "140.0" },  // the leading number
        { "120.04", 120.04f, "120.0" },  // kept as typed, shown with one decimal
        { "120.0", 120.04f, "120.0" },   // the shown text commits nothing (the focus loss after Return)
        { "200", 200.0f, "200.0" },
        { "60", 60.0f, "60.0" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        field.setText (c.typed, juce::dontSendNotification);
        access.commitTempo();
        EXPECT_FLOAT_EQ (access.bpm(), c.bpm);
        EXPECT_EQ (field.getText(), c.shown);
        EXPECT_FLOAT_EQ (processor.getParameterValue ("bpm"), c.bpm);
    }

    // A comma-decimal host locale changes nothing.
    {
        // While this object lives the decimal sign is a comma. A C function that follows the
        // locale would stop at the point and read 120.
        quimber::test::CommaDecimalLocale german;
        ASSERT_TRUE (german.active) << "scripts/setup.sh generates de_DE.UTF-8";
        field.setText ("120.5", juce::dontSendNotification);
        access.commitTempo();
        EXPECT_FLOAT_EQ (access.bpm(), 120.5f);
        EXPECT_EQ (field.getText(), "120.5");
        field.setText ("120.5", juce::dontSendNotification); // the shown text reads back the same
        access.commitTempo();
        EXPECT_FLOAT_EQ (access.bpm(), 120.5f);
    }
    window.attachProcessor (nullptr);
}

namespace
{
// The tempo field and the BPM button as Host Sync leaves them.
void expectHostSyncLook (SourcesTestAccess& access, bool synced)
{
    auto& field = access.tempoEditor();
    auto& button = access.tempoButton();
    // Toggle, field and button are checked together because they have to change as one: with Host
    // Sync on the tempo belongs to the host, so the field can be read but not edited and the
    // button is off.
    EXPECT_EQ (access.hostSyncToggle().getToggleState(), synced);
    EXPECT_EQ (field.isReadOnly(), synced);
    EXPECT_EQ (button.isEnabled(), ! synced);
    EXPECT_FLOAT_EQ (field.getAlpha(), synced ? 0.6f : 1.0f);
    EXPECT_FLOAT_EQ (button.getAlpha(), synced ? 0.6f : 1.0f);
    EXPECT_EQ (field.findColour (juce::TextEditor::backgroundColourId),
               synced ? juce::Colour (0xff101011).darker (0.4f) : juce::Colour (0xff101011));
    EXPECT_EQ (field.findColour (juce::TextEditor::textColourId),
               synced ? juce::Colour (0xff808080).withAlpha (0.6f) : juce::Colour (0xfff8701c));
    EXPECT_EQ (field.findColour (juce::TextEditor::outlineColourId),
               synced ? juce::Colour (0xff808080).withAlpha (0.6f) : juce::Colour (0xfff8701c).withAlpha (0.6f));
    EXPECT_EQ (field.getTooltip(), synced ? "BPM is controlled by DAW (Host Sync is enabled)" : "Set BPM manually (Host Sync is disabled)");
    EXPECT_EQ (button.getTooltip(), synced ? "BPM is controlled by DAW (Host Sync is enabled)"
                                           : "Set BPM - Click to enter a custom BPM value (Host Sync is disabled)");
}
} // namespace

TEST_F (MainWindowSources, TempoControlsShowHostSyncFromTheFirstOpenOnThroughTogglesAndRestores)
{
    FullMainComponent window;
    SourcesTestAccess access { window };
    {
        SCOPED_TRACE ("a new window");
        expectHostSyncLook (access, true);
    }

    // A new window starts with Host Sync on, so the first row is already a change, as is each one
    // after it.
    for (bool synced : { false, true, false })
    {
        SCOPED_TRACE (juce::String ("clicked to ") + (synced ? "on" : "off"));
        // The synchronous notification runs the window's handler before the call returns, so the
        // look can be checked at once.
        access.hostSyncToggle().setToggleState (synced, juce::sendNotificationSync); // what a click does
        expectHostSyncLook (access, synced);
    }

    // A restored document brings its Host Sync and the look with it, into a window that showed
    // the other one.
    juce::MemoryBlock unsynced, synced;
    window.saveFullState (unsynced);
    access.hostSyncToggle().setToggleState (true, juce::sendNotificationSync);
    window.saveFullState (synced);
    // The window stands at on when the first document, saved with off, is loaded. In this order
    // each restore has to change the look, so a look that was not brought up to date would fail.
    for (const auto* document : { &unsynced, &synced, &unsynced })
    {
        const bool on = document == &synced;
        SCOPED_TRACE (juce::String ("restored ") + (on ? "on" : "off"));
        window.loadFullState (document->getData(), (int) document->getSize());
        expectHostSyncLook (access, on);
    }
}

TEST_F (MainWindowSources, SetBpmDialogAcceptsOnlyAWholeNumberInRange)
{
    // The dialog is a real modal desktop window, so without a display the test is skipped and not
    // failed.
    if (! prepareDesktopForTests())
        GTEST_SKIP() << "needs a display (xvfb-run)";

    QuimberAudioProcessor processor;
    FullMainComponent window;
    window.attachProcessor (&processor);
    SourcesTestAccess access { window };

    struct Case { const char* typed; int result; float bpm; bool alert; };
    // Result 1 is the accepting button, 0 is Cancel. Unlike the tempo field, which takes "140
    // bpm", the dialog wants the whole text to be a number: "90abc" and "120,5" bring the alert
    // and leave the tempo at 110.5. Cancel drops "95" without a word.
    const Case cases[] = {
        { "140", 1, 140.0f, false },
        { "90 \t", 1, 90.0f, false },   // spaces and tabs may follow
        { "  110.5", 1, 110.5f, false },
        { "95", 0, 110.5f, false },     // Cancel
        { "90abc", 1, 110.5f, true },
        { "", 1, 110.5f, true },
        { "inf", 1, 110.5f, true },
        { "nan", 1, 110.5f, true },
        { "201", 1, 110.5f, true },
        { "120,5", 1, 110.5f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        window.showBpmDialog();
        auto* dialog = access.bpmDialog();
        ASSERT_NE (dialog, nullptr);
        EXPECT_TRUE (dialog->isCurrentlyModal());
        EXPECT_EQ (dialog->getName(), "Set BPM");
        // The dialog opens with the current tempo, so this also checks what the row before it left
        // behind.
        EXPECT_EQ (dialog->getTextEditorContents ("bpmValue"), transport::tempoText (access.bpm()));
        EXPECT_EQ (dialog->findColour (juce::AlertWindow::backgroundColourId), juce::Colour (40, 40, 40));
        EXPECT_EQ (&dialog->getLookAndFeel(), &window.getLookAndFeel());

        window.showBpmDialog(); // one at a time
        EXPECT_EQ (access.bpmDialog(), dialog);

        // Closing is not immediate: the dialog is deleted later, from the message loop. The safe
        // pointer turns null at that moment, whereas the raw one would dangle.
        juce::Component::SafePointer<juce::AlertWindow> gone (dialog);
        dialog->getTextEditor ("bpmValue")->setText (c.typed);
        dialog->exitModalState (c.result);
        ASSERT_TRUE (quimber::test::pumpUntil ([&] { return gone == nullptr; }, 2000));

        EXPECT_EQ (access.bpmDialog(), nullptr);
        EXPECT_FLOAT_EQ (access.bpm(), c.bpm);
        EXPECT_EQ (access.tempoEditor().getText(), transport::tempoText (c.bpm));
        EXPECT_FLOAT_EQ (processor.getParameterValue ("bpm"), c.bpm);
        const auto alerts = alertsOver (window);
        ASSERT_EQ (alerts.size(), c.alert ? 1u : 0u);
        if (c.alert)
        {
            EXPECT_EQ (alerts[0]->getAlertTitle(), "Invalid BPM");
            EXPECT_EQ (alerts[0]->getAlertMessage(), "Please enter a BPM value between 60 and 200.");
            EXPECT_EQ (alerts[0]->getKind(), 2);
        }
        // Cleared at the end of each row, so that the next count of alerts starts from none.
        dismissAlerts (window);
    }

    // Under a comma-decimal locale the dialog still reads "120.5".
    {
        quimber::test::CommaDecimalLocale german;
        ASSERT_TRUE (german.active) << "scripts/setup.sh generates de_DE.UTF-8";
        window.showBpmDialog();
        juce::Component::SafePointer<juce::AlertWindow> dialog (access.bpmDialog());
        ASSERT_NE (dialog, nullptr);
        // The last tempo the table accepted, written with a point although the locale uses a
        // comma.
        EXPECT_EQ (dialog->getTextEditorContents ("bpmValue"), "110.5");
        dialog->getTextEditor ("bpmValue")->setText ("120.5");
        dialog->exitModalState (1);
        quimber::test::pumpUntil ([&] { return dialog == nullptr; }, 2000);
        EXPECT_FLOAT_EQ (access.bpm(), 120.5f);
        EXPECT_EQ (access.tempoEditor().getText(), "120.5");
        EXPECT_TRUE (alertsOver (window).empty());
    }
    window.attachProcessor (nullptr);
}

TEST_F (MainWindowSources, SensitivityDetectsEveryLoadedSourceAgain)
{
    FullMainComponent window;
    SourcesTestAccess access { window };
    auto& engine = access.engine();
    ASSERT_TRUE (window.loadSourceFile (burstFile ("a.wav"), 0));

    access.setSensitivityKnob (0.9f); // B is empty and stays so
    EXPECT_EQ (engine.getSettings().sensitivity[0], 0.9f);
    // An empty source is skipped, so its setting keeps the engine's 0.5.
    EXPECT_EQ (engine.getSettings().sensitivity[1], 0.5f);
    EXPECT_EQ (access.view (0).getSliceMarkers(), startsOf (engine.getSlices (0)));
    EXPECT_TRUE (access.view (1).getSliceMarkers().empty());

    ASSERT_TRUE (window.loadSourceFile (burstFile ("b.wav", 0.4f, 5), 1));
    // Both sources are loaded now, so one turn of the knob must detect both again, each on its own
    // audio.
    access.setSensitivityKnob (0.2f);
    for (int i : { 0, 1 })
    {
        EXPECT_EQ (engine.getSettings().sensitivity[(size_t) i], 0.2f);
        EXPECT_EQ (startsOf (engine.getSlices (i)), startsOf (engine.detectSlicesForSource (i, 0.2f)));
        EXPECT_EQ (access.view (i).getSliceMarkers(), startsOf (engine.getSlices (i)));
    }
}

TEST_F (MainWindowSources, LoadButtonOpensOneChooserPerSourceAndLoadsWhatIsChosen)
{
    FakeFileChoosers choosers;
    const auto chosen = burstFile ("chosen.wav");
    // One answer for each dialog, in this order: a real file, an empty File for Cancel, and a path
    // at which no file was written.
    choosers.answers = { chosen, juce::File(), file ("gone.wav") };

    FullMainComponent window;
    SourcesTestAccess access { window };

    // A chosen file loads into that source; the Load button waits disabled meanwhile.
    window.chooseSourceFile (1);
    window.chooseSourceFile (1); // a second click while the dialog is open does nothing
    // One launch for two calls: the second finds the dialog of that source still open.
    ASSERT_EQ (choosers.launches.size(), 1u);
    EXPECT_FALSE (choosers.launches[0].save);
    EXPECT_EQ (choosers.launches[0].request.title, "Load Audio File for Sample B");
    EXPECT_TRUE (choosers.launches[0].request.patterns.contains ("*.wav"));
    EXPECT_FALSE (access.loadButton (1).isEnabled());
    // The answer arrives as a posted message. Until it is delivered the dialog counts as open and
    // the button stays disabled, which is why the two are checked on either side of this line.
    deliverPostedMessages();
    EXPECT_TRUE (access.loadButton (1).isEnabled());
    EXPECT_EQ (access.sourceFile (1), chosen);
    EXPECT_NE (access.engine().getSourceReader (1), nullptr);
    EXPECT_EQ (choosers.openDialogs, 0);

    // Cancelling, or a file that is gone, only gives the button back.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        // The first round gets the cancelled answer, the second the missing file. Unlike a dropped
        // file that cannot be read, neither brings an alert.
        window.chooseSourceFile (0);
        EXPECT_FALSE (access.loadButton (0).isEnabled());
        deliverPostedMessages();
        EXPECT_TRUE (access.loadButton (0).isEnabled());
        EXPECT_EQ (access.engine().getSourceReader (0), nullptr);
        EXPECT_EQ (access.sourceFile (0), juce::File());
    }
    EXPECT_TRUE (alertsOver (window).empty());
}

// The window goes out of scope while its dialog is still waiting for an answer, so its destruction
// has to close the dialog.
TEST_F (MainWindowSources, ClosingTheWindowWithAChooserOpenClosesItAndLoadsNothing)
{
    FakeFileChoosers choosers;
    choosers.answers = { burstFile ("late.wav") };
    {
        FullMainComponent window;
        window.chooseSourceFile (0);
        EXPECT_EQ (choosers.openDialogs, 1);
    }
    EXPECT_EQ (choosers.openDialogs, 0);
    deliverPostedMessages(); // the answer finds no dialog and no window
}

#ifndef _WIN32
TEST_F (MainWindowSources, ALinkTheUserPicksLoadsTheFileItNames)
{
    // Restored paths never follow links; a link the user drops or chooses is resolved first.
    const auto target = burstFile ("real.wav");
    const auto link = file ("link.wav");
    ASSERT_TRUE (target.createSymbolicLink (link, true));

    FakeFileChoosers choosers;
    choosers.answers = { link };

    FullMainComponent window;
    SourcesTestAccess access { window };
    layPanels (access);

    window.filesDropped ({ link.getFullPathName() }, onA.x, onA.y);
    EXPECT_NE (access.engine().getSourceReader (0), nullptr);
    // The window keeps the path of the real file and not of the link. That matters for a saved
    // state, since a restore does not follow links.
    EXPECT_EQ (access.sourceFile (0), target);

    window.chooseSourceFile (1);
    deliverPostedMessages();
    EXPECT_NE (access.engine().getSourceReader (1), nullptr);
    EXPECT_EQ (access.sourceFile (1), target);
    EXPECT_TRUE (alertsOver (window).empty());
}
#endif
