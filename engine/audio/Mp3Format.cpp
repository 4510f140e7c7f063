#include "engine/audio/Mp3Format.h"

#include "engine/audio/ChunkLengths.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace quimber
{
namespace
{
const char* const mp3FormatName = "MP3 file";

// Every rate of MPEG-1, 2 and 2.5: the decoder gives each stream at its own rate.
constexpr long mpegRates[] = { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 };

// Frames decoded per call: eight of the longest (1,152 samples).
constexpr int blockFrames = 1152 * 8;

// Frames in a row that count as audio after a stop; random bytes never chain that many headers.
constexpr int framesThatCountAsAudio = 8;

// Frames in a row that a stream starts with: even a file of a few milliseconds has two.
constexpr int framesAtTheStart = 2;

// Zero bytes stepped over before the first frame at most: the decoder itself gives up on a stream
// after 64 KiB of junk.
constexpr std::int64_t maxZerosAtStart = 1 << 16;

// RIFF/WAVE's format tag for MPEG Layer III frames.
constexpr int waveFormatMpegLayer3 = 0x55;

void initialiseDecoder()
{
    static const int initialised = mpg123_init();
    juce::ignoreUnused (initialised);
}

// The decoder reads through the reader's own input stream (for sources, RegularFileInput), from
// the first frame on: to the decoder, that is where the stream starts.
struct DecoderInput
{
    juce::InputStream* stream = nullptr;
    juce::int64 start = 0;
};

mpg123_ssize_t readInput (void* handle, void* destination, size_t bytes)
{
    auto& in = *static_cast<DecoderInput*> (handle)->stream;
    const auto got = in.read (destination, (int) std::min<size_t> (bytes, (size_t) std::numeric_limits<int>::max()));
    return (mpg123_ssize_t) std::max (0, got);
}

off_t seekInput (void* handle, off_t offset, int whence)
{
    const auto& input = *static_cast<DecoderInput*> (handle);
    auto& in = *input.stream;
    const auto total = in.getTotalLength();
    juce::int64 base = 0;
    if (whence == SEEK_SET)
        base = input.start;
    else if (whence == SEEK_CUR)
        base = in.getPosition();
    else if (whence == SEEK_END)
        base = total;
    else
        return (off_t) -1;

    const auto target = base + (juce::int64) offset;
    if (target < input.start || target > total || ! in.setPosition (target))
        return (off_t) -1;
    return (off_t) (in.getPosition() - input.start);
}

struct FrameHeader
{
    int version = 0; // the header's two version bits
    int sampleRate = 0;
    int channels = 0;
    int bytes = 0;   // 0 for a free-format frame: its size is the distance to the next header
    int padding = 0; // the byte a padded frame adds
    int tagOffset = 0; // where an encoder's Xing/Info tag would start in the frame
};

// A Layer III frame header at p (four bytes): a bit rate the table knows, or free format.
bool parseFrameHeader (const unsigned char* p, FrameHeader& header) noexcept
{
    if (p[0] != 0xff || (p[1] & 0xe0) != 0xe0)
        return false;

    const int version = (p[1] >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5, 1: reserved
    const int layer = (p[1] >> 1) & 3;   // 1: Layer III
    const int bitRateIndex = p[2] >> 4;  // 0: free format
    const int rateIndex = (p[2] >> 2) & 3;
    if (version == 1 || layer != 1 || bitRateIndex == 15 || rateIndex == 3)
        return false;

    static constexpr int kbitsMpeg1[15] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 };
    static constexpr int kbitsMpeg2[15] = { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 };
    static constexpr int mpeg1Rates[3] = { 44100, 48000, 32000 };

    const bool mpeg1 = version == 3;
    const bool mono = (p[3] >> 6) == 3;
    const int kbits = mpeg1 ? kbitsMpeg1[bitRateIndex] : kbitsMpeg2[bitRateIndex];
    header.version = version;
    header.sampleRate = mpeg1Rates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    header.channels = mono ? 1 : 2;
    header.padding = (p[2] >> 1) & 1;
    header.bytes = kbits > 0 ? (mpeg1 ? 144 : 72) * kbits * 1000 / header.sampleRate + header.padding : 0;
    const int sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    header.tagOffset = 4 + ((p[1] & 1) == 0 ? 2 : 0) + sideInfo; // a CRC follows the header when the bit is clear
    return true;
}

// Frames of one stream: the same version, rate and channel count, and all free format or none.
bool sameStream (const FrameHeader& a, const FrameHeader& b) noexcept
{
    return a.version == b.version && a.sampleRate == b.sampleRate && a.channels == b.channels && (a.bytes == 0) == (b.bytes == 0);
}

// The frames that follow the one at `at` without a gap, itself counted, up to minFrames. A free-format
// stream's frames are freeBytes long, plus their padding.
int chainedFrames (const unsigned char* bytes, int got, int at, const FrameHeader& first, int freeBytes, int minFrames) noexcept
{
    const auto length = [freeBytes] (const FrameHeader& h) { return h.bytes > 0 ? h.bytes : freeBytes + h.padding; };
    int count = 1;
    FrameHeader next;
    for (at += length (first); count < minFrames && at + 4 <= got && parseFrameHeader (bytes + at, next) && sameStream (next, first);
         at += length (next))
        ++count;
    return count;
}

// The decoder's largest free-format frame, header and padding included; the largest frame with a
// bit rate from the table is 1,441 bytes (320 kbit/s at 32 kHz, padded).
constexpr int longestFrame = 3456 + 4 + 1;

// The ID3v2 tags at the start of the stream are skipped unread: where the bytes after them start.
std::int64_t afterId3v2Tags (juce::InputStream& in, std::int64_t from)
{
    auto at = from;
    unsigned char tag[10] {};
    while (in.setPosition (at) && in.read (tag, 10) == 10 && tag[0] == 'I' && tag[1] == 'D' && tag[2] == '3' && tag[3] != 0xff
           && tag[4] != 0xff && (tag[6] | tag[7] | tag[8] | tag[9]) < 0x80)
    {
        const auto size = ((std::int64_t) tag[6] << 21) | ((std::int64_t) tag[7] << 14) | ((std::int64_t) tag[8] << 7) | tag[9];
        at += 10 + size + ((tag[5] & 0x10) != 0 ? 10 : 0); // a footer repeats the header
    }
    return at;
}

// An APEv2 tag at `at`, found by its header (32 bytes, stating the size of the items and footer
// after it), is skipped unread: where the bytes after it start; `at` without one, or when the tag
// runs past the end of the stream.
std::int64_t afterApeTag (juce::InputStream& in, std::int64_t at)
{
    unsigned char header[32] {};
    if (! in.setPosition (at) || in.read (header, 32) != 32 || std::memcmp (header, "APETAGEX", 8) != 0)
        return at;

    const auto le32 = [&header] (int i)
    {
        return (std::int64_t) header[i] | ((std::int64_t) header[i + 1] << 8) | ((std::int64_t) header[i + 2] << 16)
               | ((std::int64_t) header[i + 3] << 24);
    };
    const auto version = le32 (8), size = le32 (12), flags = le32 (20);
    const bool isHeader = (flags & (std::int64_t (1) << 29)) != 0;
    if (version != 2000 || ! isHeader || size < 32 || at + 32 + size > in.getTotalLength())
        return at;
    return at + 32 + size;
}

// Zero bytes from `at` on, at most `limit` of them, are skipped: where the first other byte is.
std::int64_t afterZeros (juce::InputStream& in, std::int64_t at, std::int64_t limit)
{
    unsigned char block[4096];
    const auto end = at + std::max<std::int64_t> (0, limit);
    while (at < end && in.setPosition (at))
    {
        const int got = in.read (block, (int) std::min<std::int64_t> ((std::int64_t) sizeof (block), end - at));
        int zeros = 0;
        while (zeros < got && block[zeros] == 0)
            ++zeros;
        at += zeros;
        if (got <= 0 || zeros < got)
            break;
    }
    return at;
}

// Where a stream's frames may start after the wrappers a decoder steps over: a RIFF/WAVE file of
// Layer III frames up to its "data" chunk, then ID3v2 and APEv2 tags and zero bytes (padding after
// a tag), in any order.
std::int64_t afterWrappers (juce::InputStream& in, std::int64_t start)
{
    auto at = start;
    if (start == 0)
    {
        const auto data = findAudioData (in);
        if (data.waveFormatTag == waveFormatMpegLayer3 && data.start > 0)
            at = data.start;
    }

    std::int64_t zeros = 0;
    for (;;)
    {
        const auto afterTags = afterApeTag (in, afterId3v2Tags (in, at));
        const auto next = afterZeros (in, afterTags, maxZerosAtStart - zeros);
        zeros += next - afterTags;
        if (next == at)
            return at;
        at = next;
    }
}

// The frame count of an encoder's Xing/Info tag in the frame at `offset`; -1 without one.
std::int64_t taggedFrameCount (juce::InputStream& in, std::int64_t offset)
{
    unsigned char bytes[64] {};
    FrameHeader header;
    if (! in.setPosition (offset) || in.read (bytes, (int) sizeof (bytes)) != (int) sizeof (bytes) || ! parseFrameHeader (bytes, header))
        return -1;

    const auto* tag = bytes + header.tagOffset;
    const bool named = std::memcmp (tag, "Xing", 4) == 0 || std::memcmp (tag, "Info", 4) == 0;
    if (! named || (tag[7] & 1) == 0) // the flags' lowest bit: a frame count follows
        return -1;
    return ((std::int64_t) tag[8] << 24) | ((std::int64_t) tag[9] << 16) | ((std::int64_t) tag[10] << 8) | tag[11];
}

class Mp3Reader final : public juce::AudioFormatReader
{
public:
    explicit Mp3Reader (juce::InputStream* in) : juce::AudioFormatReader (in, mp3FormatName) {}

    // False when the stream is not one this reader decodes.
    bool open()
    {
        const auto total = input->getTotalLength();
        if (total <= 0 || total > (juce::int64) std::numeric_limits<off_t>::max())
            return false;

        // After the wrappers, frames within a kilobyte, as the decoder would find them anywhere in a
        // stream, or after the tail of a frame cut off at the start (a stream recorded partway),
        // when a run of frames that counts as audio follows.
        const auto afterWrapping = afterWrappers (*input, input->getPosition());
        auto firstRun = findMp3FrameRun (*input, afterWrapping, framesAtTheStart, afterWrapping + Mp3Format::maxJunkAtStart);
        if (firstRun.sampleRate == 0)
            firstRun = findMp3FrameRun (*input, afterWrapping, framesThatCountAsAudio, afterWrapping + Mp3Format::maxFrameTailAtStart);
        const auto taggedFrames = firstRun.sampleRate > 0 ? taggedFrameCount (*input, firstRun.offset) : -1;

        if (firstRun.sampleRate == 0 || ! input->setPosition (firstRun.offset))
            return false;

        // The decoder starts at that frame, so that it decodes what was admitted and never takes a
        // tag's contents (an APE item, a RIFF chunk) for frames.
        decoderInput = { input, firstRun.offset };

        initialiseDecoder();
        int error = MPG123_OK;
        decoder.reset (mpg123_new (nullptr, &error));
        if (decoder == nullptr)
            return false;
        auto* h = decoder.get();

        // Float samples at the stream's own rate and channel count, gapless, nothing printed;
        // ID3v2 tags within the stream are skipped unread.
        if (mpg123_param (h, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET | MPG123_FORCE_FLOAT | MPG123_SKIP_ID3V2, 0.0) != MPG123_OK
            || mpg123_param (h, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0.0) != MPG123_OK
            || mpg123_format_none (h) != MPG123_OK)
            return false;
        for (const auto rate : mpegRates)
            if (mpg123_format (h, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK)
                return false;

        if (mpg123_replace_reader_handle (h, readInput, seekInput, nullptr) != MPG123_OK
            || mpg123_open_handle (h, &decoderInput) != MPG123_OK)
            return false;

        long rate = 0;
        int channels = 0, encoding = 0;
        mpg123_frameinfo info {};
        if (mpg123_getformat (h, &rate, &channels, &encoding) != MPG123_OK || encoding != MPG123_ENC_FLOAT_32
            || (channels != 1 && channels != 2) || mpg123_info (h, &info) != MPG123_OK || info.layer != 3)
            return false;

        // The length from every frame, never from a header's claim or the file size.
        if (mpg123_scan (h) != MPG123_OK)
            return false;
        const auto length = mpg123_length (h);
        if (length < 0)
            return false;

        // A tag that promises more frames than the stream holds (a cut-off file) makes the decoder
        // drop its gapless trimming altogether; the coder's delay at the start still comes off here.
        long encoderDelay = -1, decoderDelay = -1;
        const auto frames = mpg123_framelength (h);
        const int samplesPerFrame = info.version == MPG123_1_0 ? 1152 : 576;
        if (mpg123_getstate (h, MPG123_ENC_DELAY, &encoderDelay, nullptr) == MPG123_OK
            && mpg123_getstate (h, MPG123_DEC_DELAY, &decoderDelay, nullptr) == MPG123_OK && encoderDelay >= 0
            && decoderDelay >= 0 && frames > 0 && (juce::int64) length == (juce::int64) frames * samplesPerFrame)
            skippedAtStart = encoderDelay + decoderDelay;

        // The scan counts the frames after the tag's own; a count one above that is an encoder's
        // that counts the tag's frame too, and the file is whole.
        long encoderPadding = -1;
        if (taggedFrames >= 0 && taggedFrames != (juce::int64) frames + 1)
        {
            if (mpg123_getstate (h, MPG123_ENC_PADDING, &encoderPadding, nullptr) != MPG123_OK)
                encoderPadding = -1;
            statedLength = std::max<juce::int64> (0, taggedFrames * samplesPerFrame - std::max (0L, encoderDelay) - std::max (0L, encoderPadding));
        }

        sampleRate = (double) rate;
        numChannels = (unsigned int) channels;
        lengthInSamples = std::max<juce::int64> (0, (juce::int64) length - skippedAtStart);
        position = -skippedAtStart;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        interleaved.resize ((size_t) (blockFrames * channels));
        return true;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        problem = Mp3ReadProblem::none;
        problemDetail.clear();
        int result = MPG123_OK;

        if (startSampleInFile != position)
        {
            const auto ahead = startSampleInFile - position;
            if (ahead > 0 && ahead <= 4 * blockFrames)
            {
                // Close ahead (the encoder's delay at the start): decoded and thrown away.
                if (decodeFrames (nullptr, 0, 0, (int) ahead, result) < ahead)
                    return stoppedEarly (result, destChannels, numDestChannels, startOffsetInDestBuffer, numSamples);
            }
            else
            {
                if (mpg123_seek (decoder.get(), (off_t) (startSampleInFile + skippedAtStart), SEEK_SET) < 0)
                    return fail (Mp3ReadProblem::decodeFailed, "seeking to frame " + juce::String (startSampleInFile) + " failed");
                position = startSampleInFile;
            }
        }

        const int written = decodeFrames (destChannels, numDestChannels, startOffsetInDestBuffer, numSamples, result);
        if (written < numSamples)
            return stoppedEarly (result, destChannels, numDestChannels, startOffsetInDestBuffer + written, numSamples - written);

        return position < lengthInSamples || endsHere();
    }

    // Leaves the stream to the caller: opening failed and the caller keeps it.
    void releaseInput() noexcept { input = nullptr; }

    Mp3ReadProblem problem = Mp3ReadProblem::none;
    juce::String problemDetail;
    juce::int64 statedLength = -1;

private:
    struct DecoderDeleter
    {
        void operator() (mpg123_handle* h) const noexcept { mpg123_delete (h); }
    };

    // Decodes up to count frames into the channels from offset on (none: thrown away); fewer when
    // the stream stops, with the decoder's last result.
    int decodeFrames (int* const* destChannels, int numDestChannels, int offset, int count, int& result)
    {
        const int channels = (int) numChannels;
        const int usable = destChannels != nullptr ? std::min (numDestChannels, channels) : 0;
        int written = 0;
        int idleCalls = 0;

        while (written < count)
        {
            const int wanted = std::min (count - written, blockFrames);
            size_t bytes = 0;
            result = mpg123_read (decoder.get(), interleaved.data(), (size_t) (wanted * channels) * sizeof (float), &bytes);
            const int frames = (int) (bytes / ((size_t) channels * sizeof (float)));

            for (int c = 0; c < usable; ++c)
                if (destChannels[c] != nullptr)
                {
                    auto* out = reinterpret_cast<float*> (destChannels[c]) + offset + written;
                    for (int i = 0; i < frames; ++i)
                        out[i] = interleaved[(size_t) (i * channels + c)];
                }
            written += frames;
            position += frames;

            const bool goesOn = result == MPG123_OK || (result == MPG123_NEW_FORMAT && keepsFormat());
            idleCalls = frames > 0 ? 0 : idleCalls + 1;
            if (! goesOn || idleCalls >= 64)
                break;
        }
        return written;
    }

    // The stream stopped before the scanned length: the rest of the read is silence and the length
    // shrinks to what decoded, unless more audio follows the stop.
    bool stoppedEarly (int result, int* const* destChannels, int numDestChannels, int offset, int count)
    {
        if (! acceptStop (result))
            return false;
        lengthInSamples = std::max<juce::int64> (0, std::min (lengthInSamples, position));
        for (int c = 0; c < numDestChannels; ++c)
            if (destChannels[c] != nullptr)
                juce::zeromem (destChannels[c] + offset, sizeof (int) * (size_t) count);
        return true;
    }

    bool keepsFormat()
    {
        long rate = 0;
        int channels = 0, encoding = 0;
        return mpg123_getformat (decoder.get(), &rate, &channels, &encoding) == MPG123_OK && (double) rate == sampleRate
               && channels == (int) numChannels && encoding == MPG123_ENC_FLOAT_32;
    }

    // At the scanned length the stream must end too.
    bool endsHere()
    {
        size_t bytes = 0;
        int result = MPG123_NEW_FORMAT;
        for (int i = 0; i < 4 && result == MPG123_NEW_FORMAT && bytes == 0 && keepsFormat(); ++i)
            result = mpg123_read (decoder.get(), interleaved.data(), interleaved.size() * sizeof (float), &bytes);

        if (bytes > 0)
            return fail (Mp3ReadProblem::decodeFailed, "the stream holds more audio than its scan counted (" + juce::String (lengthInSamples) + " frames)");
        return acceptStop (result);
    }

    // Decoding stopped (the end, junk, damage or another format): true when no audio follows.
    bool acceptStop (int result)
    {
        if (result == MPG123_DONE)
            return true;

        const juce::String why = result == MPG123_NEW_FORMAT ? juce::String ("a frame of another format")
                                                             : juce::String (mpg123_strerror (decoder.get()));
        const auto stop = decoderInput.start + std::max<juce::int64> (0, (juce::int64) mpg123_tell_stream (decoder.get()));
        const auto resume = input->getPosition();
        const auto run = findMp3FrameRun (*input, stop, framesThatCountAsAudio);
        input->setPosition (resume);

        if (run.sampleRate == 0)
            return true; // junk or a cut-off frame after the audio: what decoded is the stream

        const auto where = "decoding stops after " + juce::String (position) + " samples at byte " + juce::String (stop) + " (" + why + ")";
        if ((double) run.sampleRate != sampleRate || run.channels != (int) numChannels)
            return fail (Mp3ReadProblem::formatChanged, where + "; from byte " + juce::String (run.offset) + " it goes on at "
                                                             + juce::String (run.sampleRate) + " Hz, " + (run.channels == 1 ? "mono" : "stereo"));
        return fail (Mp3ReadProblem::damaged, where + ", yet more frames follow from byte " + juce::String (run.offset));
    }

    bool fail (Mp3ReadProblem why, const juce::String& detail)
    {
        problem = why;
        problemDetail = detail;
        return false;
    }

    DecoderInput decoderInput;
    std::unique_ptr<mpg123_handle, DecoderDeleter> decoder;
    std::vector<float> interleaved;
    juce::int64 skippedAtStart = 0; // decoded frames before the file's first
    juce::int64 position = 0;       // the file's frame the decoder gives next
};
} // namespace

//==============================================================================
Mp3Format::Mp3Format() : juce::AudioFormat (mp3FormatName, ".mp3") {}
Mp3Format::~Mp3Format() = default;

juce::Array<int> Mp3Format::getPossibleSampleRates()
{
    juce::Array<int> rates;
    for (const auto rate : mpegRates)
        rates.add ((int) rate);
    return rates;
}

juce::Array<int> Mp3Format::getPossibleBitDepths() { return { 32 }; }
bool Mp3Format::canDoStereo() { return true; }
bool Mp3Format::canDoMono() { return true; }
bool Mp3Format::isCompressed() { return true; }

juce::AudioFormatReader* Mp3Format::createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails)
{
    if (stream == nullptr)
        return nullptr;

    auto reader = std::make_unique<Mp3Reader> (stream);
    if (reader->open())
        return reader.release();

    if (! deleteStreamIfOpeningFails)
        reader->releaseInput();
    return nullptr;
}

juce::AudioFormatWriter* Mp3Format::createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&, int)
{
    return nullptr;
}

