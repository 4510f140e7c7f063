// MP3 sources made at test time by Debian's lame and sox, each compared with the WAV it was made from,
// the bare file it wraps, or what the reference decoder (mpg123) plays.
#include <gtest/gtest.h>

#include "engine/audio/Mp3Format.h"
#include "engine/generation/SourceSlots.h"
#include "tests/unit/common/CommandLineTools.h"
#include "tests/unit/common/TestAudio.h"
#include "tests/unit/common/ScratchFolder.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
using quimber::test::runTool;
using R = SourceSlots::LoadResult;

// Low-passed noise under decaying bursts every 250 ms, different in each channel: no lag but the
// true one matches it, and a lossy coder keeps most of it.
juce::AudioBuffer<float> testSignal (int channels, int frames, double rate)
{
    juce::AudioBuffer<float> audio (channels, frames);
    const float smoothing = (float) std::min (0.5, 6000.0 / rate);
    for (int c = 0; c < channels; ++c)
    {
        std::uint32_t seed = 0x9e3779b9u * (std::uint32_t) (c + 1);
        float low = 0.0f;
        for (int i = 0; i < frames; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            low += smoothing * ((float) (seed >> 8) / 8388608.0f - 1.0f - low);
            const double sinceBurst = std::fmod ((double) i / rate + 0.15 * c, 0.25);
            const float envelope = 0.15f + 1.5f * (float) std::exp (-sinceBurst / 0.03);
            audio.setSample (c, i, low * envelope);
        }
    }
    return audio;
}

struct Match
{
    int lag = 0; // decoded index minus original index
    double correlation = 0.0;
};

// The lag within +-maxLag at which the decoded channel best matches the original over `window`
// frames from `from`, and the normalised correlation there.
Match bestMatch (const juce::AudioBuffer<float>& original, const juce::AudioBuffer<float>& decoded, int channel, int from,
                 int window, int maxLag)
{
    const float* o = original.getReadPointer (channel);
    const float* d = decoded.getReadPointer (channel);
    const int n = decoded.getNumSamples();
    Match best { 0, -2.0 };
    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        if (from + lag < 0 || from + window + lag > n)
            continue;
        double od = 0.0, oo = 0.0, dd = 0.0;
        for (int i = from; i < from + window; ++i)
        {
            od += (double) o[i] * d[i + lag];
            oo += (double) o[i] * o[i];
            dd += (double) d[i + lag] * d[i + lag];
        }
        const double r = od / std::sqrt (oo * dd + 1e-30);
        if (r > best.correlation)
            best = { lag, r };
    }
    return best;
}

// An ID3v2.3 tag holding a title, its size as stated (7-bit bytes).
juce::MemoryBlock id3v2Tag (const juce::String& title)
{
    juce::MemoryOutputStream frame;
    frame.write ("TIT2", 4);
    frame.writeIntBigEndian ((int) title.getNumBytesAsUTF8() + 1);
    frame.writeShort (0);
    frame.writeByte (0); // ISO-8859-1
    frame.write (title.toRawUTF8(), title.getNumBytesAsUTF8());

    const auto size = (int) frame.getDataSize();
    juce::MemoryOutputStream tag;
    const unsigned char header[10] = { 'I', 'D', '3', 3, 0, 0, (unsigned char) ((size >> 21) & 0x7f), (unsigned char) ((size >> 14) & 0x7f),
                                       (unsigned char) ((size >> 7) & 0x7f), (unsigned char) (size & 0x7f) };
    tag.write (header, sizeof (header));
    tag << frame.getMemoryBlock();
    return tag.getMemoryBlock();
}

// An APEv2 tag with its header, as some taggers write it in front of the audio: text items and a
// binary one, then the footer.
juce::MemoryBlock apeTag (const char* binaryKey, const juce::MemoryBlock& binary)
{
    juce::MemoryOutputStream items;
    int count = 0;
    const auto item = [&] (const char* key, const void* value, size_t size, int flags)
    {
        items.writeInt ((int) size);
        items.writeInt (flags);
        items.write (key, std::strlen (key) + 1);
        items.write (value, size);
        ++count;
    };
    const juce::String comment = juce::String::repeatedString ("Recorded on the roof, one take. ", 12);
    item ("Title", "Loop", 4, 0);
    item ("Artist", "Nobody", 6, 0);
    item ("Comment", comment.toRawUTF8(), (size_t) comment.length(), 0);
    item (binaryKey, binary.getData(), binary.getSize(), 2);

    const auto headerOrFooter = [&] (juce::MemoryOutputStream& out, bool header)
    {
        out.write ("APETAGEX", 8);
        out.writeInt (2000);
        out.writeInt ((int) items.getDataSize() + 32); // the items and the footer
        out.writeInt (count);
        out.writeInt ((int) (0x80000000u | (header ? 0x20000000u : 0u))); // has a header; this is it
        out.writeInt64 (0);
    };
    juce::MemoryOutputStream tag;
    headerOrFooter (tag, true);
    tag << items.getMemoryBlock();
    headerOrFooter (tag, false);
    return tag.getMemoryBlock();
}

