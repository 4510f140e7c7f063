#include <gtest/gtest.h>

#include "engine/generation/SourceSlots.h"
#include "tests/unit/common/CommandLineTools.h"
#include "tests/unit/common/ScratchFolder.h"
#include "tests/unit/common/TestAudio.h"

#include <cmath>
#include <cstring>

namespace
{
void putLE32 (juce::MemoryBlock& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        static_cast<unsigned char*> (b.getData())[at + (size_t) i] = (unsigned char) (v >> (8 * i));
}

void putBE32 (juce::MemoryBlock& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        static_cast<unsigned char*> (b.getData())[at + (size_t) i] = (unsigned char) (v >> (24 - 8 * i));
}

// Where the chunk `id` starts in a RIFF or FORM file (after the 12-byte header); the file must have it.
size_t chunkAt (const juce::MemoryBlock& file, const char* id, bool bigEndian)
{
    const auto* u = static_cast<const unsigned char*> (file.getData());
    size_t at = 12;
    while (std::memcmp (u + at, id, 4) != 0)
    {
        const auto* l = u + at + 4;
        const size_t length = bigEndian ? (size_t) l[0] << 24 | (size_t) l[1] << 16 | (size_t) l[2] << 8 | l[3]
                                        : (size_t) l[3] << 24 | (size_t) l[2] << 16 | (size_t) l[1] << 8 | l[0];
        at += 8 + length + length % 2;
    }
    return at;
}

// The WAV with `chunk` (id and body, padded when odd) inserted before its "data" chunk, and the
// data chunk's length raised by `extraDataBytes` bytes appended after the frames.
juce::MemoryBlock withChunkBeforeData (const juce::MemoryBlock& wav, const char* id, const juce::MemoryBlock& body, int extraDataBytes)
{
    const auto* bytes = static_cast<const char*> (wav.getData());
    const size_t dataAt = chunkAt (wav, "data", false);

    juce::MemoryBlock out;
    out.append (bytes, dataAt);
    out.append (id, 4);
    juce::MemoryBlock length (4);
    putLE32 (length, 0, (uint32_t) body.getSize());
    out.append (length.getData(), 4);
    out.append (body.getData(), body.getSize());
    if (body.getSize() % 2 != 0)
        out.append ("", 1);
    const auto dataLength = wav.getSize() - dataAt - 8;
    out.append (bytes + dataAt, wav.getSize() - dataAt);
    for (int i = 0; i < extraDataBytes; ++i)
        out.append ("U", 1);
    putLE32 (out, dataAt + 8 + body.getSize() + body.getSize() % 2 + 4, (uint32_t) (dataLength + (size_t) extraDataBytes));
    putLE32 (out, 4, (uint32_t) (out.getSize() - 8));
    return out;
}
} // namespace

// Plain PCM WAV sources are read straight from the file: every sample must be what the
// framework's reader gives, wherever the frames lie and whatever chunks come first.
TEST (SourceDecoding, PcmFilesGiveTheFrameworkReadersSamples)
{
    juce::TemporaryFile folderHolder;
    const auto folder = folderHolder.getFile();
    ASSERT_TRUE (folder.createDirectory());

    uint32_t state = 77;
    int fileNumber = 0;
    for (int bits : { 16, 24 })
        for (int channels : { 1, 2, 3 })
            for (int variant = 0; variant < 3; ++variant)
            {
                const int frames = 40000 + 17 * variant + channels;
                // Full-scale noise (both extremes included) so that sign and every byte count.
                const auto audio = quimber::test::makeAudio (channels, frames, [&] (int, int i)
                {
                    state = state * 1664525u + 1013904223u;
                    return i % 997 == 0 ? -1.0f : i % 991 == 0 ? 1.0f : (float) (int32_t) state / 2147483648.0f;
                });
                auto wav = quimber::test::makeWav (audio, 44100.0, bits);
                if (variant == 1)
                    wav = withChunkBeforeData (wav, "LIST", juce::MemoryBlock ("INFOxyz", 7), 0);
                if (variant == 2) // a data length that is no whole number of frames: the last part frame is ignored
                    wav = withChunkBeforeData (wav, "JUNK", juce::MemoryBlock (64, true), channels * bits / 8 - 1);

                const auto file = folder.getChildFile ("f" + juce::String (fileNumber++) + ".wav");
                ASSERT_TRUE (file.replaceWithData (wav.getData(), wav.getSize()));

                SourceSlots slots;
                ASSERT_EQ (slots.loadFile (file, 0), SourceSlots::LoadResult::ok) << bits << " " << channels << " " << variant;
                const auto* loaded = slots.getBuffer (0);

                juce::WavAudioFormat format;
                std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));
                ASSERT_NE (reader, nullptr);
                ASSERT_EQ (loaded->getNumSamples(), (int) reader->lengthInSamples);
                juce::AudioBuffer<float> expected (channels, (int) reader->lengthInSamples);
                float* const* dest = expected.getArrayOfWritePointers();
                ASSERT_TRUE (reader->read (dest, channels, 0, expected.getNumSamples()));

                for (int c = 0; c < channels; ++c)
                    EXPECT_EQ (std::memcmp (loaded->getReadPointer (c), expected.getReadPointer (c), sizeof (float) * (size_t) expected.getNumSamples()), 0)
                        << bits << " bits, " << channels << " channels, variant " << variant << ", channel " << c;
            }
    folder.deleteRecursively();
}

