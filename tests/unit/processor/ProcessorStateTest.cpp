/*
 * Checks saving and restoring the processor's state: full round trips, clamping, damaged or
 * malformed chunks, older chunks that refer to a render file, and shrinking a document that is too
 * large to save. Helpers build chunks from XML text, save and restore them, and listen to one
 * block of output. Many tests first give the processor values that differ from the defaults, so
 * that a restore which does nothing, or only half its work, shows up. Chunks carry settings as
 * attributes, with the render and the editor document as encoded blocks inside them.
 */
#include <gtest/gtest.h>

#include "tests/unit/common/TestAudio.h"
#include "tests/unit/common/ProcessorTestAccess.h"
#include "engine/records/StoredBlocks.h"
#include "processor/QuimberAudioProcessor.h"

#include <cmath>

using Access = ProcessorTestAccess;

using quimber::test::makeAudio;
using quimber::test::makeWav;

namespace
{
juce::MemoryBlock textBlock (const juce::String& text) { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); }

// A stand-in main window that records what the processor asks of it.
struct FakeEditor : juce::Component, EditorLink
{
    juce::String document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QuimberFullState schemaVersion=\"2\" midiKey=\"61\"/>";
    std::vector<std::string> calls;

    void cancelCurveDrag() override { calls.push_back ("cancelCurveDrag"); }
    void finishPendingLiveRender() override { calls.push_back ("finishPendingLiveRender"); }
    void saveFullState (juce::MemoryBlock& destination) override
    {
        calls.push_back ("saveFullState");
        destination = textBlock (document);
    }
};

// The text must be well-formed: parseXML returns null otherwise, and the result is dereferenced
// without a check. Broken chunks are therefore built by hand in the tests that need them.
juce::MemoryBlock chunkFromXml (const juce::String& xmlText)
{
    auto xml = juce::parseXML (xmlText);
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*xml, chunk);
    return chunk;
}

juce::MemoryBlock save (QuimberAudioProcessor& p)
{
    juce::MemoryBlock chunk;
    p.getStateInformation (chunk);
    return chunk;
}

void restore (QuimberAudioProcessor& p, const juce::MemoryBlock& chunk)
{
    p.setStateInformation (chunk.getData(), (int) chunk.getSize());
}

// The first samples the main player produces with PLAY on.
std::vector<float> listen (QuimberAudioProcessor& p, int samples = 256)
{
    // The block goes through the normal routing without a play head, so DAW mode and MIDI Trigger
    // affect what is heard. PLAY is off again on return.
    juce::AudioBuffer<float> block (2, samples);
    juce::MidiBuffer midi;
    p.setPreviewPlaying (true);
    p.processBlock (block, midi);
    p.setPreviewPlaying (false);
    return std::vector<float> (block.getReadPointer (0), block.getReadPointer (0) + samples);
}

juce::MemoryBlock noiseWav (double rate, int frames = 9600)
{
    // In spite of the name this is a sine at 0.3, shifted by one radian between the channels. It
    // is deterministic, so repeated calls with the same arguments give equal bytes, and its very
    // first left sample is 0.
    return makeWav (makeAudio (2, frames, [] (int c, int i) { return 0.3f * (float) std::sin (0.05 * i + c); }), rate);
}

// Two prepared processors, so that a state saved from one can be restored into the other.
struct StateFixture : ::testing::Test
{
    QuimberAudioProcessor a, b;
    void SetUp() override
    {
        a.prepareToPlay (48000, 256);
        b.prepareToPlay (48000, 256);
    }
};
} // namespace

