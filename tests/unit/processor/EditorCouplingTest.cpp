/*
 * Tests how the processor deals with an attached editor window, using a fake editor that logs the
 * calls it receives and answers a save with a fixed document. Attaching and detaching move a state
 * document back and forth: the processor stores what the editor saves, and a new window collects
 * it once as pending state. Further tests send parameter values through the editor's entry point,
 * swap in a live render during playback and follow temporary files from registration to deletion.
 * Each test builds its own processor, and those that attach an editor detach it before it goes out
 * of scope.
 */
#include <gtest/gtest.h>

#include "tests/unit/common/TestAudio.h"
#include "tests/unit/common/ProcessorTestAccess.h"
#include "processor/QuimberAudioProcessor.h"

using Access = ProcessorTestAccess;

using quimber::test::makeAudio;

namespace
{
// The length leaves out the terminating zero, so a block compares equal only to the exact text
// bytes.
juce::MemoryBlock textBlock (const juce::String& text) { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); }

// Set log before the processor can call back, because each callback dereferences it without a null
// check.
struct RecordingEditor : juce::Component, EditorLink
{
    juce::String document = "<QuimberFullState midiKey=\"64\"/>";
    std::vector<std::string>* log = nullptr;

    void cancelCurveDrag() override { log->push_back ("cancelCurveDrag"); }
    void finishPendingLiveRender() override { log->push_back ("finishPendingLiveRender"); }
    void saveFullState (juce::MemoryBlock& destination) override
    {
        log->push_back ("saveFullState");
        destination = textBlock (document);
    }
};

juce::MemoryBlock chunkWithDocument (const juce::String& doc)
{
    juce::MemoryBlock raw = textBlock (doc);
    // JUCE's Base64 form contains no quotes or angle brackets, so it can be pasted into the
    // attribute unescaped.
    auto xml = juce::parseXML ("<QuimberState mainComponentState=\"" + raw.toBase64Encoding() + "\"/>");
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*xml, chunk);
    return chunk;
}
} // namespace

TEST (EditorCoupling, DetachBringsTheWindowToRestFirst)
{
    QuimberAudioProcessor p;
    std::vector<std::string> log;
    RecordingEditor editor;
    editor.log = &log;

    // Read before attaching, so the check below proves that one attach raises the counter by
    // exactly one.
    const auto generation = Access::stateGeneration (p).load();
    p.setMainComponent (&editor);
    EXPECT_TRUE (Access::editorAttached (p).load());
    EXPECT_EQ (Access::stateGeneration (p).load(), generation + 1);
    EXPECT_TRUE (log.empty());

    // Changed after attaching, so key 70 can reach the stored state only through the save made
    // during detach.
    editor.document = "<QuimberFullState midiKey=\"70\"/>";
    p.setMainComponent (nullptr);
    // The order matters: the drag is cancelled and the pending render finished before the save, so
    // the saved document describes a window at rest.
    EXPECT_EQ (log, (std::vector<std::string> { "cancelCurveDrag", "finishPendingLiveRender", "saveFullState" }));
    EXPECT_FALSE (Access::editorAttached (p).load());
    EXPECT_EQ (p.getMainComponentState(), textBlock (editor.document));

    // Attaching again hands the stored document to the new window.
    log.clear();
    RecordingEditor second;
    second.log = &log;
    p.setMainComponent (&second);
    juce::MemoryBlock pending;
    ASSERT_TRUE (p.takePendingEditorState (pending));
    EXPECT_EQ (pending, textBlock (editor.document));
    // Taking the pending state consumes it, so a second request gets nothing.
    EXPECT_FALSE (p.takePendingEditorState (pending));
    p.setMainComponent (nullptr);
}

TEST (EditorCoupling, RestoredDocumentIsNotOverwrittenBeforeTheWindowTakesIt)
{
    QuimberAudioProcessor p;
    std::vector<std::string> log;
    RecordingEditor editor;
    editor.log = &log;
    p.setMainComponent (&editor);
    juce::MemoryBlock ignored;
    // Empties anything left over from attaching, so that the pending state taken later can only
    // come from the restore.
    p.takePendingEditorState (ignored);

    const juce::String restored = "<QuimberFullState midiKey=\"33\"/>";
    const auto chunk = chunkWithDocument (restored);
    p.setStateInformation (chunk.getData(), (int) chunk.getSize());
    p.captureEditorState(); // the window's older state must not replace the restored one
    EXPECT_EQ (p.getMainComponentState(), textBlock (restored));
    // An empty log shows that the capture never even asked the editor to save.
    EXPECT_TRUE (log.empty());

    juce::MemoryBlock pending;
    ASSERT_TRUE (p.takePendingEditorState (pending));
    EXPECT_EQ (pending, textBlock (restored));
    // Once the window has taken the restored document, its own state counts again, and the capture
    // replaces key 33 with the editor's 64.
    p.captureEditorState();
    EXPECT_EQ (p.getMainComponentState(), textBlock (editor.document));
    p.setMainComponent (nullptr);
}