// A RIFF/WAVE file whose "data" chunk holds MP3 frames (format tag 0x55), with a broadcast
// extension chunk of `bextBytes` before it.
juce::MemoryBlock riffAroundMp3 (const juce::MemoryBlock& mp3, int rate, int channels, int bextBytes)
{
    juce::MemoryOutputStream chunks;
    const auto chunk = [&chunks] (const char* name, const juce::MemoryBlock& body)
    {
        chunks.write (name, 4);
        chunks.writeInt ((int) body.getSize());
        chunks << body;
        if ((body.getSize() & 1) != 0)
            chunks.writeByte (0);
    };

    juce::MemoryOutputStream fmt; // MPEGLAYER3WAVEFORMAT
    fmt.writeShort (0x55);
    fmt.writeShort ((short) channels);
    fmt.writeInt (rate);
    fmt.writeInt (128000 / 8);
    fmt.writeShort (1);
    fmt.writeShort (0);
    fmt.writeShort (12);
    fmt.writeShort (1);    // MPEGLAYER3_ID_MPEG
    fmt.writeInt (2);      // no padding
    fmt.writeShort (417);  // block size
    fmt.writeShort (1);    // frames per block
    fmt.writeShort (1393); // codec delay
    chunk ("fmt ", fmt.getMemoryBlock());

    juce::MemoryBlock bext ((size_t) bextBytes, true);
    const juce::String description ("Field recording, first take");
    bext.copyFrom (description.toRawUTF8(), 0, (size_t) description.length());
    chunk ("bext", bext);
    chunk ("data", mp3);

    juce::MemoryOutputStream riff;
    riff.write ("RIFF", 4);
    riff.writeInt ((int) chunks.getDataSize() + 4);
    riff.write ("WAVE", 4);
    riff << chunks.getMemoryBlock();
    return riff.getMemoryBlock();
}

// The stream as recorded from partway: the last `tail` bytes of a CBR lame file's frame 10, then
// the frames after it. Each frame is 144 x bit rate / sample rate bytes, one more when padded.
juce::MemoryBlock fromFrameTail (const juce::MemoryBlock& mp3, int kbits, int rate, int tail)
{
    const auto* bytes = static_cast<const unsigned char*> (mp3.getData());
    size_t at = 0;
    for (int frame = 0; frame <= 10; ++frame)
        at += (size_t) (144 * kbits * 1000 / rate + ((bytes[at + 2] >> 1) & 1));
    const auto from = at - (size_t) tail;
    return juce::MemoryBlock (bytes + from, mp3.getSize() - from);
}

class Mp3Sources : public ::testing::Test
{
protected:
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    // The WAV of the test signal and its MP3 made by lame with the given options.
    juce::File encode (const juce::String& name, const juce::AudioBuffer<float>& audio, double rate, juce::StringArray options) const
    {
        const auto wav = writeWav (name + ".wav", audio, rate);
        const auto mp3 = file (name + ".mp3");
        options.insert (0, "--quiet");
        options.add (wav.getFullPathName());
        options.add (mp3.getFullPathName());
        EXPECT_TRUE (runTool ("lame", options));
        return mp3;
    }

    juce::File writeWav (const juce::String& name, const juce::AudioBuffer<float>& audio, double rate) const
    {
        return writeBytes (name, quimber::test::makeWav (audio, rate, 16));
    }

    juce::File writeBytes (const juce::String& name, const juce::MemoryBlock& bytes) const
    {
        const auto f = file (name);
        if (bytes.isEmpty()) // replaceWithData would delete the file
            EXPECT_TRUE (f.deleteFile() && f.create().wasOk());
        else
            EXPECT_TRUE (f.replaceWithData (bytes.getData(), bytes.getSize()));
        return f;
    }