TEST_F (StateFixture, RoundTripKeepsSettingsDocumentAndAudio)
{
    a.setParameterFromEditor ("bpm", 133.5f);
    a.setParameterFromEditor ("gain", 0.5f);
    a.setParameterFromEditor ("pattern", 42.0f);
    a.setDawMode (true);
    a.setHostSync (false);
    a.setMidiEnabled (true);
    a.setAutoDawHandoff (false);
    a.getPerformanceControls().performanceBase = 48;
    a.getPerformanceControls().performanceChannel = 5;
    a.getPerformanceControls().performancePage = 3;
    a.getPerformanceControls().sliceGate = true;
    ASSERT_TRUE (a.installRenderedWav (noiseWav (44100), 133.5));

    FakeEditor editor;
    a.setMainComponent (&editor);
    // Capturing needs the editor attached. It is detached right after because it is local to this
    // test while the processor belongs to the fixture and lives longer; the save below works from
    // the captured copy.
    a.captureEditorState();
    a.setMainComponent (nullptr);

    const auto chunk = save (a);
    restore (b, chunk);

    EXPECT_FLOAT_EQ (b.getParameterValue ("bpm"), 133.5f);
    EXPECT_FLOAT_EQ (b.getParameterValue ("gain"), 0.5f);
    EXPECT_EQ ((int) b.getParameterValue ("pattern"), 42);
    EXPECT_TRUE (b.isDawMode());
    EXPECT_FALSE (b.isHostSync());
    EXPECT_TRUE (b.isMidiEnabled());
    EXPECT_FALSE (b.isAutoDawHandoff());
    EXPECT_EQ (b.getPerformanceControls().performanceBase.load(), 48);
    EXPECT_EQ (b.getPerformanceControls().performanceChannel.load(), 5);
    EXPECT_EQ (b.getPerformanceControls().performancePage.load(), 3);
    EXPECT_TRUE (b.getPerformanceControls().sliceGate.load());
    // The comparison is byte for byte, so the document has to be kept as text and not parsed and
    // written out again.
    EXPECT_EQ (b.getMainComponentState(), textBlock (editor.document));
    EXPECT_EQ (b.getRenderWav(), a.getRenderWav());
    EXPECT_DOUBLE_EQ (b.getRenderBpm(), 133.5);

    EXPECT_EQ (save (b), chunk); // a save after a restore is byte-identical

    juce::MemoryBlock pending;
    // b has no editor, so the restored document waits here for one to collect it.
    EXPECT_TRUE (b.takePendingEditorState (pending));
    EXPECT_EQ (pending, textBlock (editor.document));

    // Same audio at the device rate (the 44.1 kHz take was converted on install in both).
    a.setDawMode (false);
    // listen gives no host position, so both processors are set to plain PLAY mode first. The
    // samples are then compared exactly, without a tolerance.
    b.setDawMode (false);
    a.setMidiEnabled (false);
    b.setMidiEnabled (false);
    EXPECT_EQ (listen (a), listen (b));
}

TEST_F (StateFixture, FreshInstanceRoundTripIsStable)
{
    const auto first = save (a);
    restore (b, first);
    // Only the second and third saves must be equal. The first isn't compared, because the restore
    // in between gives b a document that holds the two transport flags.
    const auto second = save (b);
    QuimberAudioProcessor c;
    restore (c, second);
    EXPECT_EQ (save (c), second);

    // Neither a document nor a render: only the transport flags in a new document, silence.
    auto doc = juce::parseXML (b.getMainComponentState().toString());
    ASSERT_NE (doc, nullptr);
    EXPECT_TRUE (doc->hasTagName ("QuimberFullState"));
    EXPECT_EQ (doc->getNumAttributes(), 2);
    EXPECT_EQ (doc->getStringAttribute ("hostSyncEnabled"), "1");
    EXPECT_EQ (doc->getStringAttribute ("midiTriggerEnabled"), "0");
    EXPECT_FALSE (b.hasTake());
    for (float s : listen (b))
        ASSERT_EQ (s, 0.0f);
    for (auto& asset : b.getAssetSet().assets)
        EXPECT_EQ (asset, nullptr);
}