// A WAV or AIFF file whose audio chunk runs past its end (a download or a recording cut off)
// loads the whole frames it holds, the same samples as the whole file's, and keeps the length its
// header states: never the stated length padded with silence, never without a word.
TEST (SourceDecoding, FilesCutShortLoadTheFramesTheyHold)
{
    const quimber::test::ScratchFolder scratch;
    const auto& folder = scratch.get();

    struct Case
    {
        const char* name;
        bool aiff;
        int bits;
        int channels;
    };
    const Case cases[] = { { "wav16.wav", false, 16, 2 }, { "wav24.wav", false, 24, 1 }, { "aiff16.aiff", true, 16, 2 },
                           { "aiff24.aiff", true, 24, 1 } };
    constexpr int frames = 20000; // even: no pad byte after the frames
    const double rate = 44100.0;

    for (const auto& c : cases)
    {
        const auto audio = quimber::test::makeAudio (c.channels, frames, [] (int ch, int i) { return 0.5f * std::sin (0.01f * (float) (i + 100 * ch)); });
        juce::MemoryBlock whole;
        {
            juce::WavAudioFormat wav;
            juce::AiffAudioFormat aiff;
            auto* out = new juce::MemoryOutputStream (whole, false);
            std::unique_ptr<juce::AudioFormatWriter> writer ((c.aiff ? (juce::AudioFormat&) aiff : wav)
                                                                 .createWriterFor (out, rate, (unsigned int) c.channels, c.bits, {}, 0));
            ASSERT_NE (writer, nullptr);
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, frames));
        }
        const int frameBytes = c.channels * c.bits / 8;
        const auto dataStart = (int) whole.getSize() - frames * frameBytes; // the frames end the file

        const auto file = folder.getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithData (whole.getData(), whole.getSize()));
        SourceSlots reference;
        ASSERT_EQ (reference.loadFile (file, 0), SourceSlots::LoadResult::ok);
        ASSERT_EQ (reference.getBuffer (0)->getNumSamples(), frames);
        EXPECT_FALSE (reference.getCutShort (0).has_value()) << c.name;

        // Cut in a frame halfway, and by fewer bytes than the header holds.
        for (const int size : { dataStart + frames / 2 * frameBytes + 1, (int) whole.getSize() - 5 })
        {
            SCOPED_TRACE (juce::String (c.name) + ", " + juce::String (size) + " bytes");
            ASSERT_TRUE (file.replaceWithData (whole.getData(), (size_t) size));

            SourceSlots slots;
            ASSERT_EQ (slots.loadFile (file, 0), SourceSlots::LoadResult::ok);
            const auto held = (size - dataStart) / frameBytes;
            const auto& loaded = *slots.getBuffer (0);
            ASSERT_EQ (loaded.getNumSamples(), held);
            EXPECT_EQ (slots.getReader (0)->lengthInSamples, held);
            for (int ch = 0; ch < c.channels; ++ch)
                EXPECT_EQ (std::memcmp (loaded.getReadPointer (ch), reference.getBuffer (0)->getReadPointer (ch), sizeof (float) * (size_t) held), 0);

            const auto cut = slots.getCutShort (0);
            ASSERT_TRUE (cut.has_value());
            EXPECT_EQ (cut->loadedFrames, held);
            EXPECT_EQ (cut->statedFrames, frames);
            EXPECT_EQ (cut->sampleRate, rate);

            slots.clear (0);
            EXPECT_FALSE (slots.getCutShort (0).has_value());
        }
    }
}

