/*
 * Exercises the source side of the remix engine: loading audio into slots, slicing it at onsets,
 * editing, selecting, saving and restoring slices, resampling, setter limits and change
 * broadcasts. Tests in the fixture write their inputs to a scratch folder, load them into a new
 * engine and compare its state before and after an operation. Two slice lists run through the
 * tests: the current one, which takes edits and selections, and the saved one, which holds what
 * the detector found. A source has to be loaded before slices can be edited, and a load or clear
 * resets the edits, so the order of calls inside a test matters.
 */
#include <gtest/gtest.h>

#include "tests/unit/common/AllocationCounter.h"
#include "tests/unit/common/CommandLineTools.h"
#include "tests/unit/common/TestAudio.h"
#include "tests/unit/common/ScratchFolder.h"
#include "engine/generation/RemixAudioProcessor.h"
#include "engine/audio/SampleRateConverter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using quimber::test::runTool;

// Differs from the engine's initial take rate of 44100, so a test can see that loading a source
// changed it.
constexpr double testRate = 48000.0;
constexpr int testFrames = 144000; // 3 s

// Decaying noise bursts every 250 ms from 100 ms on: clear onsets with silence between them.
juce::AudioBuffer<float> burstAudio (int channels = 2, int frames = testFrames, double rate = testRate)
{
    // A fixed seed makes the noise the same on each call, so two files written from this function
    // hold the same bursts and detection can be compared between them.
    std::uint32_t noise = 12345;
    // The signal is built once in mono and handed to the channels requested, so the channels are
    // identical and the onsets coincide. Frames outside the bursts keep the zero they start with.
    std::vector<float> mono ((size_t) frames, 0.0f);
    const auto burstLength = (int) (0.05 * rate);

    // With the default 144000 frames the starts run 0.1, 0.35, 0.6 up to 2.85 s, which gives 12
    // bursts. The first begins at about frame 4800, the second at about 16800.
    for (double t = 0.1; t * rate < frames; t += 0.25)
    {
        const auto first = (int) (t * rate);
        // The second condition stops a burst that would run past the end of the buffer, which
        // matters for short lengths.
        for (int i = 0; i < burstLength && first + i < frames; ++i)
        {
            // Unsigned arithmetic wraps on overflow by definition, and the generator relies on
            // that.
            noise = noise * 1664525u + 1013904223u;
            // Dropping the low 8 bits leaves a 24-bit value; dividing by 2^23 maps it to 0..2, and
            // subtracting 1 centres it on zero.
            const float white = (float) (noise >> 8) / 8388608.0f - 1.0f;
            // The level falls by a factor of e every 10 ms, so after the 50 ms of a burst it is
            // down to about 0.7 % and the cut to silence makes no second onset.
            mono[(size_t) (first + i)] = 0.8f * white * std::exp (-(float) i / (float) (0.01 * rate));
        }
    }

    return quimber::test::makeAudio (channels, frames, [&] (int, int i) { return mono[(size_t) i]; });
}

// Collects the log while it lives.
struct LogCapture : juce::Logger
{
    // The previous logger is read before this one replaces it. The destructor puts it back, so
    // captures must end in the reverse order of their creation.
    LogCapture() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (previous); }
    void logMessage (const juce::String& message) override { lines.add (message); }

    // Not owned; it has to outlive the capture, and may be null when no logger was set.
    juce::Logger* previous;
    juce::StringArray lines;
};

// Counts callbacks as they are delivered. Change messages are asynchronous and several may merge
// into one, so a test calls dispatchPendingMessages before it reads the count.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// Gives each test its own scratch folder and the helpers that put input files there.
class RemixSourcesTest : public ::testing::Test
{
protected:
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    // Replaces a file of the same name. The check is an EXPECT because the fatal ASSERT macros
    // need a function that returns void; after a failed write the caller goes on with the file it
    // got.
    juce::File writeFile (const juce::String& name, const juce::MemoryBlock& bytes) const
    {
        const auto f = file (name);
        EXPECT_TRUE (f.replaceWithData (bytes.getData(), bytes.getSize()));
        return f;
    }

    juce::File writeWav (const juce::String& name, const juce::AudioBuffer<float>& audio, double rate, int bits = 24) const
    {
        return writeFile (name, quimber::test::makeWav (audio, rate, bits));
    }

    // Source A loaded with the burst file.
    juce::File loadBursts (RemixAudioProcessor& engine, int index = 0) const
    {
        // Returning the file lets a test load the same audio again into another engine.
        const auto f = writeWav ("bursts.wav", burstAudio(), testRate);
        EXPECT_TRUE (engine.loadSource (f, index));
        return f;
    }

    // Must stay declared before folder, since members are initialised in declaration order and
    // folder is taken from it.
    quimber::test::ScratchFolder scratch;
    juce::File folder = scratch.get();
};

// Compares position and the two flags, not the features such as energy. The size check returns
// from this helper alone, so the calling test continues after a mismatch.
void expectSameStarts (const std::vector<Slice>& a, const std::vector<Slice>& b)
{
    ASSERT_EQ (a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ (a[i].start, b[i].start) << i;
        EXPECT_EQ (a[i].end, b[i].end) << i;
        EXPECT_EQ (a[i].manual, b[i].manual) << i;
        EXPECT_EQ (a[i].rangeBoundary, b[i].rangeBoundary) << i;
    }
}

// The tolerance is inclusive and counted in frames; 0 asks for an exact start.
bool anyStartNear (const std::vector<Slice>& slices, std::int64_t position, std::int64_t tol)
{
    return std::any_of (slices.begin(), slices.end(), [&] (const Slice& s) { return std::abs (s.start - position) <= tol; });
}

//==============================================================================
TEST_F (RemixSourcesTest, ConstructionSetsDefaultsAndCopiesThePatternList)
{
    // Has to exist before the engine, because the line looked for is logged during construction.
    LogCapture log;
    RemixAudioProcessor engine;

    EXPECT_TRUE (log.lines.contains ("Initialized 89 groove patterns from GroovePatternManager"));
    ASSERT_EQ (engine.getNumPatterns(), 89);
    GroovePatternManager library;
    // Samples both ends of the list and two neighbours in the middle, so a copy that is shifted by
    // one place shows up.
    for (int i : { 0, 28, 29, 88 })
    {
        EXPECT_EQ (engine.getPattern (i).roles, library.getPatternString (i).toStdString());
        EXPECT_EQ (engine.getPattern (i).name, library.getPatternName (i).toStdString());
    }
    // An index just outside 0..88 falls back to the first pattern on either side.
    EXPECT_EQ (engine.getPattern (-1).name, engine.getPattern (0).name);
    EXPECT_EQ (engine.getPattern (89).name, engine.getPattern (0).name);

    const auto& s = engine.getSettings();
    EXPECT_EQ (s.sensitivity[0], 0.5f);
    EXPECT_EQ (s.silenceProbability, 0.05f);
    EXPECT_EQ (s.shape, 50.0f);
    EXPECT_EQ (s.spread, 20.0f);
    EXPECT_EQ (s.timingMinMs, -0.8f);
    EXPECT_EQ (s.timingMaxMs, 0.8f);
    EXPECT_EQ (s.fills, 0.4f);
    EXPECT_EQ (s.varietyA, 4);
    EXPECT_EQ (s.varietyB, 4);
    EXPECT_EQ (engine.getTakeSampleRate(), 44100.0);
    EXPECT_EQ (engine.getSourceGeneration(), 0u);
    EXPECT_EQ (engine.eventCurves.phraseBars, 1);
    EXPECT_TRUE (engine.eventCurves.curves[0].isNeutral());
    EXPECT_EQ (engine.getSourceReader (0), nullptr);
}