TEST_F (StateFixture, RestoredValuesAreClampedOrDefaulted)
{
    struct Case { const char* attributes; float bpm, gain; int pattern, base, channel, page; };
    // Text that is no finite number gives the default, such as 120 for NaN or "abc", while a
    // number out of range goes to the nearest limit, such as 250 to 200. A missing attribute also
    // gives the default. The base ends at 24 and 95, the channel at 0 and 16, and the page at 127.
    const Case cases[] = {
        { "bpm=\"NaN\" gain=\"inf\"", 120, 1, 0, 60, 0, 0 },
        { "bpm=\"250\" gain=\"-1\" pattern=\"500\"", 200, 0, 100, 60, 0, 0 },
        { "bpm=\"abc\" pattern=\"-4\" performanceBase=\"10\" performanceChannel=\"-3\" performancePage=\"999\"", 120, 1, 0, 24, 0, 127 },
        { "bpm=\"61.5\" gain=\"1.5\" pattern=\"7\" performanceBase=\"200\" performanceChannel=\"30\"", 61.5f, 1.5f, 7, 95, 16, 0 },
    };
    for (const auto& c : cases)
    {
        // This processor is never prepared, so restoring must also work before prepareToPlay.
        QuimberAudioProcessor p;
        restore (p, chunkFromXml (juce::String ("<QuimberState ") + c.attributes + "/>"));
        EXPECT_FLOAT_EQ (p.getParameterValue ("bpm"), c.bpm) << c.attributes;
        EXPECT_FLOAT_EQ (p.getParameterValue ("gain"), c.gain) << c.attributes;
        EXPECT_EQ ((int) p.getParameterValue ("pattern"), c.pattern) << c.attributes;
        EXPECT_EQ (p.getPerformanceControls().performanceBase.load(), c.base) << c.attributes;
        EXPECT_EQ (p.getPerformanceControls().performanceChannel.load(), c.channel) << c.attributes;
        EXPECT_EQ (p.getPerformanceControls().performancePage.load(), c.page) << c.attributes;
    }
}

TEST_F (StateFixture, HostileChunksChangeNothing)
{
    // 99 differs from both the default of 120 and the 150 in the chunks below, so a chunk that was
    // applied even in part would show.
    a.setParameterFromEditor ("bpm", 99.0f);
    ASSERT_TRUE (a.installRenderedWav (noiseWav (48000), 99.0));
    const auto valid = save (a);
    const auto wavBefore = a.getRenderWav();

    // Writes the layout of copyXmlToBinary by hand: magic, text length, text, zero byte. The
    // length is a separate argument so that it can disagree with the text. Written in
    // little-endian order, 0x21324356 gives the bytes "VC2!" seen in the raw chunks below.
    auto withHeader = [] (juce::uint32 magic, juce::uint32 declared, const juce::String& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt ((int) magic);
        out.writeInt ((int) declared);
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
        return out.getMemoryBlock();
    };
    // 200,000 open tags make 600,000 characters that never close, enough to exhaust the stack of a
    // parser that recurses per level without a limit.
    const auto deep = juce::String::repeatedString ("<a>", 200000);
    const juce::String ok = "<QuimberState bpm=\"150\"/>";

    // The 39-byte chunk is valid apart from its attribute: 4 bytes of magic, 4 of length, 30
    // (0x1e) of text and the literal's closing zero. It reaches the step that decodes attributes
    // instead of failing on its header.
    std::vector<std::pair<const char*, juce::MemoryBlock>> chunks {
        { "empty", {} },
        { "wrong magic", withHeader (0x12345678, (juce::uint32) ok.length(), ok) },
        { "wrong root", chunkFromXml ("<SomethingElse bpm=\"150\"/>") },
        { "truncated", juce::MemoryBlock (valid.getData(), valid.getSize() / 2) },
        { "huge declared size", withHeader (0x21324356, 0xffffffffu, ok) },
        { "declared size past the data", withHeader (0x21324356, (juce::uint32) ok.length() + 100, ok) },
        { "deep nesting", withHeader (0x21324356, (juce::uint32) deep.length(), deep) },
        { "eight bytes", juce::MemoryBlock ("VC2!\0\0\0\0", 8) },
        // The framework's tree decodes "base64:" attributes, sizing the block from the text.
        { "binary attribute of -1 bytes (39-byte chunk)", juce::MemoryBlock ("VC2!\x1e\0\0\0<QuimberState base64:x=\"-1.\"/>", 39) },
        { "binary attribute of a gigabyte", chunkFromXml ("<QuimberState bpm=\"150\" base64:x=\"1000000000.\"/>") },
        { "binary attribute after a value", chunkFromXml ("<QuimberState bpm=\"150\"base64:x=\"-1.\"/>") },
    };
    for (const auto& [what, chunk] : chunks)
    {
        EXPECT_NO_THROW (restore (a, chunk)) << what;
        EXPECT_FLOAT_EQ (a.getParameterValue ("bpm"), 99.0f) << what;
        EXPECT_EQ (a.getRenderWav(), wavBefore) << what;
        const auto heard = listen (a);
        // Passes if at least one sample is not zero. Asking for no zeros at all would fail on an
        // intact take, since the sine starts at 0.
        EXPECT_NE (std::count (heard.begin(), heard.end(), 0.0f), (long) heard.size()) << what;
    }
    // The state after all chunks must still save to the same bytes, which also covers settings
    // that the loop doesn't look at.
    EXPECT_EQ (save (a), valid);
}