// The limits apply to the audio a file holds, not to a length its header states beyond its end: a
// WAV or AIFF streamed to a pipe (placeholders in place of its lengths) loads what it holds without
// a word, a recording cut long before the length it states loads what it holds with the cut-short
// notice, the memory sized from that; a file that holds more than 20 minutes is still refused.
TEST (SourceDecoding, LengthsStatedBeyondTheEndOfTheFileAreNoLimit)
{
    const quimber::test::ScratchFolder scratch;
    const double rate = 8000.0;
    const auto audioOf = [] (int frames) { return quimber::test::makeAudio (1, frames, [] (int, int i) { return 0.25f * std::sin (0.05f * (float) i); }); };
    const auto wavOf = [&] (int frames) { return quimber::test::makeWav (audioOf (frames), rate, 16); };
    const auto aiffOf = [&] (int frames)
    {
        juce::MemoryBlock bytes;
        juce::AiffAudioFormat aiff;
        std::unique_ptr<juce::AudioFormatWriter> writer (aiff.createWriterFor (new juce::MemoryOutputStream (bytes, false), rate, 1, 16, {}, 0));
        const auto audio = audioOf (frames);
        EXPECT_TRUE (writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, frames));
        writer.reset();
        return bytes;
    };
    const uint32_t twentyFiveMinutes = 25 * 60 * 8000;
    constexpr int fiveSeconds = 5 * 8000;

    // Streamed: the data length left at what the writer puts in its place, 0xFFFFFFFF or (sox)
    // 0x7FFFF000, the RIFF length likewise.
    const auto streamed = [&] (int frames, uint32_t placeholder)
    {
        auto wav = wavOf (frames);
        putLE32 (wav, 4, placeholder == 0xffffffffu ? placeholder : placeholder + 0x48);
        putLE32 (wav, chunkAt (wav, "data", false) + 4, placeholder);
        return wav;
    };
    // Written by sox to a pipe, as AIFF or AIFF-C: lengths of about 0x7F000000 bytes in their place.
    const auto streamedBySox = [&] (const char* type)
    {
        const auto wav = wavOf (fiveSeconds);
        const auto in = scratch.get().getChildFile ("sox-in.wav"), out = scratch.get().getChildFile ("sox-out");
        juce::MemoryBlock bytes;
        EXPECT_TRUE (in.replaceWithData (wav.getData(), wav.getSize()));
        EXPECT_TRUE (quimber::test::runTool ("sh", { "-c", "sox \"$1\" -t \"$2\" - | cat > \"$3\"", "sh", in.getFullPathName(), type,
                                                     out.getFullPathName() }));
        EXPECT_TRUE (out.loadFileAsData (bytes));
        return bytes;
    };
    auto cutWav = wavOf (fiveSeconds);
    putLE32 (cutWav, chunkAt (cutWav, "data", false) + 4, twentyFiveMinutes * 2);
    putLE32 (cutWav, 4, (uint32_t) cutWav.getSize() - 8 + (twentyFiveMinutes - fiveSeconds) * 2);
    auto cutAiff = aiffOf (fiveSeconds);
    putBE32 (cutAiff, chunkAt (cutAiff, "COMM", true) + 10, twentyFiveMinutes); // after the channel count
    putBE32 (cutAiff, chunkAt (cutAiff, "SSND", true) + 4, 8 + twentyFiveMinutes * 2);
    // 100 bytes whose header states 20 minutes of 8 channels at 384 kHz (14.7 GB as floats).
    auto hostile = quimber::test::wavHeader (1, 8, 384000, 8, 3686400000u);
    hostile.setSize (100, true);
    constexpr int hostileFrames = (100 - 44) / 8;

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        SourceSlots::LoadResult expected;
        int frames;       // loaded
        int statedFrames; // the notice's length; 0: no notice
    };
    const Case cases[] = {
        { "streamed.wav", streamed (fiveSeconds, 0xffffffffu), SourceSlots::LoadResult::ok, fiveSeconds, 0 },
        { "streamed-by-sox.wav", streamed (fiveSeconds, 0x7ffff000u), SourceSlots::LoadResult::ok, fiveSeconds, 0 },
        { "streamed-by-sox.aiff", streamedBySox ("aiff"), SourceSlots::LoadResult::ok, fiveSeconds, 0 },
        { "streamed-by-sox.aifc", streamedBySox ("aifc"), SourceSlots::LoadResult::ok, fiveSeconds, 0 },
        { "cut-long.wav", cutWav, SourceSlots::LoadResult::ok, fiveSeconds, (int) twentyFiveMinutes },
        { "cut-long.aiff", cutAiff, SourceSlots::LoadResult::ok, fiveSeconds, (int) twentyFiveMinutes },
        { "hostile.wav", hostile, SourceSlots::LoadResult::ok, hostileFrames, 0 }, // as large as a placeholder: no notice
        { "streamed-21-minutes.wav", streamed (21 * 60 * 8000, 0xffffffffu), SourceSlots::LoadResult::tooLong, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = scratch.get().getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        SourceSlots slots;
        const auto result = slots.loadFile (file, 0);
        ASSERT_EQ (result, c.expected) << SourceSlots::describe (result);
        if (result != SourceSlots::LoadResult::ok)
            continue;

        const auto& loaded = *slots.getBuffer (0);
        ASSERT_EQ (loaded.getNumSamples(), c.frames);
        EXPECT_EQ (slots.getReader (0)->lengthInSamples, c.frames);
        if (c.frames == fiveSeconds)
        {
            const auto expected = audioOf (fiveSeconds);
            for (int i = 0; i < fiveSeconds; i += 997)
                EXPECT_NEAR (loaded.getSample (0, i), expected.getSample (0, i), 1.0 / 32768.0) << i;
        }
        const auto cut = slots.getCutShort (0);
        EXPECT_EQ (cut.has_value(), c.statedFrames > 0);
        if (cut.has_value())
        {
            EXPECT_EQ (cut->loadedFrames, c.frames);
            EXPECT_EQ (cut->statedFrames, c.statedFrames);
        }
    }
}