// Every format of the basic set, made at run time by the usual command-line tools.
TEST_F (RemixSourcesTest, LoadsEveryBasicFormat)
{
    // The sine peaks at 0.5, so its RMS is 0.5 / sqrt(2), about 0.354, which the level check below
    // uses. The other formats are derived from this file.
    ASSERT_TRUE (runTool ("sox", { "-n", "-r", "44100", "-c", "2", file ("tone.wav").getFullPathName(), "synth", "1", "sine", "440", "vol", "0.5" }));
    ASSERT_TRUE (runTool ("lame", { "--quiet", "-b", "128", file ("tone.wav").getFullPathName(), file ("tone.mp3").getFullPathName() }));

    struct Case { const char* name; const char* formatName; };
    const Case cases[] = { { "tone.wav", "WAV file" }, { "tone.aiff", "AIFF file" }, { "tone.flac", "FLAC file" },
                           { "tone.ogg", "Ogg-Vorbis file" }, { "tone.mp3", "MP3 file" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto f = file (c.name);
        // The WAV and MP3 files exist by now; the remaining three are converted here when their
        // turn comes.
        if (! f.existsAsFile())
        {
            // ASSERT is needed here: without the converted file the load below would fail for a
            // reason that has nothing to do with the engine.
            ASSERT_TRUE (runTool ("sox", { file ("tone.wav").getFullPathName(), f.getFullPathName() }));
        }

        RemixAudioProcessor engine;
        // Loads into the second source, so the slice checks at the end also show that the first
        // one was left alone.
        ASSERT_TRUE (engine.loadSource (f, 1));
        ASSERT_NE (engine.getSourceReader (1), nullptr);
        EXPECT_EQ (engine.getSourceReader (1)->getFormatName(), c.formatName);
        EXPECT_EQ (engine.getSources().getSampleRate (1), 44100.0);
        EXPECT_EQ (engine.getTakeSampleRate(), 44100.0);

        const auto* buffer = engine.getSources().getBuffer (1);
        ASSERT_NE (buffer, nullptr);
        EXPECT_EQ (buffer->getNumChannels(), 2);
        // Lossy coders pad the start and end a little.
        EXPECT_GE (buffer->getNumSamples(), 44100 * 9 / 10);
        // With the line above this allows 39690 to 52920 frames for one second at 44100 Hz.
        EXPECT_LE (buffer->getNumSamples(), 44100 * 12 / 10);
        EXPECT_NEAR (buffer->getRMSLevel (0, 0, buffer->getNumSamples()), 0.5 / std::sqrt (2.0), 0.05);
        EXPECT_FALSE (engine.getSlices (1).empty());
        EXPECT_TRUE (engine.getSlices (0).empty());
    }
}

// Follows the generation counter through a source's life: 1 after the first load, 2 after the
// second, 3 after clearing. The edits between the loads do not raise it, since it still reads 2
// after them.
TEST_F (RemixSourcesTest, LoadingSetsTheSourceUpAndClearingEmptiesIt)
{
    RemixAudioProcessor engine;
    loadBursts (engine);

    EXPECT_EQ (engine.getSourceGeneration(), 1u);
    EXPECT_EQ (engine.getTakeSampleRate(), testRate);
    EXPECT_TRUE (engine.getSources().isLoaded (0));
    EXPECT_EQ (engine.getRange (0).rangeStart, 0.0);
    EXPECT_EQ (engine.getRange (0).rangeEnd, 1.0);
    EXPECT_EQ (engine.getSettings().sensitivity[0], 0.5f);
    EXPECT_TRUE (engine.getRemovedSeconds (0).empty());

    const auto& slices = engine.getSlices (0);
    ASSERT_GE (slices.size(), 8u);
    // Straight after a load the current list equals the detector's saved list; the two part once
    // edits or a selection come in.
    expectSameStarts (slices, engine.getSavedSlices (0));
    for (const auto& s : slices)
    {
        EXPECT_EQ (s.index, 0);
        EXPECT_EQ (s.source, 0);
    }
    // The first attack of the bursts is at 100 ms.
    EXPECT_NEAR ((double) slices.front().start, 0.1 * testRate, 0.002 * testRate);

    // Edits and a selection, then a fresh load resets them.
    ASSERT_TRUE (engine.removeSlice (0, 2));
    // Changes the range and then the sensitivity, so that with the removal above, three kinds of
    // state are off their defaults before the reload is checked.
    engine.detectSlicesInRange (0, 0.25, 0.75);
    ASSERT_TRUE (engine.redetectSlices (0, 0.8f));
    const auto f = writeWav ("again.wav", burstAudio(), testRate);
    ASSERT_TRUE (engine.loadSource (f, 0));
    EXPECT_EQ (engine.getSourceGeneration(), 2u);
    EXPECT_EQ (engine.getRange (0).rangeStart, 0.0);
    EXPECT_EQ (engine.getSettings().sensitivity[0], 0.5f);
    EXPECT_TRUE (engine.getRemovedSeconds (0).empty());

    engine.clearSource (0);
    EXPECT_EQ (engine.getSourceGeneration(), 3u);
    EXPECT_EQ (engine.getSourceReader (0), nullptr);
    EXPECT_EQ (engine.getSources().getBuffer (0), nullptr);
    EXPECT_EQ (engine.getSources().getSampleRate (0), 0.0);
    EXPECT_TRUE (engine.getSlices (0).empty());
    EXPECT_TRUE (engine.getSavedSlices (0).empty());

    // A bad index changes nothing.
    engine.clearSource (2);
    // Clearing index 2 is ignored, so the counter stays where the valid clear left it.
    EXPECT_EQ (engine.getSourceGeneration(), 3u);
    EXPECT_TRUE (engine.getSlices (5).empty());
    EXPECT_EQ (engine.getSourceReader (3), nullptr);
}

// Gives each bad file to a bare SourceSlots, which reports the exact reason, and then to an engine
// that already holds an edited source. The engine returns just a bool, so its part of the test is
// that buffer, reader, slices, range and removals are unchanged.
TEST_F (RemixSourcesTest, RefusedFilesLeaveThePreviousSourceAsItWas)
{
    using R = SourceSlots::LoadResult;

    // 21 minutes of 8 kHz mono, with real data behind the header.
    const std::uint32_t longFrames = 21 * 60 * 8000;
    auto longWav = quimber::test::wavHeader (1, 1, 8000, 8, longFrames);
    // 0x80 is the midpoint of unsigned 8-bit samples, so the 10,080,000 bytes are silence. They
    // are really present, which makes the length the reason for refusal and not a cut-off file.
    longWav.append (std::vector<char> (longFrames, (char) 0x80).data(), longFrames);

    // The last argument is the size of the data in bytes: 9 channels of 2 bytes for 100 frames.
    // The channel count is the one thing out of bounds here.
    auto nineChannels = quimber::test::wavHeader (1, 9, 44100, 16, 9 * 2 * 100);
    nineChannels.append (std::vector<char> (9 * 2 * 100, 0).data(), 9 * 2 * 100);

    auto lowRate = quimber::test::wavHeader (1, 1, 4000, 16, 2 * 4000);
    lowRate.append (std::vector<char> (2 * 4000, 0).data(), 2 * 4000);

    // One NaN in the middle of 1000 otherwise ordinary samples, so a check of the first or last
    // samples alone would miss it. The case table writes it with 32 bits so that the NaN survives
    // in the file.
    auto nanAudio = quimber::test::makeAudio (1, 1000, [] (int, int i) { return i == 500 ? std::numeric_limits<float>::quiet_NaN() : 0.1f; });

    // A header that claims 20 minutes at 384 kHz on 8 channels (14.7 GB as floats), in a file that
    // holds 75,000,000 of those frames (2.4 GB as floats; sparse, so it takes no room on disk).
    const auto hostile = quimber::test::wavHeader (1, 8, 384000, 8, 3686400000u);
    // One frame is 8 bytes, one for each channel, so the data part is 600,000,000 bytes long.
    const std::int64_t hostileSize = (std::int64_t) hostile.getSize() + 75000000LL * 8;

    // One minute of CD audio claimed, three bytes held: within the budget, but not one whole frame
    // (a file cut short loads the frames it holds).
    auto truncated = quimber::test::wavHeader (1, 2, 44100, 16, 44100 * 60 * 4);
    // The explicit length is needed because the text consists of zero bytes. A frame is 4 bytes
    // here, so 3 bytes fall one short.
    truncated.append ("\0\0\0", 3);

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        R expected;
        const char* logged;         // a text the refusal logs, or null
        std::int64_t sparseSize = 0; // the file grown to this size with a hole, when not 0
    };

    // The text case passes 16 bytes, the length of the words without the terminating null. The
    // hostile case expects the log to name the 75000000 frames that are in the file, not the
    // number its header claims.
    const Case cases[] = {
        { "long.wav", longWav, R::tooLong, nullptr },
        { "nine.wav", nineChannels, R::badChannelCount, nullptr },
        { "low.wav", lowRate, R::badSampleRate, nullptr },
        { "nan.wav", quimber::test::makeWav (nanAudio, 44100.0, 32), R::nonFinite, nullptr },
        { "text.wav", juce::MemoryBlock ("not audio at all", 16), R::unknownFormat, nullptr },
        { "hostile.wav", hostile, R::overBudget, "holds 8 channels x 75000000 frames", hostileSize },
        { "truncated.wav", truncated, R::truncated, "holds only 3 bytes" },
    };

    RemixAudioProcessor engine;
    loadBursts (engine);
    // A removal and a narrowed range put the engine in a state that a reset or a new detection
    // would visibly change.
    ASSERT_TRUE (engine.removeSlice (0, 1));
    engine.detectSlicesInRange (0, 0.1, 0.9);

    // The slice lists are copied because the engine's own lists could change underneath. Buffer
    // and reader are kept as pointers, since a refused load must leave the very same objects in
    // place.
    const auto slicesBefore = engine.getSlices (0);
    const auto savedBefore = engine.getSavedSlices (0);
    const auto* bufferBefore = engine.getSources().getBuffer (0);
    const auto* readerBefore = engine.getSourceReader (0);
    const auto generationBefore = engine.getSourceGeneration();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto f = writeFile (c.name, c.bytes);
        if (c.sparseSize > 0)
        {
            std::error_code error;
            // Growing the file leaves a hole that reads as zeros, so the size is reached without
            // writing the data.
            std::filesystem::resize_file (f.getFullPathName().toStdString(), (std::uintmax_t) c.sparseSize, error);
            ASSERT_FALSE (error) << error.message();
        }

        SourceSlots slots;
        LogCapture log;
        // The streamed text is evaluated just when the check fails, so on success loadFile runs
        // once and the first log line below belongs to that call.
        EXPECT_EQ (slots.loadFile (f, 0), c.expected) << SourceSlots::describe (slots.loadFile (f, 0));
        EXPECT_EQ (slots.getBuffer (0), nullptr);

        if (c.logged != nullptr)
        {
            ASSERT_FALSE (log.lines.isEmpty());
            // Read before the engine tries the same file, because that load runs while the capture
            // is still installed.
            EXPECT_TRUE (log.lines[0].startsWith ("Source file refused: " + juce::String (c.name))) << log.lines[0];
            EXPECT_TRUE (log.lines[0].contains (c.logged)) << log.lines[0];
        }

        EXPECT_FALSE (engine.loadSource (f, 0));
        EXPECT_EQ (engine.getSources().getBuffer (0), bufferBefore);
        EXPECT_EQ (engine.getSourceReader (0), readerBefore);
        EXPECT_EQ (engine.getSources().getSampleRate (0), testRate);
        EXPECT_EQ (engine.getSourceGeneration(), generationBefore);
        expectSameStarts (engine.getSlices (0), slicesBefore);
        expectSameStarts (engine.getSavedSlices (0), savedBefore);
        // The one removal made before the loop is still remembered.
        EXPECT_EQ (engine.getRemovedSeconds (0).size(), 1u);
        EXPECT_EQ (engine.getRange (0).rangeStart, 0.1);
    }

    SourceSlots slots;
    EXPECT_EQ (slots.loadFile (file ("missing.wav"), 0), R::notAFile);
    // A folder exists but is not a file, and gives the same result as a missing path.
    EXPECT_EQ (slots.loadFile (folder, 0), R::notAFile);
    // bursts.wav is valid and was written by loadBursts, so the index is what gets refused. Index
    // 2 is still accepted, as the spare slot test shows.
    EXPECT_EQ (slots.loadFile (file ("bursts.wav"), 3), R::badIndex);
    EXPECT_EQ (slots.loadFile (file ("bursts.wav"), -1), R::badIndex);
}