TEST (EditorCoupling, SetParameterFromEditor)
{
    QuimberAudioProcessor p;
    p.setParameterFromEditor ("swing", 10.0f);
    // NaN must leave the tempo at 120, while the finite 250 below is limited to 200.
    p.setParameterFromEditor ("bpm", std::nanf (""));
    EXPECT_FLOAT_EQ (p.getParameterValue ("bpm"), 120.0f);
    p.setParameterFromEditor ("bpm", 250.0f);
    EXPECT_FLOAT_EQ (p.getParameterValue ("bpm"), 200.0f);
    p.setParameterFromEditor ("gain", 0.25f);
    EXPECT_FLOAT_EQ (p.getParameterValue ("gain"), 0.25f);
    p.setParameterFromEditor ("pattern", 17.0f);
    // The cast truncates, so a stored value even slightly below 17 would fail here.
    EXPECT_EQ ((int) p.getParameterValue ("pattern"), 17);
}

TEST (EditorCoupling, LiveRenderContinuesAtTheSamePlace)
{
    QuimberAudioProcessor p;
    p.prepareToPlay (48000, 1000);
    auto first = makePlayerBuffer();
    // Both loops hold a constant level, 0.25 here and 0.75 in the replacement, so an output sample
    // shows directly which loop is heard.
    first->audio = makeAudio (1, 48000, [] (int, int) { return 0.25f; });
    first->sampleRate = 48000;
    {
        const juce::ScopedLock sl (Access::stateLock (p));
        Access::mainPlayer (p).install (std::move (first));
    }
    p.setPreviewPlaying (true);
    juce::AudioBuffer<float> block (2, 1000);
    juce::MidiBuffer midi;
    // 24 blocks of 1000 frames reach frame 24000 of 48000.
    for (int i = 0; i < 24; ++i)
        p.processBlock (block, midi); // half way

    auto live = makePlayerBuffer();
    live->audio = makeAudio (1, 96000, [] (int, int) { return 0.75f; });
    live->sampleRate = 48000;
    live->bpm = 60.0;
    const auto wav = textBlock ("live wav bytes");
    p.installLiveRender (wav, std::move (live));
    EXPECT_EQ (p.getRenderWav(), wav);
    EXPECT_DOUBLE_EQ (p.getRenderBpm(), 60.0);

    p.processBlock (block, midi);
    // The relative position is kept, not the frame number: half of the new 96000 frames is 48000,
    // and one more block gives 49000 / 96000, about 0.51.
    EXPECT_NEAR (p.getPlayheadPosition(), (48000.0 + 1000.0) / 96000.0, 1e-9);
    EXPECT_GT (block.getSample (0, 0), 0.25f); // crossfading from the old loop
    EXPECT_LT (block.getSample (0, 0), 0.75f);
    // The last sample is purely the new loop, so the crossfade has to end within this one block.
    EXPECT_FLOAT_EQ (block.getSample (0, 999), 0.75f);
}

TEST (EditorCoupling, TemporaryFileRegistry)
{
    const auto folder = QuimberAudioProcessor::temporaryFolder();
    ASSERT_TRUE (folder.createDirectory());
    auto make = [&] (const juce::String& name)
    {
        auto f = folder.getChildFile (name);
        f.replaceWithText ("x");
        return f;
    };
    // A fresh identifier in each name keeps leftovers of another run from colliding with these
    // files.
    const auto hex = [] { return juce::Uuid().toString(); };

    const auto render1 = make ("quimber_render_" + hex() + ".wav");
    const auto render2 = make ("quimber_render_" + hex() + ".wav");
    const auto midi = make ("Ostrel_" + hex() + ".mid");
    const auto dragged = make ("Ostrel_" + hex() + ".wav");
    const auto outside = juce::File::createTempFile (".wav");
    // createTempFile only picks a free name, so the file has to be written before its survival
    // means anything.
    outside.replaceWithText ("keep me");
    {
        // The inner scope ends the processor's life before the final checks, since its destructor
        // deletes what is still registered.
        QuimberAudioProcessor p;
        p.registerTemporaryFile (juce::File());
        p.registerTemporaryFile (outside);          // not ours: never deleted
        p.registerTemporaryFile (render1);
        p.registerTemporaryFile (render1);          // twice: one entry
        p.registerTemporaryFile (midi);
        p.registerTemporaryFile (dragged);
        // Three remain, render1, midi and dragged: the empty file, the outside file and the repeat
        // add nothing.
        EXPECT_EQ (p.getTemporaryFiles().size(), 3u);

        p.registerTemporaryFile (render2);          // supersedes render1
        EXPECT_FALSE (render1.existsAsFile());
        EXPECT_TRUE (render2.existsAsFile());

        p.unregisterTemporaryFile (dragged);        // handed to the host
        p.unregisterTemporaryFile (folder.getChildFile ("never-registered.wav"));
        // render2 took the place of render1 and dragged was released, which leaves render2 and
        // midi. Unregistering an unknown file changes nothing.
        EXPECT_EQ (p.getTemporaryFiles().size(), 2u);
        midi.deleteFile();                          // vanished files are skipped at destruction
    }
    EXPECT_FALSE (render2.existsAsFile());
    EXPECT_TRUE (dragged.existsAsFile());
    EXPECT_TRUE (outside.existsAsFile());
    dragged.deleteFile();
    outside.deleteFile();
}