    static juce::MemoryBlock bytesOf (const juce::File& f)
    {
        juce::MemoryBlock bytes;
        EXPECT_TRUE (f.loadFileAsData (bytes));
        return bytes;
    }

    static juce::MemoryBlock randomBytes (size_t count, std::uint32_t seed)
    {
        juce::MemoryBlock bytes (count);
        for (size_t i = 0; i < count; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            static_cast<std::uint8_t*> (bytes.getData())[i] = (std::uint8_t) (seed >> 24);
        }
        return bytes;
    }

    // Tagged: the decoded audio is the original at lag 0 and of its length.
    static void expectOriginalLengthAndStart (const juce::AudioBuffer<float>& original, const juce::AudioBuffer<float>& decoded,
                                              double rate, bool wholeLength = true)
    {
        if (wholeLength)
        {
            EXPECT_EQ (decoded.getNumSamples(), original.getNumSamples());
        }
        for (int c = 0; c < original.getNumChannels(); ++c)
        {
            const auto m = bestMatch (original, decoded, c, (int) (0.3 * rate), 4096, 1500);
            EXPECT_EQ (m.lag, 0) << "channel " << c;
            EXPECT_GT (m.correlation, 0.9) << "channel " << c;
        }
    }

    quimber::test::ScratchFolder scratch;
    juce::File folder = scratch.get();
};

//==============================================================================
TEST_F (Mp3Sources, EveryEncodingLoadsWholeAndTaggedFilesAtTheirOriginalLengthAndStart)
{
    struct Case
    {
        const char* name;
        int channels;
        int rate;
        double seconds;
        juce::StringArray lame; // empty: made by sox instead, which writes no tag
        bool tagged;
    };
    const Case cases[] = {
        { "cbr-stereo-44k", 2, 44100, 2.0, { "-b", "192" }, true },
        { "cbr-stereo-44k-untagged", 2, 44100, 2.0, { "-t", "-b", "128" }, false },
        { "vbr-stereo-44k", 2, 44100, 2.0, { "-V", "2" }, true },
        { "vbr-stereo-48k-untagged", 2, 48000, 2.0, { "-t", "-V", "2" }, false },
        { "id3-cbr-stereo-32k", 2, 32000, 2.0, { "-b", "128", "--add-id3v2", "--tt", "Loop" }, true },
        { "cbr-mono-22k", 1, 22050, 2.0, { "-b", "64" }, true },                // MPEG-2
        { "vbr-stereo-24k", 2, 24000, 2.0, { "-V", "4" }, true },               // MPEG-2
        { "cbr-mono-16k-untagged", 1, 16000, 2.0, { "-t", "-b", "32" }, false }, // MPEG-2
        { "cbr-mono-8k", 1, 8000, 2.0, { "-b", "32" }, true },                  // MPEG-2.5
        { "vbr-stereo-11k-untagged", 2, 11025, 2.0, { "-t", "-V", "5" }, false }, // MPEG-2.5
        { "cbr-stereo-44k-untagged-minute", 2, 44100, 60.0, { "-t", "-b", "192" }, false },
        { "sox-mono-44k-minute", 1, 44100, 60.0, {}, false },
        { "free-format-stereo-44k", 2, 44100, 2.0, { "--freeformat", "-b", "320" }, true }, // bit-rate index 0
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto original = testSignal (c.channels, (int) (c.rate * c.seconds), c.rate);
        juce::File mp3;
        if (c.lame.isEmpty())
        {
            mp3 = file (juce::String (c.name) + ".mp3");
            ASSERT_TRUE (runTool ("sox", { writeWav (juce::String (c.name) + ".wav", original, c.rate).getFullPathName(), mp3.getFullPathName() }));
        }
        else
        {
            mp3 = encode (c.name, original, c.rate, c.lame);
        }

        SourceSlots slots;
        const auto result = slots.loadFile (mp3, 0);
        ASSERT_EQ (result, R::ok) << SourceSlots::describe (result);
        ASSERT_EQ (slots.getReader (0)->getFormatName(), "MP3 file");
        EXPECT_EQ (slots.getSampleRate (0), (double) c.rate);
        const auto& decoded = *slots.getBuffer (0);
        ASSERT_EQ (decoded.getNumChannels(), c.channels);
        EXPECT_EQ (slots.getReader (0)->lengthInSamples, decoded.getNumSamples());
        EXPECT_FALSE (slots.getCutShort (0).has_value()) << "a whole file is no notice";

        if (c.tagged)
        {
            expectOriginalLengthAndStart (original, decoded, c.rate);
            continue;
        }

        // Without a tag the coder's delay and padding stay, and nothing of the audio is cut.
        for (int ch = 0; ch < c.channels; ++ch)
        {
            const auto m = bestMatch (original, decoded, ch, (int) (0.3 * c.rate), 4096, 2400);
            EXPECT_GT (m.correlation, 0.9) << "channel " << ch;
            EXPECT_GE (m.lag, 0) << "channel " << ch;
            EXPECT_GE (decoded.getNumSamples(), original.getNumSamples() + m.lag) << "channel " << ch;
        }
        EXPECT_LE (decoded.getNumSamples(), original.getNumSamples() + 4 * 1152);
    }
}