TEST_F (StateFixture, DamagedStoredBlocksCountAsEmpty)
{
    struct Case { const char* what; juce::String attributes; };
    // These chunks are well-formed on the outside and damaged in one block. Unlike the chunks of
    // the previous test they are accepted: the tempo of 100 is applied and the bad block is
    // treated as missing.
    const Case cases[] = {
        { "garbage base-64", "renderWav=\"12.@@@@\" mainComponentState=\"x\"" },
        { "declared size over the cap", "renderWav=\"999999999.AAAA\"" },
        { "document that is not XML", "mainComponentState=\"" + quimber::encodeMemoryBlock (textBlock ("not xml <<<")) + "\"" },
        { "WAV that is not a WAV", "renderWav=\"" + quimber::encodeMemoryBlock (textBlock ("RIFF....WAVEjunk")) + "\"" },
        { "document with a binary attribute", "mainComponentState=\""
              + quimber::encodeMemoryBlock (textBlock ("<QuimberFullState autoRegenerateOnChange=\"1\" base64:x=\"-1.\"/>")) + "\"" },
        { "document with a binary attribute deep inside", "mainComponentState=\""
              + quimber::encodeMemoryBlock (textBlock ("<QuimberFullState><CreativeWorkflow><Take slot=\"-1\" base64:wav=\"4000000000.\"/></CreativeWorkflow></QuimberFullState>")) + "\"" },
    };
    for (const auto& c : cases)
    {
        QuimberAudioProcessor p;
        p.prepareToPlay (48000, 256);
        EXPECT_NO_THROW (restore (p, chunkFromXml ("<QuimberState bpm=\"100\" " + c.attributes + "/>"))) << c.what;
        EXPECT_FLOAT_EQ (p.getParameterValue ("bpm"), 100.0f) << c.what;
        EXPECT_TRUE (p.getRenderWav().isEmpty()) << c.what;
        // A rejected document is replaced by a new one with the usual root, so the state still
        // parses and no binary attribute is passed on from the old text.
        auto doc = juce::parseXML (p.getMainComponentState().toString());
        ASSERT_NE (doc, nullptr) << c.what;
        EXPECT_TRUE (doc->hasTagName ("QuimberFullState")) << c.what;
        EXPECT_FALSE (doc->toString().contains ("base64:")) << c.what;
    }
}