namespace
{
// A WAV or AIFF file of real audio with one more chunk after it whose header states `length`
// bytes while `held` follow; the file's own length field covers it, so a reader walks into it.
juce::MemoryBlock withChunkAfterTheAudio (bool aiff, const char* tag, std::uint32_t length, std::uint32_t held)
{
    // 4410 mono frames of 16 bits make 8820 bytes, an even number, so no padding byte is due
    // before the next chunk.
    const auto audio = quimber::test::makeAudio (1, 4410, [] (int, int i) { return 0.3f * std::sin ((float) i * 0.05f); });
    juce::MemoryBlock bytes;
    if (aiff)
    {
        auto out = std::make_unique<juce::MemoryOutputStream> (bytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::AiffAudioFormat().createWriterFor (out.get(), 44100.0, 1, 16, {}, 0));
        EXPECT_NE (writer, nullptr);
        // The writer has taken over the stream, so the unique_ptr must let go or the stream would
        // be deleted twice.
        out.release();
        // The writer is destroyed at the end of this block, which completes the file and its
        // stream before more bytes are appended to the same memory.
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    else
    {
        bytes = quimber::test::makeWav (audio, 44100.0, 16);
    }

    juce::MemoryOutputStream chunk;
    // A chunk starts with its four-character tag and a 32-bit length, little-endian in WAV and
    // big-endian in AIFF.
    chunk.write (tag, 4);
    if (aiff)
        chunk.writeIntBigEndian ((int) length);
    else
        chunk.writeInt ((int) length);
    chunk.writeRepeatedByte (0, held);
    bytes.append (chunk.getData(), chunk.getDataSize());

    // Taken after the append, which may move the memory. The file's length field follows the
    // four-character form tag, hence the offset of 4.
    auto* size = static_cast<unsigned char*> (bytes.getData()) + 4;
    const std::uint32_t covering = 0xfffffff0u;
    // Writes the same number in the byte order of the format: for AIFF the shifts run 24, 16, 8, 0
    // and give ff ff ff f0, for WAV they run the other way and give f0 ff ff ff.
    for (int b = 0; b < 4; ++b)
        size[b] = (unsigned char) (covering >> (aiff ? 24 - 8 * b : 8 * b));
    return bytes;
}
} // namespace

// The framework's readers take what a metadata chunk states before reading it: a chunk that states
// more than the whole file is refused before they see it; one cut short at the end still loads.
TEST_F (RemixSourcesTest, MetadataChunksStatingMoreThanTheFileAreRefusedBeforeAnyMemoryIsTaken)
{
    using R = SourceSlots::LoadResult;
    struct Case
    {
        const char* name;
        bool aiff;
        const char* tag;
        std::uint32_t length, held;
        R expected;
    };
    // The refused cases state at least 2 GiB, while the file holds roughly 9 KB. The LIST chunk
    // lacks 80 of its 200 bytes, but 200 is less than the whole file, so it loads.
    const Case cases[] = {
        { "smpl.wav", false, "smpl", 0xffff0010u, 64, R::truncated },
        { "inst.wav", false, "inst", 0xfff00000u, 64, R::truncated },
        { "cue.wav", false, "cue ", 0x80000000u, 64, R::truncated },
        { "bext.wav", false, "bext", 0xffff0010u, 64, R::truncated },
        { "inst.aiff", true, "INST", 0xffff0010u, 64, R::truncated },
        { "cut-list.wav", false, "LIST", 200, 120, R::ok },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto f = writeFile (c.name, withChunkAfterTheAudio (c.aiff, c.tag, c.length, c.held));
        SourceSlots slots;
        R result;
        std::int64_t peak = 0;
        {
            // Lives just around the load, so that writing the test file is not counted. The peak
            // must be read before the counter goes out of scope, which is why result and peak are
            // declared outside.
            quimber::test::AllocationCounter counter;
            result = slots.loadFile (f, 0);
            peak = counter.peakBytes();
        }
        EXPECT_EQ (result, c.expected) << SourceSlots::describe (result);
        // 16 MiB leaves room for decoding the tiny file but is far below the stated chunk lengths,
        // so memory taken on the word of a header would break it.
        EXPECT_LT (peak, 16 * 1024 * 1024) << "bytes held at once while loading";
        EXPECT_EQ (slots.getBuffer (0) != nullptr, c.expected == R::ok);
    }
}

// Index 2 takes audio and moves the take rate and the generation as the two sources do, but the
// load leaves the slice list of the first source empty.
TEST_F (RemixSourcesTest, ManyChannelsAndTheSpareSlotLoadWithoutSlices)
{
    // Encodes the channel in the level and the frame's parity in the sign: channel 7 at frame 2 is
    // +0.7, channel 3 at frame 3 is -0.3. Swapped channels or a shift by one frame would be seen.
    const auto audio = quimber::test::makeAudio (8, 20000, [] (int c, int i) { return (float) c * 0.1f * (i % 2 == 0 ? 1.0f : -1.0f); });
    const auto f = writeWav ("eight.wav", audio, 96000.0, 16);

    RemixAudioProcessor engine;
    ASSERT_TRUE (engine.loadSource (f, 2));
    const auto* buffer = engine.getSources().getBuffer (2);
    ASSERT_NE (buffer, nullptr);
    EXPECT_EQ (buffer->getNumChannels(), 8);
    // One 16-bit step is about 0.00003, so the tolerance covers the rounding of the stored
    // samples.
    EXPECT_NEAR (buffer->getSample (7, 2), 0.7f, 1.0e-4f);
    EXPECT_NEAR (buffer->getSample (3, 3), -0.3f, 1.0e-4f);
    EXPECT_EQ (engine.getTakeSampleRate(), 96000.0);
    EXPECT_EQ (engine.getSourceGeneration(), 1u);
    EXPECT_TRUE (engine.getSlices (0).empty());
}

// Long uncompressed files decode in sections; the result must equal one sequential read.
TEST_F (RemixSourcesTest, SectionedDecodingMatchesTheFile)
{
    for (int bits : { 16, 24, 32 })
    {
        SCOPED_TRACE (bits);
        // An odd number of frames cannot be split evenly into sections of an even length, so the
        // handling of a shorter remainder is covered as well.
        const int frames = 1500007;
        // The channels have different frequencies, so a section written to the wrong channel or
        // the wrong place does not match by chance.
        const auto audio = quimber::test::makeAudio (3, frames, [] (int c, int i) { return std::sin ((float) i * 0.001f * (float) (c + 1)) * 0.9f; });
        const auto f = writeWav ("long" + juce::String (bits) + ".wav", audio, 44100.0, bits);

        SourceSlots slots;
        ASSERT_EQ (slots.loadFile (f, 1), SourceSlots::LoadResult::ok);
        const auto* buffer = slots.getBuffer (1);
        ASSERT_NE (buffer, nullptr);
        ASSERT_EQ (buffer->getNumSamples(), frames);

        juce::WavAudioFormat wav;
        // The reader takes over the released stream; true has the stream deleted if no reader can
        // be made from it.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (f.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        juce::AudioBuffer<float> expected (3, frames);
        ASSERT_TRUE (reader->read (&expected, 0, frames, 0, true, true));

        for (int c = 0; c < 3; ++c)
            EXPECT_EQ (std::memcmp (buffer->getReadPointer (c), expected.getReadPointer (c), sizeof (float) * (size_t) frames), 0) << c;
    }
}

//==============================================================================
TEST_F (RemixSourcesTest, WholeFileRangeIsTheSavedSlicesLessRemovedPlusManual)
{
    RemixAudioProcessor engine;
    loadBursts (engine);
    // A copy, as the expected list is built from it after the engine's list has been edited.
    const auto saved = engine.getSavedSlices (0);
    ASSERT_GE (saved.size(), 8u);

    engine.detectSlicesInRange (0, 0.0, 1.0);
    // Selecting the whole file on an unedited source gives back the saved list.
    expectSameStarts (engine.getSlices (0), saved);

    const auto removedStart = saved[3].start;
    ASSERT_TRUE (engine.removeSlice (0, 3));
    ASSERT_TRUE (engine.addSlice (0, 1000));
    engine.detectSlicesInRange (0, 0.0, 1.0);

    std::vector<Slice> expected;
    // Frame 1000 lies before the first onset at about 4800, so the manual slice belongs at the
    // front. It runs to 5000, past that onset, and is expected to keep its full length.
    auto manual = RemixAudioProcessor::makeDefaultSlice (0, 1000, 4000);
    manual.manual = true;
    expected.push_back (manual);
    // The slice before the removed one keeps its saved end; it is not stretched over the gap,
    // because expectSameStarts compares the ends too.
    for (const auto& s : saved)
        if (s.start != removedStart)
            expected.push_back (s);

    expectSameStarts (engine.getSlices (0), expected);
    EXPECT_FALSE (std::any_of (engine.getSlices (0).begin(), engine.getSlices (0).end(), [] (const Slice& s) { return s.rangeBoundary; }));
}

// Checks that a selection has a slice right at its start: a new one flagged as boundary when the
// start falls between onsets, or the existing slice flagged when the start hits one.
TEST_F (RemixSourcesTest, SelectionBetweenOnsetsGetsAFixedBoundarySlice)
{
    RemixAudioProcessor engine;
    loadBursts (engine);

    // 200 ms lies in the silence between the bursts at 100 and 350 ms.
    const double r0 = 0.2 / 3.0, r1 = 2.0 / 3.0;
    // With 144000 frames the selection runs from frame 9600 to 96000.
    const std::int64_t a = std::llround (testFrames * r0), b = std::llround (testFrames * r1);
    engine.detectSlicesInRange (0, r0, r1);
    EXPECT_EQ (engine.getRange (0).rangeStart, r0);
    EXPECT_EQ (engine.getRange (0).rangeEnd, r1);

    // A copy, so that the iterator below stays valid through the later calls and the list can be
    // compared after the refused edits.
    const auto slices = engine.getSlices (0);
    const auto boundary = std::find_if (slices.begin(), slices.end(), [&] (const Slice& s) { return s.start == a; });
    ASSERT_NE (boundary, slices.end());
    EXPECT_TRUE (boundary->rangeBoundary);
    EXPECT_FALSE (boundary->manual);
    EXPECT_EQ (boundary->energy, 0.0f);
    EXPECT_EQ (boundary->volume, 1.0f);
    EXPECT_EQ (boundary->source, 0);

    // Inside the selection the slices tile it up to its end; the bursts inside are still found.
    int inside = 0;
    for (size_t k = 0; k < slices.size(); ++k)
    {
        if (slices[k].start < a || slices[k].start >= b)
            continue;
        ++inside;
        // A slice ends where the next one starts, but no later than the end of the selection; the
        // last slice inside therefore ends at b.
        const auto next = k + 1 < slices.size() ? std::min<std::int64_t> (slices[k + 1].start, b) : b;
        // The lower bound start + 1 keeps a slice at least one frame long.
        EXPECT_EQ (slices[k].end, std::max (slices[k].start + 1, next)) << k;
        EXPECT_EQ (slices[k].length, slices[k].end - slices[k].start);
    }
    EXPECT_GE (inside, 7); // the boundary and the bursts at 350 .. 1850 ms
    EXPECT_TRUE (std::is_sorted (slices.begin(), slices.end(), [] (const Slice& x, const Slice& y) { return x.start < y.start; }));

    // The boundary cannot be removed or moved.
    const auto boundaryIndex = (int) (boundary - slices.begin());
    EXPECT_FALSE (engine.removeSlice (0, boundaryIndex));
    EXPECT_FALSE (engine.moveSlice (0, a, a + 100));
    expectSameStarts (engine.getSlices (0), slices);

    // A selection starting on a slice flags that slice instead of adding one.
    const auto onset = engine.getSavedSlices (0)[4].start;
    // The fraction multiplied by 144000 and rounded gives the onset frame back, so the selection
    // starts exactly on the slice.
    engine.detectSlicesInRange (0, (double) onset / testFrames, 1.0);
    const auto& again = engine.getSlices (0);
    const auto at = std::count_if (again.begin(), again.end(), [&] (const Slice& s) { return s.start == onset; });
    // A count of 1 shows that no second slice was put at the same place.
    EXPECT_EQ (at, 1);
    EXPECT_TRUE (std::find_if (again.begin(), again.end(), [&] (const Slice& s) { return s.start == onset; })->rangeBoundary);
}

// A refused selection must leave both the range and the slices alone. The range 0.25 to 0.5 set
// beforehand is exact in binary, so it can be compared without a tolerance.
TEST_F (RemixSourcesTest, BadSelectionsAreRefused)
{
    RemixAudioProcessor engine;
    loadBursts (engine);
    engine.detectSlicesInRange (0, 0.25, 0.5);
    const auto before = engine.getSlices (0);

    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Covers reversed, empty, below 0, above 1, NaN and infinite bounds. Comparisons with NaN are
    // false, so a plain test for start >= end would let the NaN pairs through.
    const std::pair<double, double> bad[] = { { 0.6, 0.3 }, { 0.5, 0.5 }, { -0.1, 0.5 }, { 0.2, 1.1 },
                                              { nan, 0.5 }, { 0.1, nan }, { -inf, 0.5 }, { 0.1, inf } };
    for (const auto& [r0, r1] : bad)
    {
        SCOPED_TRACE (juce::String (r0) + " .. " + juce::String (r1));
        engine.detectSlicesInRange (0, r0, r1);
        EXPECT_EQ (engine.getRange (0).rangeStart, 0.25);
        EXPECT_EQ (engine.getRange (0).rangeEnd, 0.5);
        expectSameStarts (engine.getSlices (0), before);
    }

    // No source: nothing at all.
    engine.detectSlicesInRange (1, 0.25, 0.5);
    EXPECT_EQ (engine.getRange (1).rangeStart, 0.0);
    EXPECT_TRUE (engine.getSlices (1).empty());
}

// A removal is remembered as a time in seconds and suppresses later detections near it. The test
// follows that memory through new selections, the saved state tree, its XML text and a second
// engine.
TEST_F (RemixSourcesTest, RemovedPositionsStaySuppressedAcrossDetectionAndState)
{
    // 8 ms, which is 384 frames at 48 kHz.
    const auto tol = (std::int64_t) std::llround (testRate * 0.008);
    RemixAudioProcessor engine;
    const auto f = loadBursts (engine);

    const auto removed = engine.getSlices (0)[3].start;
    // Positions are noted before the removal, since removing index 3 shifts the indices behind it.
    // moveSlice finds its slice by start frame and is not affected.
    const auto moved = engine.getSlices (0)[5].start;
    ASSERT_TRUE (engine.removeSlice (0, 3));
    ASSERT_TRUE (engine.moveSlice (0, moved, moved + 2000));
    // Moving counts as removing the old place, so the move adds the second entry; otherwise the
    // detector would put a slice back there.
    ASSERT_EQ (engine.getRemovedSeconds (0).size(), 2u);
    EXPECT_DOUBLE_EQ (engine.getRemovedSeconds (0)[0], (double) removed / testRate);
    EXPECT_DOUBLE_EQ (engine.getRemovedSeconds (0)[1], (double) moved / testRate);

    // The detector runs over these selections and finds the bursts again; they stay away.
    for (auto [r0, r1] : { std::pair (0.0, 1.0), std::pair (0.2, 0.9), std::pair ((double) (removed - 700) / testFrames, 1.0) })
    {
        SCOPED_TRACE (r0);
        engine.detectSlicesInRange (0, r0, r1);
        EXPECT_FALSE (anyStartNear (engine.getSlices (0), removed, tol));
        EXPECT_EQ (std::count_if (engine.getSlices (0).begin(), engine.getSlices (0).end(),
                                  [&] (const Slice& s) { return std::abs (s.start - moved) <= tol; }), 0);
        EXPECT_TRUE (anyStartNear (engine.getSlices (0), moved + 2000, 0)); // the manual slice stays
    }

    const auto state = engine.createDetectionState();
    ASSERT_TRUE (state.hasType ("RangeDetection"));
    // There is one child for each of the two sources, even when it has no removals, as the second
    // one shows.
    ASSERT_EQ (state.getNumChildren(), 2);
    EXPECT_EQ ((int) state.getChild (0).getProperty ("index"), 0);
    EXPECT_EQ ((int) state.getChild (1).getProperty ("index"), 1);
    EXPECT_EQ (state.getChild (1).getNumChildren(), 0);
    ASSERT_EQ (state.getChild (0).getNumChildren(), 2);
    EXPECT_TRUE (state.getChild (0).getChild (0).hasType ("Removed"));

    // Through XML text onto another engine with the same file.
    juce::ValueTree controls ("Controls");
    // The range is kept as properties of the surrounding tree, numbered by source, while the
    // removals are in the RangeDetection child.
    controls.setProperty ("rangeStart0", 0.2, nullptr);
    controls.setProperty ("rangeEnd0", 0.9, nullptr);
    controls.appendChild (state, nullptr);
    // After XML the properties are text, so the restore also has to read numbers from strings.
    const auto restoredControls = juce::ValueTree::fromXml (controls.toXmlString());

    RemixAudioProcessor other;
    ASSERT_TRUE (other.loadSource (f, 0));
    // Comes after the load, which would reset the range and the removals. The sensitivity 0.5
    // equals the one the engine already has, so no new detection is started.
    other.restoreDetectionState (restoredControls, 0.5f);
    ASSERT_EQ (other.getRemovedSeconds (0).size(), 2u);
    EXPECT_DOUBLE_EQ (other.getRemovedSeconds (0)[0], (double) removed / testRate);
    EXPECT_EQ (other.getRange (0).rangeStart, 0.2);
    EXPECT_EQ (other.getRange (0).rangeEnd, 0.9);
    EXPECT_TRUE (anyStartNear (other.getSlices (0), removed, 0)); // restoring runs no detection
    // The restored removals take effect at the next detection, which this call triggers with the
    // restored range.
    other.detectSlicesInRange (0, other.getRange (0).rangeStart, other.getRange (0).rangeEnd);
    EXPECT_FALSE (anyStartNear (other.getSlices (0), removed, tol));
    EXPECT_FALSE (anyStartNear (other.getSlices (0), moved, tol));
}

// Bad entries are dropped one by one, while a list that is too long or a source index out of range
// is ignored as a whole. Ranges that make no sense fall back to 0..1.
TEST_F (RemixSourcesTest, RestoringDetectionStateSkipsBadEntries)
{
    RemixAudioProcessor engine;
    loadBursts (engine);
    ASSERT_TRUE (engine.removeSlice (0, 1)); // replaced by the restore

    juce::ValueTree controls ("Controls");
    controls.setProperty ("rangeStart1", 0.7, nullptr);
    controls.setProperty ("rangeEnd1", 0.3, nullptr); // reversed: whole file
    controls.setProperty ("rangeStart0", "nan", nullptr);
    juce::ValueTree state ("RangeDetection");

    juce::ValueTree a ("Source");
    a.setProperty ("index", 0, nullptr);
    // Two of the six survive: 1.5 and the text 0.25. The NaN, the infinity, the negative time and
    // the entry without a seconds property are skipped.
    for (const juce::var& v : { juce::var (1.5), juce::var ("nan"), juce::var (-2.0), juce::var ("inf"), juce::var ("0.25"), juce::var() })
    {
        juce::ValueTree removed ("Removed");
        if (! v.isVoid())
            removed.setProperty ("seconds", v, nullptr);
        a.appendChild (removed, nullptr);
    }
    state.appendChild (a, nullptr);

    juce::ValueTree tooMany ("Source");
    tooMany.setProperty ("index", 1, nullptr);
    // The <= makes one entry more than the limit, and the result is an empty list, not a shortened
    // one.
    for (int i = 0; i <= quimber::maxSlicesPerSource; ++i)
        tooMany.appendChild (juce::ValueTree ("Removed", { { "seconds", 1.0 } }), nullptr);
    state.appendChild (tooMany, nullptr);

    juce::ValueTree badIndex ("Source");
    badIndex.setProperty ("index", 2, nullptr);
    badIndex.appendChild (juce::ValueTree ("Removed", { { "seconds", 2.0 } }), nullptr);
    state.appendChild (badIndex, nullptr);
    controls.appendChild (state, nullptr);

    engine.restoreDetectionState (controls, 0.5f);
    // The removal made at the start is gone as well, so a restore replaces the list instead of
    // adding to it.
    EXPECT_EQ (engine.getRemovedSeconds (0), (std::vector<double> { 1.5, 0.25 }));
    EXPECT_TRUE (engine.getRemovedSeconds (1).empty());
    EXPECT_EQ (engine.getRange (0).rangeStart, 0.0);
    EXPECT_EQ (engine.getRange (0).rangeEnd, 1.0);
    EXPECT_EQ (engine.getRange (1).rangeStart, 0.0);
    EXPECT_EQ (engine.getRange (1).rangeEnd, 1.0);
}

// A changed sensitivity rebuilds the saved list, but the current list, with its manual slice, must
// stay as it was: a restore must not discard slices that are already in place.
TEST_F (RemixSourcesTest, RestoringWithAnotherSensitivityRedetectsButKeepsTheSlices)
{
    RemixAudioProcessor engine;
    loadBursts (engine);
    ASSERT_TRUE (engine.addSlice (0, 5000));
    const auto current = engine.getSlices (0);

    // The tree has neither a range nor a detection state, so the sensitivity is the one thing that
    // differs.
    engine.restoreDetectionState (juce::ValueTree ("Controls"), 0.0f);
    EXPECT_EQ (engine.getSettings().sensitivity[0], 0.0f);
    ASSERT_EQ (engine.getSavedSlices (0).size(), 1u); // sensitivity 0 keeps the earliest slice
    expectSameStarts (engine.getSlices (0), current);

    // The same sensitivity again: no re-detection.
    engine.restoreDetectionState (juce::ValueTree ("Controls"), 0.00001f);
    // A difference of 0.00001 is treated as equal, and the stored value stays exactly 0 instead of
    // taking the new one.
    EXPECT_EQ (engine.getSettings().sensitivity[0], 0.0f);
}

//==============================================================================
TEST_F (RemixSourcesTest, ManualEdits)
{
    RemixAudioProcessor engine;
    // Without a loaded source the three kinds of edit return false.
    EXPECT_FALSE (engine.addSlice (0, 10));
    EXPECT_FALSE (engine.moveSlice (0, 0, 10));
    EXPECT_FALSE (engine.removeSlice (0, 0));
    loadBursts (engine);
    // Index 2 can hold audio but has no slices to edit, so it is refused like a negative index.
    EXPECT_FALSE (engine.addSlice (2, 10));
    EXPECT_FALSE (engine.addSlice (-1, 10));

    const auto countBefore = engine.getSlices (0).size();
    // Becomes frame 143999, which leaves room for a slice of a single frame, as checked below.
    ASSERT_TRUE (engine.addSlice (0, testFrames + 50)); // clamped to the last frame
    ASSERT_TRUE (engine.addSlice (0, -7));               // clamped to 0
    ASSERT_EQ (engine.getSlices (0).size(), countBefore + 2);

    const auto& first = engine.getSlices (0).front();
    EXPECT_EQ (first.start, 0);
    // 4000 frames is the length given when there is room for it; the features that follow are
    // fixed defaults, not measurements of the audio.
    EXPECT_EQ (first.length, 4000);
    EXPECT_TRUE (first.manual);
    EXPECT_EQ (first.energy, 0.8f);
    EXPECT_EQ (first.crest, 2.0f);
    EXPECT_EQ (first.mid, 0.33f);
    const auto& last = engine.getSlices (0).back();
    EXPECT_EQ (last.start, testFrames - 1);
    EXPECT_EQ (last.length, 1);
    EXPECT_EQ (last.end, testFrames);

    // Moving: clamped, length kept within the file, now manual, list sorted, old place remembered.
    const auto target = engine.getSlices (0)[2];
    ASSERT_FALSE (target.manual);
    EXPECT_FALSE (engine.moveSlice (0, target.start + 1, 0)); // no slice starts there
    ASSERT_TRUE (engine.moveSlice (0, target.start, testFrames - 10));
    const auto& list = engine.getSlices (0);
    // Looked up by its start, since the one-frame slice at 143999 sorts behind it and the moved
    // slice is not the last.
    const auto& moved = *std::find_if (list.begin(), list.end(), [] (const Slice& x) { return x.start == testFrames - 10; });
    EXPECT_EQ (moved.start, testFrames - 10);
    // From frame 143990 there are 10 frames left, so the length shrinks to that.
    EXPECT_EQ (moved.length, 10);
    EXPECT_TRUE (moved.manual);
    EXPECT_TRUE (std::is_sorted (engine.getSlices (0).begin(), engine.getSlices (0).end(), [] (const Slice& x, const Slice& y) { return x.start < y.start; }));
    EXPECT_DOUBLE_EQ (engine.getRemovedSeconds (0).back(), (double) target.start / testRate);

    // An index equal to the size is one past the end and is refused.
    EXPECT_FALSE (engine.removeSlice (0, (int) engine.getSlices (0).size()));
    EXPECT_FALSE (engine.removeSlice (0, -1));
    const auto removed = engine.getSlices (0)[1].start;
    ASSERT_TRUE (engine.removeSlice (0, 1));
    EXPECT_FALSE (anyStartNear (engine.getSlices (0), removed, 0));
    // Removals are appended, so the latest one is at the back.
    EXPECT_DOUBLE_EQ (engine.getRemovedSeconds (0).back(), (double) removed / testRate);
}

// The list is filled through the take path to exactly the limit; one more slice is refused until
// another is removed.
TEST_F (RemixSourcesTest, ManualAddKeepsToTheSliceLimit)
{
    RemixAudioProcessor engine;
    loadBursts (engine);

    std::array<std::vector<Slice>, 2> full;
    for (int i = 0; i < quimber::maxSlicesPerSource; ++i)
        full[0].push_back (RemixAudioProcessor::makeDefaultSlice (0, i * 2, 2));
    engine.restoreSlicesFromTake (full);
    // Shows that no slice of the filled list fell beyond the end of the file and was dropped,
    // which the limit check depends on.
    ASSERT_EQ (engine.getSlices (0).size(), (size_t) quimber::maxSlicesPerSource);

    // Frame 140000 lies inside the 144000 frames, so the limit is the reason for the refusal; the
    // same call succeeds after the removal.
    EXPECT_FALSE (engine.addSlice (0, 140000));
    EXPECT_EQ (engine.getSlices (0).size(), (size_t) quimber::maxSlicesPerSource);
    ASSERT_TRUE (engine.removeSlice (0, 0));
    EXPECT_TRUE (engine.addSlice (0, 140000));
    EXPECT_EQ (engine.getSlices (0).size(), (size_t) quimber::maxSlicesPerSource);
}

// A new sensitivity replaces the saved list with fresh detections, then the current list is built
// again for the same selection with the manual slices put back.
TEST_F (RemixSourcesTest, RedetectionKeepsManualSlicesAndTheSelection)
{
    RemixAudioProcessor engine;
    EXPECT_FALSE (engine.redetectSlices (0, 0.5f));
    loadBursts (engine);
    ASSERT_TRUE (engine.addSlice (0, 6000));
    engine.detectSlicesInRange (0, 0.0, 0.5);

    ASSERT_TRUE (engine.redetectSlices (0, 0.9f));
    EXPECT_EQ (engine.getSettings().sensitivity[0], 0.9f);
    EXPECT_EQ (engine.getRange (0).rangeEnd, 0.5);
    EXPECT_TRUE (anyStartNear (engine.getSlices (0), 6000, 0));
    // Manual slices belong to the current list and must not leak into the saved one, which holds
    // detections.
    for (const auto& s : engine.getSavedSlices (0))
        EXPECT_FALSE (s.manual);

    // Sensitivity 0: the earliest onset alone, the manual slice still there.
    ASSERT_TRUE (engine.redetectSlices (0, 0.0f));
    ASSERT_EQ (engine.getSavedSlices (0).size(), 1u);
    EXPECT_NEAR ((double) engine.getSavedSlices (0)[0].start, 0.1 * testRate, 0.002 * testRate);
    EXPECT_TRUE (anyStartNear (engine.getSlices (0), 6000, 0));

    // Silence has no onset at sensitivity 0: one slice of the default features at the start.
    const auto silence = writeWav ("silence.wav", quimber::test::makeAudio (1, 3000, [] (int, int) { return 0.0f; }), testRate);
    ASSERT_TRUE (engine.loadSource (silence, 1));
    ASSERT_TRUE (engine.redetectSlices (1, 0.0f));
    ASSERT_EQ (engine.getSavedSlices (1).size(), 1u);
    EXPECT_EQ (engine.getSavedSlices (1)[0].start, 0);
}

// Slices from a take may not match the file now loaded, so their starts, ends and owner fields are
// checked and corrected. The saved list is not touched.
TEST_F (RemixSourcesTest, SlicesFromATakeAreFittedToTheLoadedSource)
{
    RemixAudioProcessor engine;
    loadBursts (engine);

    std::array<std::vector<Slice>, 2> take;
    auto s = [] (std::int64_t start, std::int64_t end, std::int64_t length = 0)
    {
        Slice x;
        x.start = start;
        x.end = end;
        x.length = length;
        // Deliberately wrong index and source numbers; the engine must set them to the source the
        // slices are restored into.
        x.index = 7;
        x.source = 7;
        x.energy = 0.25f;
        return x;
    };
    // Of the six, the ones starting at -1 and at 144000 are dropped for lying outside the file.
    // The third has its end before its start, so its length counts: 30 + 50 = 80.
    take[0] = { s (-1, 100), s (10, 20), s (30, 0, 50), s (testFrames - 5, testFrames + 100), s (40, 40), s (testFrames, testFrames + 1) };
    take[1] = { s (0, 100) };
    const auto savedBefore = engine.getSavedSlices (0).size();

    engine.restoreSlicesFromTake (take);
    const auto& got = engine.getSlices (0);
    ASSERT_EQ (got.size(), 4u);
    EXPECT_EQ (got[0].start, 10);
    EXPECT_EQ (got[0].end, 20);
    EXPECT_EQ (got[1].end, 80);  // start + length
    EXPECT_EQ (got[2].end, testFrames);
    // The end is cut from 144100 to 144000, which leaves 5 frames.
    EXPECT_EQ (got[2].length, 5);
    // Start 40 comes after 143995 here, so the list keeps the order of the take.
    EXPECT_EQ (got[3].end, 41); // at least one frame
    for (const auto& x : got)
    {
        EXPECT_EQ (x.index, 0);
        EXPECT_EQ (x.source, 0);
        // The feature values are carried over as they were.
        EXPECT_EQ (x.energy, 0.25f);
    }
    EXPECT_TRUE (engine.getSlices (1).empty()); // Source B is not loaded
    EXPECT_EQ (engine.getSavedSlices (0).size(), savedBefore);
}

// Slice positions are frame numbers, so they must be scaled by the same ratio as the audio or they
// would point at other sounds. Both lists are checked, along with rates that are refused or need
// no work.
TEST_F (RemixSourcesTest, ResamplingMovesTheSlicesWithTheAudio)
{
    RemixAudioProcessor engine;
    EXPECT_FALSE (engine.resampleSource (0, 44100.0));
    loadBursts (engine);
    const auto saved = engine.getSavedSlices (0);

    std::array<std::vector<Slice>, 2> take;
    // The second slice ends on the last frame, to test that rounding cannot push its end past the
    // new length.
    take[0] = { RemixAudioProcessor::makeDefaultSlice (0, 48000, 12000), RemixAudioProcessor::makeDefaultSlice (0, 143990, 10) };
    engine.restoreSlicesFromTake (take);

    const auto* before = engine.getSources().getBuffer (0);
    ASSERT_TRUE (engine.resampleSource (0, 48000.005)); // within 0.01 Hz: nothing to do
    // The same pointer means that the audio was not converted again, and the stored rate stays at
    // exactly 48000.
    EXPECT_EQ (engine.getSources().getBuffer (0), before);
    EXPECT_EQ (engine.getSources().getSampleRate (0), testRate);

    EXPECT_FALSE (engine.resampleSource (0, std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE (engine.resampleSource (0, 1000.0));
    EXPECT_EQ (engine.getSources().getBuffer (0), before);

    ASSERT_TRUE (engine.resampleSource (0, 44100.0));
    const auto n = engine.getSources().getBuffer (0)->getNumSamples();
    EXPECT_EQ (n, quimber::resampledLength (testFrames, testRate, 44100.0));
    EXPECT_EQ (engine.getSources().getSampleRate (0), 44100.0);
    EXPECT_NE (engine.getSourceReader (0), nullptr);
    EXPECT_EQ (engine.getTakeSampleRate(), testRate); // generation sets it

    const auto& got = engine.getSlices (0);
    ASSERT_EQ (got.size(), 2u);
    // The ratio is 0.91875, so start 48000 becomes 44100 and end 60000 becomes 55125.
    EXPECT_EQ (got[0].start, 44100);
    EXPECT_EQ (got[0].end, 55125);
    // The end of the old file maps to the end of the new one, and the length is derived from the
    // scaled start and end instead of being scaled by itself.
    EXPECT_EQ (got[1].end, n);
    EXPECT_EQ (got[1].length, n - got[1].start);

    ASSERT_EQ (engine.getSavedSlices (0).size(), saved.size());
    for (size_t i = 0; i < saved.size(); ++i)
        EXPECT_EQ (engine.getSavedSlices (0)[i].start, std::llround ((double) saved[i].start * 44100.0 / testRate));
}

//==============================================================================
TEST_F (RemixSourcesTest, SettersClampAndRefuse)
{
    RemixAudioProcessor engine;
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct TimingCase { float min, max, expectedMin, expectedMax; };
    // The cases share one engine, and the three refused pairs come first, while the range is still
    // the default one. The accepted pairs are clamped with the minimum in -20..0 and the maximum
    // in 0..20, so 5 and 10 become 0 and 10.
    const TimingCase timing[] = {
        { 1.0f, -1.0f, -0.8f, 0.8f }, { nan, 1.0f, -0.8f, 0.8f }, { -1.0f, INFINITY, -0.8f, 0.8f },
        { -5.0f, 7.5f, -5.0f, 7.5f }, { -50.0f, 1.0e30f, -20.0f, 20.0f }, { 5.0f, 10.0f, 0.0f, 10.0f },
        { -30.0f, -25.0f, -20.0f, 0.0f }, { 0.0f, 0.0f, 0.0f, 0.0f },
    };
    for (const auto& c : timing)
    {
        SCOPED_TRACE (juce::String (c.min) + ", " + juce::String (c.max));
        engine.setTimingRange (c.min, c.max);
        EXPECT_EQ (engine.getSettings().timingMinMs, c.expectedMin);
        EXPECT_EQ (engine.getSettings().timingMaxMs, c.expectedMax);
    }

    engine.setGrooveAndSpread (nan, INFINITY);
    // Values that are not finite give 35 and 12, which differ from the 50 and 20 set at
    // construction.
    EXPECT_EQ (engine.getSettings().shape, 35.0f);
    EXPECT_EQ (engine.getSettings().spread, 12.0f);
    engine.setGrooveAndSpread (150.0f, -3.0f);
    EXPECT_EQ (engine.getSettings().shape, 100.0f);
    EXPECT_EQ (engine.getSettings().spread, 0.0f);

    engine.setVariety (0, 12);
    // The two varieties are clamped to 1..10 independently.
    EXPECT_EQ (engine.getSettings().varietyA, 1);
    EXPECT_EQ (engine.getSettings().varietyB, 10);

    engine.setSwing (nan);
    // Swing turns NaN into 0, unlike the silence probability and the fills below, which keep the
    // value they had.
    EXPECT_EQ (engine.getSwing(), 0.0f);
    engine.setSwing (250.0f);
    EXPECT_EQ (engine.getSwing(), 100.0f);

    engine.setSilenceProbability (2.0f);
    EXPECT_EQ (engine.getSettings().silenceProbability, 1.0f);
    engine.setSilenceProbability (nan);
    // Still 1 from the call before, so NaN was ignored and did not bring back the default of 0.05.
    EXPECT_EQ (engine.getSettings().silenceProbability, 1.0f);
    engine.setFills (-1.0f);
    EXPECT_EQ (engine.getSettings().fills, 0.0f);
    engine.setFills (nan);
    EXPECT_EQ (engine.getSettings().fills, 0.0f);

    EXPECT_TRUE (engine.setCustomPattern ("1020102010201022"));
    // In order: 14 characters, 17 characters, the right 16 with a digit above 2, and 16 ending in
    // a space. After each refusal the accepted pattern is still set.
    for (const char* bad : { "10201020102010", "10201020102010203", "1020102010201023", "102010201020102 " })
    {
        EXPECT_FALSE (engine.setCustomPattern (bad)) << bad;
        EXPECT_EQ (engine.getCustomPattern(), "1020102010201022");
    }

    engine.setPatternIndex (89);
    engine.setPatternIndex (-1);
    EXPECT_EQ (engine.getPatternIndex(), 0);
    // The two refused indices leave the custom pattern in place; the valid index 40 below clears
    // it.
    EXPECT_EQ (engine.getCustomPattern(), "1020102010201022");
    engine.setPatternIndex (40);
    EXPECT_EQ (engine.getPatternIndex(), 40);
    EXPECT_TRUE (engine.getCustomPattern().empty());
    EXPECT_TRUE (engine.setCustomPattern ("0000000000000000"));
    // The empty text is accepted as a way to remove the custom pattern.
    EXPECT_TRUE (engine.setCustomPattern (""));
    EXPECT_TRUE (engine.getCustomPattern().empty());
}

// Runs the operations in turn on one engine and counts the callbacks after each. The order
// matters: moveSlice needs the slice that addSlice put at frame 3000, and clearSource comes last
// because the others need a source.
TEST_F (RemixSourcesTest, ChangesAreBroadcastByTheOperationsThatMakeThem)
{
    RemixAudioProcessor engine;
    ChangeCounter counter;
    engine.addChangeListener (&counter);
    loadBursts (engine);
    // Delivers the waiting message at once, since no message loop runs in the test.
    engine.dispatchPendingMessages();
    EXPECT_EQ (counter.count, 1);

    struct Case
    {
        const char* name;
        std::function<void (RemixAudioProcessor&)> apply;
        bool broadcasts;
    };
    const Case cases[] = {
        { "setGrooveAndSpread", [] (auto& e) { e.setGrooveAndSpread (40.0f, 10.0f); }, true },
        { "setTimingRange", [] (auto& e) { e.setTimingRange (-2.0f, 2.0f); }, true },
        { "addSlice", [] (auto& e) { e.addSlice (0, 3000); }, true },
        { "moveSlice", [] (auto& e) { e.moveSlice (0, 3000, 3500); }, true },
        { "removeSlice", [] (auto& e) { e.removeSlice (0, 1); }, true },
        { "redetectSlices", [] (auto& e) { e.redetectSlices (0, 0.6f); }, true },
        { "setSilenceProbability", [] (auto& e) { e.setSilenceProbability (0.5f); }, false },
        { "setSwing", [] (auto& e) { e.setSwing (20.0f); }, false },
        { "setFills", [] (auto& e) { e.setFills (0.2f); }, false },
        { "setVariety", [] (auto& e) { e.setVariety (2, 3); }, false },
        { "setPatternIndex", [] (auto& e) { e.setPatternIndex (3); }, false },
        { "setCustomPattern", [] (auto& e) { e.setCustomPattern ("1111000011110000"); }, false },
        { "detectSlicesInRange", [] (auto& e) { e.detectSlicesInRange (0, 0.1, 0.6); }, false },
        { "resampleSource", [] (auto& e) { e.resampleSource (0, 44100.0); }, false },
        { "refused moveSlice", [] (auto& e) { e.moveSlice (0, -5, 10); }, false },
        { "refused load", [] (auto& e) { e.loadSource (juce::File ("/no/such/file.wav"), 0); }, false },
        { "clearSource", [] (auto& e) { e.clearSource (0); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Reset before each operation, so a count of 1 or 0 belongs to that operation alone.
        counter.count = 0;
        c.apply (engine);
        engine.dispatchPendingMessages();
        EXPECT_EQ (counter.count, c.broadcasts ? 1 : 0);
    }

    // The counter is declared after the engine and is destroyed first, so it must be unregistered
    // while both still exist.
    engine.removeChangeListener (&counter);
}
} // namespace