// The scan decides, not the tag: a tagged second followed by 21 minutes of untagged frames is too
// long, and 19 minutes load whole.
TEST_F (Mp3Sources, TheTwentyMinuteLimitCountsEveryFrame)
{
    const double rate = 8000.0;
    const auto second = testSignal (1, 8000, rate);
    const auto tagged = bytesOf (encode ("tagged", second, rate, { "-b", "32" }));
    const auto untagged = bytesOf (encode ("untagged", second, rate, { "-t", "-b", "32" }));

    SourceSlots probe;
    ASSERT_EQ (probe.loadFile (file ("untagged.mp3"), 0), R::ok);
    const auto framesPerCopy = probe.getBuffer (0)->getNumSamples();

    for (const int minutes : { 21, 19 })
    {
        SCOPED_TRACE (minutes);
        juce::MemoryOutputStream out;
        out.write (tagged.getData(), tagged.getSize());
        const int copies = minutes * 60 * 8000 / framesPerCopy;
        for (int i = 0; i < copies; ++i)
            out.write (untagged.getData(), untagged.getSize());
        const auto f = writeBytes ("long.mp3", out.getMemoryBlock());

        SourceSlots slots;
        const auto result = slots.loadFile (f, 0);
        if (minutes > 20)
        {
            EXPECT_EQ (result, R::tooLong) << SourceSlots::describe (result);
            continue;
        }
        ASSERT_EQ (result, R::ok) << SourceSlots::describe (result);
        EXPECT_EQ (slots.getBuffer (0)->getNumSamples(), 8000 + copies * framesPerCopy);
    }
}

// Cut off in a frame: what decodes loads, starting where the original starts, and the length its
// tag states is kept, so that the load can say the file was cut short.
TEST_F (Mp3Sources, AStreamThatEndsEarlyLoadsWhatDecodes)
{
    const double rate = 44100.0;
    const auto original = testSignal (2, 3 * 44100, rate);
    const auto whole = bytesOf (encode ("whole", original, rate, { "-b", "128" }));

    for (const double kept : { 0.35, 0.8 })
    {
        SCOPED_TRACE (kept);
        const auto f = writeBytes ("cut.mp3", juce::MemoryBlock (whole.getData(), (size_t) (kept * (double) whole.getSize()) + 7));

        SourceSlots slots;
        const auto result = slots.loadFile (f, 0);
        ASSERT_EQ (result, R::ok) << SourceSlots::describe (result);
        const auto& decoded = *slots.getBuffer (0);
        EXPECT_LT (decoded.getNumSamples(), original.getNumSamples());
        EXPECT_NEAR ((double) decoded.getNumSamples() / original.getNumSamples(), kept, 0.05);
        expectOriginalLengthAndStart (original, decoded, rate, false);

        const auto cut = slots.getCutShort (0);
        ASSERT_TRUE (cut.has_value());
        EXPECT_EQ (cut->loadedFrames, decoded.getNumSamples());
        EXPECT_EQ (cut->statedFrames, original.getNumSamples());
        EXPECT_EQ (cut->sampleRate, rate);
    }

    // Without a tag nothing states a length: what decodes is all there is to say.
    const auto untagged = bytesOf (encode ("untagged", original, rate, { "-t", "-b", "128" }));
    SourceSlots slots;
    ASSERT_EQ (slots.loadFile (writeBytes ("cut-untagged.mp3", juce::MemoryBlock (untagged.getData(), untagged.getSize() / 2)), 0), R::ok);
    EXPECT_FALSE (slots.getCutShort (0).has_value());
}