TEST_F (StateFixture, RestoreSilencesAndStopsEverything)
{
    ASSERT_TRUE (a.installRenderedWav (noiseWav (48000), 120.0));
    a.setPreviewPlaying (true);
    Access::auditionPlayer (a).previewPlaying = true;
    Access::auditionSource (a) = 1;
    // The chunk has no render, so restoring it must clear the installed take as well as stop both
    // players.
    restore (a, chunkFromXml ("<QuimberState bpm=\"120\"/>"));
    EXPECT_FALSE (a.isPreviewPlaying());
    EXPECT_FALSE (Access::auditionPlayer (a).previewPlaying.load());
    EXPECT_EQ (a.getAuditionSource(), -1);
    EXPECT_TRUE (a.getPerformanceControls().stopRequested.load());
    EXPECT_TRUE (a.getRenderWav().isEmpty());
    for (float s : listen (a))
        ASSERT_EQ (s, 0.0f);
}

TEST_F (StateFixture, RestoreInvalidatesRunningRegenerationAndRequests)
{
    const auto before = Access::stateGeneration (a).load();
    Access::regenerateRequested (a) = true;
    Access::stateDirty (a) = true;
    restore (a, chunkFromXml ("<QuimberState/>"));
    // A single restore moves the generation by exactly one, so work that began under the earlier
    // number can be told apart from the present state.
    EXPECT_EQ (Access::stateGeneration (a).load(), before + 1);
    EXPECT_FALSE (Access::regenerateRequested (a).load());
    EXPECT_FALSE (Access::stateDirty (a).load());
    // No block has run since the restore, so the baseline reset is still pending. Restored
    // parameter values are then not mistaken for a change made by the user.
    EXPECT_TRUE (Access::resetChangeBaseline (a).load());
}

// Older chunks hold no render but name a WAV file in the document. This fixture writes such a file
// to the processor's temporary folder, with a random part in its name so that parallel runs don't
// collide.
struct LegacyFixture : StateFixture
{
    juce::File renderFile;
    juce::MemoryBlock wav = noiseWav (48000, 4800);

    void SetUp() override
    {
        // An override hides the base version, so it is called explicitly; otherwise a and b would
        // not be prepared.
        StateFixture::SetUp();
        auto folder = QuimberAudioProcessor::temporaryFolder();
        folder.createDirectory();
        renderFile = folder.getChildFile ("quimber_render_" + juce::Uuid().toString() + ".wav");
        ASSERT_TRUE (renderFile.replaceWithData (wav.getData(), wav.getSize()));
    }
    void TearDown() override { renderFile.deleteFile(); }

    // The extra attributes go on the outer chunk, not into the document. The document's flags,
    // host sync 0 and MIDI 1, are the opposite of what a fresh instance has, so it is visible
    // whether they were read.
    juce::MemoryBlock legacyChunk (const juce::String& path, const juce::String& extraAttributes)
    {
        const std::unique_ptr<juce::XmlElement> pathText (juce::XmlElement::createTextElement (path)); // the caller owns it
        const auto doc = "<QuimberFullState hostSyncEnabled=\"0\" midiTriggerEnabled=\"1\" lastRemixPath=\""
                         + pathText->getText().replace ("\"", "&quot;") + "\"/>";
        return chunkFromXml ("<QuimberState bpm=\"120\" " + extraAttributes + " mainComponentState=\""
                             + quimber::encodeMemoryBlock (textBlock (doc)) + "\"/>");
    }
};

TEST_F (LegacyFixture, OlderChunkTakesRenderAndFlagsFromDocument)
{
    restore (a, legacyChunk (renderFile.getFullPathName(), ""));
    EXPECT_EQ (a.getRenderWav(), wav);
    EXPECT_FALSE (a.isHostSync());
    EXPECT_TRUE (a.isMidiEnabled());
}

TEST_F (LegacyFixture, ChunkValuesWinOverDocumentFallbacks)
{
    // The fallback works per value: host sync is in the chunk and wins over the document's 0,
    // while the MIDI flag is absent and still comes from the document.
    restore (a, legacyChunk (renderFile.getFullPathName(), "hostSync=\"1\""));
    EXPECT_TRUE (a.isHostSync());
    EXPECT_TRUE (a.isMidiEnabled());

    // With a render in the chunk the document is not consulted at all.
    const auto other = noiseWav (48000, 2400);
    restore (b, legacyChunk (renderFile.getFullPathName(), "renderWav=\"" + quimber::encodeMemoryBlock (other) + "\""));
    EXPECT_EQ (b.getRenderWav(), other);
    // These are the values of a fresh instance, the reverse of the document's 0 and 1, so the
    // flags were not taken from it.
    EXPECT_TRUE (b.isHostSync());
    EXPECT_FALSE (b.isMidiEnabled());
}

