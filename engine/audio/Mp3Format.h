#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>

namespace quimber
{
// MP3 sources (MPEG-1, 2 and 2.5 Layer III), decoded by libmpg123 from the reader's own input
// stream.
//
// A stream is taken for MP3 only where its frames start, so that random data is never taken for
// audio. First the wrappers a decoder steps over are skipped: a RIFF/WAVE file of Layer III frames
// (format tag 0x55) up to its "data" chunk, then ID3v2 and APEv2 tags by their stated sizes and
// zero bytes (at most 64 KiB), in any order. After them the first frame must start within a
// kilobyte (maxJunkAtStart) and be followed by another, or within the longest frame
// (maxFrameTailAtStart: the tail of a frame cut off at the start) and be followed by seven more.
// Decoding starts at that frame.
//
// The length is counted by a scan of every frame before the reader is returned, never guessed from
// a header, and a file with an encoder's (LAME/Info) tag loses the encoder's delay and
// padding, so it decodes at exactly the length and start of the audio that was encoded; a file
// without one decodes whole. Reading only.
//
// Where decoding stops before the scanned length (junk after the audio, a truncated file), the
// rest of the file is searched for more Layer III frames, free format included: when there are
// none, the reader's length shrinks to what decoded and the rest of the read is silence; when there
// are, the read fails, so that no audio after the damage is dropped without a word (see
// mp3ReadProblem). A file that holds fewer frames than its tag counts is cut short (mp3StatedLength),
// unless the count is one above: some encoders count the tag's own frame.
class Mp3Format : public juce::AudioFormat
{
public:
    Mp3Format();
    ~Mp3Format() override;

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override;
    bool canDoMono() override;
    bool isCompressed() override;

    // Null (the stream deleted only when deleteStreamIfOpeningFails) unless the stream is seekable
    // and its Layer III frames start as the class comment says.
    juce::AudioFormatReader* createReaderFor (juce::InputStream*, bool deleteStreamIfOpeningFails) override;

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&, int) override;
    using juce::AudioFormat::createWriterFor;

    static constexpr int maxJunkAtStart = 1024;

    // The longest frame with a bit rate from the table (320 kbit/s at 32 kHz, padded).
    static constexpr int maxFrameTailAtStart = 1441;
};

// Why the last read of an Mp3Format reader failed.
enum class Mp3ReadProblem
{
    none,
    formatChanged, // the stream goes on at another sample rate or channel count
    damaged,       // decoding stops partway, and more audio follows the damage
    decodeFailed   // anything else: more audio than the scan counted, a seek or the decoder failed
};

// none for readers of other formats.
Mp3ReadProblem mp3ReadProblem (const juce::AudioFormatReader& reader) noexcept;

// Where in the file and why the last read failed, for the log; empty for readers of other formats.
juce::String mp3ReadProblemDetail (const juce::AudioFormatReader& reader);

// The length in frames that the encoder's Xing/Info tag states, less the encoder's delay and
// padding where its LAME tag gives them: what the reader's length is when the file is whole.
// -1 without a tag that counts frames, when the count is one above the frames the file holds (a
// whole file whose encoder counted the tag's own frame), and for readers of other formats.
juce::int64 mp3StatedLength (const juce::AudioFormatReader& reader) noexcept;

// The sample rate and channel count of the first run of at least minFrames Layer III frames,
// each following the one before without a gap and with the same version, rate and channel count
// (free-format frames, bit-rate index 0, with the one size the distance between them shows), that
// starts at or after byte offset `from` and, when `until` is not negative, no later than `until`;
// rate 0 when there is none.
struct Mp3FrameRun
{
    int sampleRate = 0;
    int channels = 0;
    std::int64_t offset = -1;
};

Mp3FrameRun findMp3FrameRun (juce::InputStream& stream, std::int64_t from, int minFrames, std::int64_t until = -1);
} // namespace quimber