// Bytes after the audio (another tag, a download's leftovers) are no audio and no reason to refuse.
TEST_F (Mp3Sources, JunkAfterTheAudioIsLeftOut)
{
    const double rate = 44100.0;
    const auto original = testSignal (2, 2 * 44100, rate);

    for (const bool tagged : { true, false })
    {
        SCOPED_TRACE (tagged);
        const auto clean = encode ("clean", original, rate, tagged ? juce::StringArray { "-b", "160" } : juce::StringArray { "-t", "-b", "160" });
        auto bytes = bytesOf (clean);
        const auto junk = randomBytes (64 * 1024, 77);
        bytes.append (junk.getData(), junk.getSize());
        const auto withJunk = writeBytes ("junk.mp3", bytes);

        SourceSlots slots;
        ASSERT_EQ (slots.loadFile (clean, 0), R::ok);
        const auto result = slots.loadFile (withJunk, 1);
        ASSERT_EQ (result, R::ok) << SourceSlots::describe (result);

        const auto& expected = *slots.getBuffer (0);
        const auto& decoded = *slots.getBuffer (1);
        ASSERT_EQ (decoded.getNumSamples(), expected.getNumSamples());
        EXPECT_TRUE (quimber::test::bitIdentical (decoded, expected));
        EXPECT_FALSE (slots.getCutShort (1).has_value());
        if (tagged)
            expectOriginalLengthAndStart (original, decoded, rate);
    }
}

// Wrappers a decoder steps over, and a stream recorded partway (the tail of a cut frame first), load
// whole: wrapped files as the bare file they wrap, cut ones as the reference decoder plays them.
TEST_F (Mp3Sources, WrappedFilesAndFilesStartingInAFrameLoadWhole)
{
    const double rate = 44100.0;
    const auto clean = encode ("clean", testSignal (2, 2 * 44100, rate), rate, { "-b", "128" });
    const auto audio = bytesOf (clean);
    const auto at320 = [this] (int sampleRate)
    {
        return bytesOf (encode ("320k-" + juce::String (sampleRate), testSignal (2, sampleRate * 3 / 2, sampleRate), sampleRate, { "-b", "320" }));
    };

    juce::MemoryBlock id3AndZeros (id3v2Tag ("Loop"));
    id3AndZeros.append (juce::MemoryBlock (2000, true).getData(), 2000); // padding past the tag's stated size
    id3AndZeros.append (audio.getData(), audio.getSize());

    // The tag's binary item holds a preview clip: frames that only the tag's size tells from the audio.
    const auto other = bytesOf (encode ("other", testSignal (1, 22050, 22050.0), 22050.0, { "-b", "64" }));
    juce::MemoryBlock ape (apeTag ("Preview", juce::MemoryBlock (static_cast<const char*> (other.getData()) + 2000, 1000)));
    ape.append (audio.getData(), audio.getSize());

    const auto riff = riffAroundMp3 (audio, 44100, 2, 1200);

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool wrapsClean; // else as the reference decoder plays it
    };
    const Case cases[] = {
        { "id3-and-zeros.mp3", id3AndZeros, true },
        { "ape-first.mp3", ape, true },
        { "riff.mp3", riff, true },
        { "riff.wav", riff, true },
        { "tail-1100-of-320k-32k.mp3", fromFrameTail (at320 (32000), 320, 32000, 1100), false },
        { "tail-1030-of-320k-44k.mp3", fromFrameTail (at320 (44100), 320, 44100, 1030), false },
    };

    SourceSlots bare;
    ASSERT_EQ (bare.loadFile (clean, 0), R::ok);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto f = writeBytes (c.name, c.bytes);
        SourceSlots played;
        if (! c.wrapsClean)
        {
            const auto wav = file (juce::String (c.name) + ".played.wav");
            ASSERT_TRUE (runTool ("mpg123", { "-q", "-e", "f32", "-w", wav.getFullPathName(), f.getFullPathName() }));
            ASSERT_EQ (played.loadFile (wav, 0), R::ok);
        }
        const auto& expected = c.wrapsClean ? bare : played;

        SourceSlots slots;
        const auto result = slots.loadFile (f, 0);
        EXPECT_EQ (result, R::ok) << SourceSlots::describe (result);
        if (result != R::ok)
            continue;
        EXPECT_EQ (slots.getReader (0)->getFormatName(), "MP3 file");
        EXPECT_EQ (slots.getSampleRate (0), expected.getSampleRate (0));
        const auto& decoded = *slots.getBuffer (0);
        ASSERT_EQ (decoded.getNumSamples(), expected.getBuffer (0)->getNumSamples());
        EXPECT_TRUE (quimber::test::bitIdentical (decoded, *expected.getBuffer (0)));
        EXPECT_FALSE (slots.getCutShort (0).has_value());
    }
}