TEST_F (LegacyFixture, OnlyOurOwnRenderFilesAreRead)
{
    const auto elsewhere = juce::File::createTempFile (".wav");
    ASSERT_TRUE (elsewhere.replaceWithData (wav.getData(), wav.getSize()));
    const auto wrongName = QuimberAudioProcessor::temporaryFolder().getChildFile ("notes.wav");
    ASSERT_TRUE (wrongName.replaceWithData (wav.getData(), wav.getSize()));

    // The first two files exist and hold a valid WAV, so they can only be refused for their folder
    // or their name. The others are a path with no file, a relative path and a network share.
    for (const auto& path : { elsewhere.getFullPathName(), wrongName.getFullPathName(),
                              renderFile.getFullPathName() + ".missing", juce::String ("relative/quimber_render_x.wav"),
                              juce::String ("//server/share/quimber_render_00000000000000000000000000000000.wav") })
    {
        QuimberAudioProcessor p;
        restore (p, legacyChunk (path, ""));
        EXPECT_TRUE (p.getRenderWav().isEmpty()) << path;
    }
    elsewhere.deleteFile();
    wrongName.deleteFile();
}

TEST (ProcessorStateSave, OversizedDocumentShedsTakesToFit)
{
    auto take = [] (int slot, int bytes)
    {
        return "<Take slot=\"" + juce::String (slot) + "\" wav=\"" + juce::String::repeatedString ("A", bytes) + "\"/>";
    };
    // The takes need 1,023 or 1,024 bytes each, 5,116 in total, and the render copy adds another
    // 3,000.
    const juce::String doc = "<QuimberFullState renderWav=\"" + juce::String::repeatedString ("B", 3000) + "\">"
                             + "<Controls bpm=\"120\"/><CreativeWorkflow seed=\"5\">" + take (-1, 1000) + take (0, 1000)
                             + take (1, 1000) + take (2, 1000) + take (3, 1000) + "</CreativeWorkflow></QuimberFullState>";
    const auto block = textBlock (doc);

    EXPECT_EQ (QuimberAudioProcessor::fitUiStateForSave (block, block.getSize()), block); // fits: unchanged

    // With the render copy gone, three takes need 3,070 bytes and leave room for the surrounding
    // elements, while four need 4,093 and exceed 3,500.
    const auto fitted = QuimberAudioProcessor::fitUiStateForSave (block, 3500);
    ASSERT_LE (fitted.getSize(), 3500u);
    auto xml = juce::parseXML (fitted.toString());
    ASSERT_NE (xml, nullptr);
    EXPECT_FALSE (xml->hasAttribute ("renderWav"));
    auto* workflow = xml->getChildByName ("CreativeWorkflow");
    ASSERT_NE (workflow, nullptr);
    // Slots are collected in document order, so this checks the order of the remaining takes as
    // well as which ones remain.
    juce::StringArray slots;
    for (auto* t : workflow->getChildIterator())
        slots.add (t->getStringAttribute ("slot"));
    EXPECT_EQ (slots.joinIntoString (","), "-1,0,1"); // the render copy, then V4 and V3 went first
    EXPECT_NE (xml->getChildByName ("Controls"), nullptr);

    // If the limit can't be met, the result is empty and never a cut-off document. Text that isn't
    // XML has no takes to give up, so it goes straight to empty when it is too long.
    EXPECT_TRUE (QuimberAudioProcessor::fitUiStateForSave (block, 100).isEmpty());
    EXPECT_TRUE (QuimberAudioProcessor::fitUiStateForSave (textBlock (juce::String::repeatedString ("x", 200)), 100).isEmpty());
}
