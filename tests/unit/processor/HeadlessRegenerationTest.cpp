/*
 * Tests how the processor makes new takes when no editor window is there to do it. A fixture
 * writes a drum WAV, wraps a session document that points to it in a host state chunk and restores
 * that chunk. A regeneration is then requested, either by moving a parameter and running audio
 * blocks or by setting the request flag directly, and it is carried out in the background, during
 * a save or by a direct call. Results are read back from the stored document, where the new take
 * is the first child of "CreativeWorkflow". Other tests cover the cases in which nothing may be
 * generated and the choice between stored and newly detected slices.
 */
#include <gtest/gtest.h>

#include "tests/unit/common/RecordsTestData.h"
#include "tests/unit/common/TestAudio.h"
#include "engine/audio/ContentFingerprint.h"
#include "engine/records/UiDocumentValues.h"
#include "tests/unit/common/ProcessorTestAccess.h"
#include "engine/records/RenderedTake.h"
#include "processor/QuimberAudioProcessor.h"

#include <chrono>
#include <cmath>
#include <thread>

using Access = ProcessorTestAccess;

using quimber::test::makeAudio;
using quimber::test::makeWav;
using quimber::test::writeDrumSource;

namespace
{
// Packs the document as the processor's state chunk holds it: Base64 text in an attribute of
// "QuimberState", next to the host sync flag, in JUCE's binary XML form.
juce::MemoryBlock chunkWithDocument (const juce::ValueTree& document, bool hostSync = false)
{
    const auto text = document.toXmlString();
    juce::MemoryBlock doc (text.toRawUTF8(), text.getNumBytesAsUTF8());
    juce::XmlElement state ("QuimberState");
    state.setAttribute ("hostSync", hostSync ? "1" : "0");
    state.setAttribute ("mainComponentState", doc.toBase64Encoding());
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (state, chunk);
    return chunk;
}

// Text that does not parse gives an invalid tree. Its properties read as empty values, so a test
// fails on its expectation instead of crashing.
juce::ValueTree parseDocument (const juce::MemoryBlock& block)
{
    auto xml = juce::parseXML (block.toString());
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

// The processor is declared after the folder and source, so it is destroyed before them, but
// TearDown deletes the folder while the processor still exists.
struct HeadlessFixture : ::testing::Test
{
    juce::TemporaryFile folderHolder;
    juce::File folder;
    juce::File source;
    QuimberAudioProcessor p;
    juce::AudioBuffer<float> block { 2, 256 };
    juce::MidiBuffer midi;

    void SetUp() override
    {
        folder = folderHolder.getFile();
        // TemporaryFile only reserves an unused path, which becomes a directory here.
        folder.createDirectory();
        source = writeDrumSource (folder, "drums.wav");
        p.prepareToPlay (48000, 256);
    }
    void TearDown() override { folder.deleteRecursively(); }

    // Builds the smallest session these tests need. Tempo is fixed at 120, so any other tempo in a
    // result came from elsewhere, and the empty B path leaves A as the only source.
    juce::ValueTree document (bool autoRegenerate, const juce::String& seed, bool seedLock, int preset = 3)
    {
        juce::ValueTree doc ("QuimberFullState");
        doc.setProperty ("autoRegenerateOnChange", autoRegenerate, nullptr);
        doc.setProperty ("sampleAPath", source.getFullPathName(), nullptr);
        doc.setProperty ("sampleBPath", "", nullptr);
        juce::ValueTree controls ("Controls");
        controls.setProperty ("bpm", 120.0, nullptr);
        controls.setProperty ("preset", preset, nullptr);
        doc.appendChild (controls, nullptr);
        juce::ValueTree workflow ("CreativeWorkflow");
        workflow.setProperty ("seed", seed, nullptr);
        workflow.setProperty ("seedLock", seedLock, nullptr);
        doc.appendChild (workflow, nullptr);
        return doc;
    }

    void restore (const juce::ValueTree& doc, bool hostSync = false)
    {
        const auto chunk = chunkWithDocument (doc, hostSync);
        p.setStateInformation (chunk.getData(), (int) chunk.getSize());
    }

    // Takes plain units, such as 7 for a pattern, and converts them to the 0 to 1 range that
    // setValueNotifyingHost expects.
    void setParameter (juce::RangedAudioParameter* parameter, float plain)
    {
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    // Runs audio blocks until the stored document changes (a new take arrived) or time runs out.
    bool waitForNewTake (const juce::MemoryBlock& before, int maxMs = 20000)
    {
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds (maxMs))
        {
            // Audio keeps running while the take is made, and the short sleep below leaves time
            // for the background work. Callers must copy the old document before they trigger the
            // change, or a fast take could be missed.
            p.processBlock (block, midi);
            if (p.getMainComponentState() != before)
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        return false;
    }

    // Returns an invalid tree while the workflow has no take yet.
    juce::ValueTree currentTake()
    {
        const auto doc = parseDocument (p.getMainComponentState());
        const auto workflow = doc.getChildWithName ("CreativeWorkflow");
        return workflow.getNumChildren() > 0 ? workflow.getChild (0) : juce::ValueTree();
    }
};
} // namespace

TEST_F (HeadlessFixture, RemixTriggerMakesANewTakeWithANewSeed)
{
    restore (document (false, "12345", false));
    EXPECT_TRUE (Access::sampleFilesPresent (p).load());
    // One block with the trigger at rest, so that raising it afterwards is seen as a change.
    p.processBlock (block, midi);
    const auto before = p.getMainComponentState();

    setParameter (Access::parameter (p, "remixTrigger"), 1.0f);
    ASSERT_TRUE (waitForNewTake (before));

    const auto doc = parseDocument (p.getMainComponentState());
    const auto workflow = doc.getChildWithName ("CreativeWorkflow");
    // Without the seed lock a remix has to pick another seed, and zero is not accepted as one.
    EXPECT_NE (workflow["seed"].toString(), "12345");
    EXPECT_NE (workflow["seed"].toString(), "0");
    const auto take = currentTake();
    EXPECT_EQ ((int) take["slot"], -1);
    const auto parsed = quimber::RenderedTake::fromValueTree (take, false);
    ASSERT_NE (parsed, nullptr);
    // The take and the document have to name the same seed, or the session could not reproduce
    // what is playing.
    EXPECT_EQ (juce::String (parsed->seed), workflow["seed"].toString());
    EXPECT_TRUE (parsed->arrangement.isValid());
    // Host sync is off, so the tempo comes from the document's controls.
    EXPECT_DOUBLE_EQ ((double) doc["currentBPM"], 120.0);
    EXPECT_TRUE (doc["renderWav"].toString().isNotEmpty());

    // The take is installed and playing, and the performance engine has it in slot 0.
    EXPECT_EQ (p.getRenderWav(), parsed->wav);
    EXPECT_NE (p.getAssetSet().assets[0], nullptr);
    juce::MemoryBlock pending;
    // The new document is also left pending, ready for a window that opens later.
    EXPECT_TRUE (p.takePendingEditorState (pending));
}

// Follows the same path as the remix test but with the seed locked. The wait still ends, because
// the added take alters the document even though seed 777 stays.
TEST_F (HeadlessFixture, KeepChoicesKeepsTheSeed)
{
    restore (document (false, "777", true));
    p.processBlock (block, midi);
    const auto before = p.getMainComponentState();
    setParameter (Access::parameter (p, "remixTrigger"), 1.0f);
    ASSERT_TRUE (waitForNewTake (before));
    EXPECT_EQ (parseDocument (p.getMainComponentState()).getChildWithName ("CreativeWorkflow")["seed"].toString(), "777");
}

TEST_F (HeadlessFixture, PatternChangeRegeneratesWithThatStyleAndStoredSeed)
{
    auto doc = document (true, "4242", false, 3);
    doc.getChildWithName ("CreativeWorkflow").setProperty ("custom", true, nullptr);
    doc.getChildWithName ("CreativeWorkflow").setProperty ("pattern", "1111111111111111", nullptr);
    restore (doc);
    setParameter (Access::parameter (p, "pattern"), 3.0f);
    p.processBlock (block, midi); // baseline
    // The document and the parameter both start at style 3. Clearing the flag after the baseline
    // block leaves the move to 7 as the only change that can cause a take.
    Access::stateDirty (p) = false;
    const auto before = p.getMainComponentState();

    setParameter (Access::parameter (p, "pattern"), 7.0f);
    ASSERT_TRUE (waitForNewTake (before));
    const auto after = parseDocument (p.getMainComponentState());
    const auto controls = after.getChildWithName ("Controls");
    EXPECT_EQ ((int) controls["preset"], 7);
    EXPECT_FALSE ((bool) controls["custom"]);
    // The seed is not locked here, yet 4242 survives: a style change reuses the stored seed, and
    // only the remix trigger draws a new one.
    EXPECT_EQ (after.getChildWithName ("CreativeWorkflow")["seed"].toString(), "4242");
}

TEST_F (HeadlessFixture, IgnoredChangesAndAttachedEditorsDoNotRegenerate)
{
    // The first two cases each move one value away from the baseline of pattern 3 and 120 bpm. The
    // third moves both, with automatic regeneration off.
    struct Case { const char* what; bool autoRegen; float pattern; float bpm; bool hostSync; };
    const Case cases[] = {
        { "style index out of range", true, 95.0f, 120.0f, false },
        { "tempo moved with host sync on", true, 3.0f, 130.0f, true },
        { "automatic regeneration off", false, 7.0f, 130.0f, false },
    };
    for (const auto& c : cases)
    {
        // A new processor for each case keeps flags and baselines from carrying over.
        QuimberAudioProcessor local;
        local.prepareToPlay (48000, 256);
        const auto chunk = chunkWithDocument (document (c.autoRegen, "5", false), c.hostSync);
        local.setStateInformation (chunk.getData(), (int) chunk.getSize());
        setParameter (Access::parameter (local, "pattern"), 3.0f);
        // This block records the baseline; the second one, after both parameters are set, is where
        // a change would be noticed.
        local.processBlock (block, midi);
        setParameter (Access::parameter (local, "pattern"), c.pattern);
        setParameter (Access::parameter (local, "bpm"), c.bpm);
        local.processBlock (block, midi);
        EXPECT_FALSE (Access::stateDirty (local).load()) << c.what;
        EXPECT_FALSE (Access::regenerateHeadless (local)) << c.what;
    }

    // With a window attached the request goes back to it.
    restore (document (true, "5", false));
    // Only the flag is set, with no real window behind it, because the flag alone must stop
    // headless work.
    Access::editorAttached (p) = true;
    Access::regenerateRequested (p) = true;
    EXPECT_FALSE (Access::regenerateHeadless (p));
    // The refused request has to stay set, otherwise the window would never learn of it.
    EXPECT_TRUE (Access::regenerateRequested (p).load());
}

TEST_F (HeadlessFixture, SaveRegeneratesAPendingTakeFirst)
{
    restore (document (true, "99", false));
    p.processBlock (block, midi);
    Access::regenerateRequested (p) = true;
    // Stop the worker from winning the race: run the save's regeneration directly.
    juce::MemoryBlock chunk;
    // The save handles the request before it writes, so the chunk already holds the new render
    // when the call returns.
    p.getStateInformation (chunk);
    EXPECT_FALSE (Access::regenerateRequested (p).load());
    EXPECT_FALSE (p.getRenderWav().isEmpty());
    QuimberAudioProcessor other;
    other.setStateInformation (chunk.getData(), (int) chunk.getSize());
    // Identical WAV bytes in a second processor show that the render travels within the chunk.
    EXPECT_EQ (other.getRenderWav(), p.getRenderWav());
}

TEST_F (HeadlessFixture, HostTempoIsUsedWithHostSync)
{
    struct Case { double hostTempo; double expected; };
    // A host tempo of 128 is used as it is. 320 is rejected, not limited to a maximum, so the take
    // falls back to the document's 120.
    for (const auto& c : { Case { 128.0, 128.0 }, Case { 320.0, 120.0 } })
    {
        QuimberAudioProcessor local;
        local.prepareToPlay (48000, 256);
        const auto chunk = chunkWithDocument (document (false, "3", false), true);
        local.setStateInformation (chunk.getData(), (int) chunk.getSize());
        Access::hostBpm (local) = c.hostTempo;
        Access::hostBpmValid (local) = true;
        Access::regenerateRequested (local) = true;
        ASSERT_TRUE (Access::regenerateHeadless (local)) << c.hostTempo;
        EXPECT_DOUBLE_EQ ((double) parseDocument (local.getMainComponentState())["currentBPM"], c.expected);
    }
}

TEST_F (HeadlessFixture, MissingSourcesGenerateNothing)
{
    auto doc = document (false, "5", false);
    // This file is never created, so the path is well formed but leads nowhere.
    doc.setProperty ("sampleAPath", folder.getChildFile ("gone.wav").getFullPathName(), nullptr);
    restore (doc);
    EXPECT_FALSE (Access::sampleFilesPresent (p).load());
    Access::regenerateRequested (p) = true;
    EXPECT_FALSE (Access::regenerateHeadless (p));
    EXPECT_TRUE (p.getRenderWav().isEmpty());

    // One source there and the other away: a take without it would replace the session's own.
    doc.setProperty ("sampleAPath", source.getFullPathName(), nullptr);
    doc.setProperty ("sampleBPath", folder.getChildFile ("gone.wav").getFullPathName(), nullptr);
    restore (doc);
    // Copied after the restore, so the comparison at the end proves that the refused attempt left
    // the document untouched.
    const auto before = p.getMainComponentState();
    Access::regenerateRequested (p) = true;
    EXPECT_FALSE (Access::regenerateHeadless (p));
    EXPECT_TRUE (p.getRenderWav().isEmpty());
    EXPECT_EQ (p.getMainComponentState(), before);
}

// Slices stored with a session may be reused only if they belong to the audio now on disk. The
// file's key shows that while the file is unmodified; after a touch, the content hash has to show
// it instead.
TEST_F (HeadlessFixture, StoredSlicesApplyToATouchedSourceWithTheSameBytes)
{
    // The document as the window writes it: the source's key and content hash, its slices in "LiveEngine".
    const auto input = quimber::RegularFileInput::open (source);
    ASSERT_NE (input, nullptr);
    const auto hash = quimber::fingerprintContent (*input);
    ASSERT_TRUE (hash.has_value());
    const auto savedTime = source.getLastModificationTime();
    // Built while the file still has its original modification time, so the touched cases below no
    // longer match it.
    const auto key = quimber::uidoc::sourceKeyEntry (source) + "|0|0;";
    // Each slice ends where the next one starts, and the last ends at 88200: 0 to 3000, 3000 to
    // 7000, 7000 to 20000, 20000 to 88200. The test relies on detection in the drum file giving
    // different starts.
    const std::vector<std::int64_t> storedStarts { 0, 3000, 7000, 20000 };

    const auto stored = [&] (bool withHash, bool withListOfA)
    {
        auto doc = document (false, "5", false);
        doc.setProperty ("sourceKey", key, nullptr);
        if (withHash)
            doc.setProperty ("sampleAHash", quimber::uidoc::formatContentHash (*hash), nullptr);
        quimber::RenderedTake take;
        take.pattern = "1020102010201020";
        for (size_t i = 0; i < storedStarts.size(); ++i)
            take.slices[0].push_back (quimber::test::makeSlice (storedStarts[i], i + 1 < storedStarts.size() ? storedStarts[i + 1] : 88200, 0));
        // When false, the list counts as not stored, even though the slices above were added to
        // the take.
        take.slicesKnown[0] = withListOfA;
        juce::ValueTree liveEngine ("LiveEngine");
        liveEngine.appendChild (quimber::RenderedTake::toValueTree (take), nullptr);
        doc.appendChild (liveEngine, nullptr);
        return doc;
    };

    struct Case
    {
        const char* what;
        bool touched, withHash, withListOfA;
        bool storedSlices; // else the ones detected in the file
    };
    // Stored slices win in the first two cases, through the key and then through the hash. The
    // third has neither to rely on, and the fourth has no valid list, so both fall back to
    // detection.
    const Case cases[] = {
        { "as saved", false, true, true, true },
        { "touched, the same bytes", true, true, true, true },
        { "touched, a document without the hash", true, false, true, false },
        { "as saved, no list stored for A", false, true, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The time is set in every case, not just the touched ones, because all cases share one
        // file and an earlier touch would carry over.
        ASSERT_TRUE (source.setLastModificationTime (c.touched ? savedTime + juce::RelativeTime::hours (1) : savedTime));
        QuimberAudioProcessor local;
        local.prepareToPlay (48000, 256);
        const auto chunk = chunkWithDocument (stored (c.withHash, c.withListOfA));
        local.setStateInformation (chunk.getData(), (int) chunk.getSize());
        Access::regenerateRequested (local) = true;
        juce::MemoryBlock saved;
        local.getStateInformation (saved); // regenerates first

        const auto workflow = parseDocument (local.getMainComponentState()).getChildWithName ("CreativeWorkflow");
        // Reads the newly made take from the workflow, not the stored one under "LiveEngine",
        // which would match in every case.
        const auto take = quimber::RenderedTake::fromValueTree (workflow.getChild (0), false);
        ASSERT_NE (take, nullptr);
        std::vector<std::int64_t> starts;
        for (const auto& slice : take->slices[0])
            starts.push_back (slice.start);
        // An empty list also differs from the stored starts, so without this check the detection
        // cases would pass with no slices at all.
        EXPECT_FALSE (starts.empty());
        EXPECT_EQ (starts == storedStarts, c.storedSlices);
    }
}