// Before the first frame the decoder would skip up to 64 KiB of junk. Junk up to a kilobyte loads
// when two frames follow, and up to the longest frame (a cut frame's tail) when eight do; more
// means the file is not an MP3, so random data is never taken for audio.
TEST_F (Mp3Sources, AtMostAFramesLengthOfJunkMayComeBeforeTheAudio)
{
    const double rate = 44100.0;
    const auto clean = encode ("clean", testSignal (2, 44100, rate), rate, { "-b", "128" });
    const auto brief = encode ("brief", testSignal (2, 1500, rate), rate, { "-b", "128" }); // four frames, the tag's among them

    // An ID3v2.3 tag of 2,000 bytes (its size in 7-bit bytes), all padding.
    juce::MemoryBlock tag (10 + 2000, true);
    const unsigned char header[10] = { 'I', 'D', '3', 3, 0, 0, 0, 0, 2000 >> 7, 2000 & 0x7f };
    tag.copyFrom (header, 0, sizeof (header));

    struct Case
    {
        bool tagged;
        bool fewFrames;
        size_t junk;
        bool loads;
    };
    const Case cases[] = {
        { false, false, 1024, true }, { false, false, 1441, true }, { false, false, 1442, false }, { false, false, 64 * 1024, false },
        { true, false, 1441, true },  { true, false, 1442, false }, { false, true, 1024, true },    { false, true, 1100, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.tagged ? "tag and " : "") + juce::String ((int) c.junk) + " bytes of junk"
                      + (c.fewFrames ? " before four frames" : ""));
        const auto& original = c.fewFrames ? brief : clean;
        juce::MemoryBlock bytes;
        if (c.tagged)
            bytes.append (tag.getData(), tag.getSize());
        const auto junk = randomBytes (c.junk, 31);
        bytes.append (junk.getData(), junk.getSize());
        const auto audio = bytesOf (original);
        bytes.append (audio.getData(), audio.getSize());

        SourceSlots slots;
        const auto result = slots.loadFile (writeBytes ("junk-first.mp3", bytes), 0);
        if (! c.loads)
        {
            EXPECT_EQ (result, R::unknownFormat) << SourceSlots::describe (result);
            continue;
        }
        EXPECT_EQ (result, R::ok) << SourceSlots::describe (result);
        if (result != R::ok)
            continue;
        SourceSlots expected;
        ASSERT_EQ (expected.loadFile (original, 0), R::ok);
        EXPECT_TRUE (quimber::test::bitIdentical (*slots.getBuffer (0), *expected.getBuffer (0)));
        EXPECT_FALSE (slots.getCutShort (0).has_value());
    }
}

// Some encoders count the Info frame itself in its frame count: one frame above what the file
// holds is a whole file and no notice, and the audio loads as it always has; two above is a cut.
TEST_F (Mp3Sources, ATagCountingItsOwnFrameIsNoCut)
{
    const double rate = 44100.0;
    const auto original = testSignal (2, 2 * 44100, rate);
    const auto whole = bytesOf (encode ("whole", original, rate, { "-b", "128" }));
    const auto* head = static_cast<const char*> (whole.getData());
    int info = 4;
    while (info < 64 && std::memcmp (head + info, "Info", 4) != 0)
        ++info;
    ASSERT_LT (info, 64);

    juce::AudioBuffer<float> oneAbove;
    for (const int extra : { 1, 2 })
    {
        SCOPED_TRACE (extra);
        auto bytes = whole;
        auto* count = static_cast<unsigned char*> (bytes.getData()) + info + 8;
        const auto frames = ((std::uint32_t) count[0] << 24 | (std::uint32_t) count[1] << 16 | (std::uint32_t) count[2] << 8 | count[3]) + (std::uint32_t) extra;
        for (int i = 0; i < 4; ++i)
            count[i] = (unsigned char) (frames >> (24 - 8 * i));

        SourceSlots slots;
        const auto result = slots.loadFile (writeBytes ("counted.mp3", bytes), 0);
        ASSERT_EQ (result, R::ok) << SourceSlots::describe (result);
        const auto& decoded = *slots.getBuffer (0);
        expectOriginalLengthAndStart (original, decoded, rate, false);
        EXPECT_GE (decoded.getNumSamples(), original.getNumSamples()); // the decoder keeps the padding then

        const auto cut = slots.getCutShort (0);
        if (extra == 1)
        {
            EXPECT_FALSE (cut.has_value()) << cut->loadedFrames << " of " << cut->statedFrames;
            oneAbove = decoded;
            continue;
        }
        ASSERT_TRUE (cut.has_value());
        EXPECT_EQ (cut->loadedFrames, decoded.getNumSamples());
        EXPECT_EQ (cut->statedFrames, original.getNumSamples() + 2 * 1152);
        EXPECT_TRUE (quimber::test::bitIdentical (decoded, oneAbove)) << "the count changes the notice, not the audio";
    }
}