Mp3ReadProblem mp3ReadProblem (const juce::AudioFormatReader& reader) noexcept
{
    const auto* mp3 = dynamic_cast<const Mp3Reader*> (&reader);
    return mp3 != nullptr ? mp3->problem : Mp3ReadProblem::none;
}

juce::int64 mp3StatedLength (const juce::AudioFormatReader& reader) noexcept
{
    const auto* mp3 = dynamic_cast<const Mp3Reader*> (&reader);
    return mp3 != nullptr ? mp3->statedLength : -1;
}

juce::String mp3ReadProblemDetail (const juce::AudioFormatReader& reader)
{
    const auto* mp3 = dynamic_cast<const Mp3Reader*> (&reader);
    return mp3 != nullptr ? mp3->problemDetail : juce::String();
}

Mp3FrameRun findMp3FrameRun (juce::InputStream& stream, std::int64_t from, int minFrames, std::int64_t until)
{
    constexpr int step = 1 << 16;
    minFrames = std::max (1, minFrames);
    const int runBytes = minFrames * longestFrame + 4;
    std::vector<unsigned char> bytes ((size_t) (step + runBytes));
    const auto total = stream.getTotalLength();

    for (auto start = std::max<std::int64_t> (0, from); start < total && (until < 0 || start <= until); start += step)
    {
        if (! stream.setPosition (start))
            break;
        int got = 0;
        while (got < (int) bytes.size())
        {
            const int n = stream.read (bytes.data() + got, (int) bytes.size() - got);
            if (n <= 0)
                break;
            got += n;
        }

        // Each block overlaps the next by a run's length; the last one is searched to its end.
        const bool last = got < (int) bytes.size();
        for (int i = 0; (i < step || last) && i + 4 <= got && (until < 0 || start + i <= until); ++i)
        {
            FrameHeader first;
            if (! parseFrameHeader (bytes.data() + i, first))
                continue;

            if (first.bytes > 0)
            {
                if (chainedFrames (bytes.data(), got, i, first, 0, minFrames) >= minFrames)
                    return { first.sampleRate, first.channels, start + i };
                continue;
            }

            // Free format: every later header of the same stream within reach may end this frame.
            if (minFrames == 1)
                return { first.sampleRate, first.channels, start + i };
            FrameHeader next;
            for (int distance = first.tagOffset; distance <= longestFrame && i + distance + 4 <= got; ++distance)
                if (parseFrameHeader (bytes.data() + i + distance, next) && sameStream (next, first)
                    && chainedFrames (bytes.data(), got, i, first, distance - first.padding, minFrames) >= minFrames)
                    return { first.sampleRate, first.channels, start + i };
        }

        if (last)
            break;
    }
    return {};
}
} // namespace quimber