// Files that cannot be loaded whole are refused with their reason; the source in the slot stays.
TEST_F (Mp3Sources, DamagedMixedAndFalseFilesAreRefusedWithTheirReason)
{
    const auto stereo = testSignal (2, 2 * 44100, 44100.0);
    const auto good = bytesOf (encode ("good", stereo, 44100.0, { "-b", "128" }));
    const auto freeFormat = bytesOf (encode ("free", stereo, 44100.0, { "--freeformat", "-b", "320" }));
    const auto other = bytesOf (encode ("other", testSignal (1, 22050, 22050.0), 22050.0, { "-b", "64" }));

    // Four kilobytes of noise over the middle.
    const auto damage = [noise = randomBytes (4096, 5)] (juce::MemoryBlock bytes)
    {
        bytes.copyFrom (noise.getData(), (int) bytes.getSize() / 2, noise.getSize());
        return bytes;
    };

    juce::MemoryBlock mixed (good);
    mixed.append (other.getData(), other.getSize());

    // A photo: JPEG's markers and stuffed bytes are 0xff followed by other bytes.
    juce::Image image (juce::Image::RGB, 96, 96, false);
    const auto pixels = randomBytes (96 * 96, 13);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x)
            image.setPixelAt (x, y, juce::Colour::greyLevel ((float) static_cast<const std::uint8_t*> (pixels.getData())[y * 96 + x] / 255.0f));
    juce::MemoryOutputStream jpeg;
    ASSERT_TRUE (juce::JPEGImageFormat().writeImageToStream (image, jpeg));

    // Wrappers around no audio, and audio past the 64 KiB of zeros the decoder would skip.
    juce::MemoryBlock apeOnly (apeTag ("Cover Art (Front)", randomBytes (1000, 41)));
    apeOnly.append (randomBytes (3000, 43).getData(), 3000);
    juce::MemoryBlock farAfterZeros (id3v2Tag ("Loop"));
    farAfterZeros.append (juce::MemoryBlock (70000, true).getData(), 70000);
    farAfterZeros.append (good.getData(), good.getSize());

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        R expected;
    };
    const Case cases[] = {
        { "damaged.mp3", damage (good), R::damaged },
        { "damaged-free-format.mp3", damage (freeFormat), R::damaged },
        { "two-rates.mp3", mixed, R::formatChanges },
        { "random.mp3", randomBytes (50000, 9), R::unknownFormat },
        { "words.mp3", juce::MemoryBlock ("ID3 and then nothing but words", 30), R::unknownFormat },
        { "empty.mp3", juce::MemoryBlock(), R::unknownFormat },
        { "tag-only.mp3", juce::MemoryBlock (good.getData(), 417), R::unknownFormat },
        { "photo.mp3", jpeg.getMemoryBlock(), R::unknownFormat },
        { "zeros.mp3", juce::MemoryBlock (100000, true), R::unknownFormat },
        { "ape-and-noise.mp3", apeOnly, R::unknownFormat },
        { "riff-noise.wav", riffAroundMp3 (randomBytes (20000, 47), 44100, 2, 1200), R::unknownFormat },
        { "far-after-zeros.mp3", farAfterZeros, R::unknownFormat },
    };

    SourceSlots slots;
    const auto kept = writeWav ("kept.wav", stereo, 44100.0);
    ASSERT_EQ (slots.loadFile (kept, 0), R::ok);
    const auto* buffer = slots.getBuffer (0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = slots.loadFile (writeBytes (c.name, c.bytes), 0);
        EXPECT_EQ (result, c.expected) << SourceSlots::describe (result);
        EXPECT_EQ (slots.getBuffer (0), buffer);
        EXPECT_EQ (slots.getReader (0)->getFormatName(), "WAV file");
    }

    // A WAV file under an MP3 name is still read as the WAV it is.
    ASSERT_TRUE (kept.copyFileTo (file ("wav-inside.mp3")));
    ASSERT_EQ (slots.loadFile (file ("wav-inside.mp3"), 1), R::ok);
    EXPECT_EQ (slots.getReader (1)->getFormatName(), "WAV file");
    EXPECT_EQ (slots.getBuffer (1)->getNumSamples(), stereo.getNumSamples());
}

// The search for more audio after a stop: a run of chained Layer III frames, never random bytes.
TEST_F (Mp3Sources, FrameRunsAreFoundOnlyWhereRealFramesChain)
{
    const auto mono = bytesOf (encode ("mono", testSignal (1, 22050, 22050.0), 22050.0, { "-b", "64" }));
    const auto junk = randomBytes (200000, 3);
    juce::MemoryBlock bytes (junk);
    bytes.append (mono.getData(), mono.getSize());

    juce::MemoryInputStream in (bytes, false);
    const auto run = quimber::findMp3FrameRun (in, 0, 8);
    EXPECT_EQ (run.sampleRate, 22050);
    EXPECT_EQ (run.channels, 1);
    EXPECT_GE (run.offset, (std::int64_t) junk.getSize());
    EXPECT_LE (run.offset, (std::int64_t) junk.getSize() + 400); // the Info frame, then the audio

    // Free format: every frame of the one size the distance between two headers shows.
    const auto freeFormat = bytesOf (encode ("free", testSignal (2, 44100, 44100.0), 44100.0, { "--freeformat", "-b", "320" }));
    juce::MemoryBlock freeBytes (junk);
    freeBytes.append (freeFormat.getData(), freeFormat.getSize());
    juce::MemoryInputStream freeIn (freeBytes, false);
    const auto freeRun = quimber::findMp3FrameRun (freeIn, 0, 8);
    EXPECT_EQ (freeRun.sampleRate, 44100);
    EXPECT_EQ (freeRun.channels, 2);
    EXPECT_EQ (freeRun.offset, (std::int64_t) junk.getSize());
    EXPECT_EQ (quimber::findMp3FrameRun (freeIn, 0, 8, (std::int64_t) junk.getSize() - 1).sampleRate, 0) << "no run starts in time";

    juce::MemoryInputStream noise (junk, false);
    EXPECT_EQ (quimber::findMp3FrameRun (noise, 0, 8).sampleRate, 0);
    juce::MemoryInputStream tail (bytes, false);
    EXPECT_EQ (quimber::findMp3FrameRun (tail, (std::int64_t) bytes.getSize() - 1000, 8).sampleRate, 0);
}
} // namespace

namespace
{
// The window and the processor's headless worker may load sources at the same time: decoders
// share nothing, so two loads side by side give the same audio as one alone.
class Mp3SourceConcurrency : public Mp3Sources
{
};

TEST_F (Mp3SourceConcurrency, TwoThreadsDecodeAlike)
{
    const auto mp3 = encode ("both", testSignal (2, 3 * 44100, 44100.0), 44100.0, { "-V", "3" });
    SourceSlots alone;
    ASSERT_EQ (alone.loadFile (mp3, 0), R::ok);
    const auto& expected = *alone.getBuffer (0);

    SourceSlots slots[2];
    R results[2] = { R::badIndex, R::badIndex };
    std::thread other ([&] { results[1] = slots[1].loadFile (mp3, 0); });
    results[0] = slots[0].loadFile (mp3, 0);
    other.join();

    for (int t = 0; t < 2; ++t)
    {
        ASSERT_EQ (results[t], R::ok) << t;
        const auto& decoded = *slots[t].getBuffer (0);
        ASSERT_EQ (decoded.getNumSamples(), expected.getNumSamples());
        EXPECT_TRUE (quimber::test::bitIdentical (decoded, expected)) << t;
    }
}
} // namespace
