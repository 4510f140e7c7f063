#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "engine/audio/AudioLimits.h"
#include "engine/audio/ContentFingerprint.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

// The remix engine's audio slots (0 = Source A, 1 = Source B, 2 spare) and the file loader
// that fills them. Used from one thread at a time; never from the audio thread.
class SourceSlots
{
public:
    static constexpr int numSlots = 3;
    static constexpr int maxChannels = quimber::maxSourceChannels;
    static constexpr double minSampleRate = quimber::minSampleRate;
    static constexpr double maxSampleRate = quimber::maxSampleRate;
    static constexpr int maxSeconds = quimber::maxSourceSeconds;

    // Why a file was refused; ok when it was installed.
    enum class LoadResult
    {
        ok,
        badIndex,
        notAFile,
        unreadable,
        unknownFormat,
        badLength,
        badChannelCount,
        badSampleRate,
        tooLong,
        overBudget,   // channels x frames x 4 bytes above quimber::maxAudioBufferBytes
        truncated,    // a WAV/AIFF chunk other than the audio past the file's end, or no whole frame of audio
        outOfMemory,
        readFailed,
        nonFinite,
        cancelled,
        formatChanges, // a stream that goes on at another sample rate or channel count
        damaged,       // decoding stops partway though more audio follows
        noPermission   // the file is there but the user may not read it
    };

    static const char* describe (LoadResult result) noexcept;

    SourceSlots();
    ~SourceSlots();

    // A file that holds less audio than its header or tag states (its WAV/AIFF audio chunk runs past
    // the end, an MP3 holds fewer frames than its Xing/Info tag counts) loads what it holds; the slot
    // keeps both lengths, in frames at the file's rate.
    struct CutShort
    {
        std::int64_t loadedFrames = 0;
        std::int64_t statedFrames = 0;
        double sampleRate = 0.0;
    };

    // Decodes the whole file into slot `index`. The slot changes only when the file is
    // accepted; a refused file leaves the previous source in place. Only an absolute local path
    // of a regular file is opened (RegularFileInput); the read stops, refusing the file, once
    // cancel (when given) becomes true. The file is closed again when the call returns.
    LoadResult loadFile (const juce::File& file, int index, const std::atomic<bool>* cancel = nullptr);

    // The slot's audio at its current rate: the decoded file, or its converted copy while the
    // source is at another rate. Null for an empty slot or an index outside 0..2. The reader
    // describes the decoded file (format, rate, length, channels, metadata) but holds it no
    // longer: it reads nothing.
    const juce::AudioBuffer<float>* getBuffer (int index) const noexcept;
    juce::AudioFormatReader* getReader (int index) const noexcept;

    // The rate of getBuffer's audio; 0 for an empty slot or a bad index.
    double getSampleRate (int index) const noexcept;

    // Stores the rate of the current audio without touching it; a rate that is not finite or
    // negative is ignored.
    void setSampleRate (int index, double rate) noexcept;

    // The decoded file, kept as it was decoded whatever the conversions, and its rate.
    const juce::AudioBuffer<float>* getOriginalBuffer (int index) const noexcept;
    double getOriginalSampleRate (int index) const noexcept;

    // True while getBuffer is a converted copy rather than the decoded file.
    bool isConverted (int index) const noexcept;

    // Brings the slot's audio to rate, always converting from the decoded file, so that a
    // source converted back to the file's rate is the decoded samples again and two conversions
    // to one rate give the same samples. The slot holds at most the decoded file and one
    // converted copy, also while converting: the previous copy goes first. Nothing changes when
    // the audio is within 0.01 Hz of rate already or the conversion is refused (rate outside
    // 8,000..384,000 Hz, result too long or above the memory budget). Should memory run out
    // part-way, the slot is back at the decoded file and its rate. True when the audio is at rate.
    bool convertTo (int index, double rate);

    // How much of the slot's file was loaded when it was cut short; none for a file loaded whole,
    // an empty slot or an index outside 0..2.
    std::optional<CutShort> getCutShort (int index) const noexcept;

    // Buffer and reader both present.
    bool isLoaded (int index) const noexcept;

    // The loaded file's size and modification time as the load found them, whatever became of the
    // file since; none for an empty slot or an index outside 0..2.
    struct FileStamp
    {
        std::int64_t size = 0;
        std::int64_t modifiedMs = 0;
    };
    std::optional<FileStamp> getFileStamp (int index) const noexcept;

    // The content hash of the file the slot was loaded from, taken while loading; none for an
    // empty slot, when the file could not be read whole a second time or changed while it loaded.
    const std::optional<quimber::ContentFingerprint>& getFingerprint (int index) const noexcept;
    std::optional<std::uint64_t> getContentHash (int index) const noexcept; // the fingerprint's hash alone

    void clear (int index);

private:
    struct Slot
    {
        std::unique_ptr<juce::AudioBuffer<float>> buffer; // the decoded file, never converted in place
        std::unique_ptr<juce::AudioFormatReader> reader;
        double sampleRate = 0.0;                           // the decoded file's rate
        std::unique_ptr<juce::AudioBuffer<float>> converted; // the file at convertedRate, while the source is there
        double convertedRate = 0.0;
        std::optional<CutShort> cutShort;
        std::optional<FileStamp> stamp;
        std::optional<quimber::ContentFingerprint> fingerprint;
    };

    static bool isValidIndex (int index) noexcept { return index >= 0 && index < numSlots; }

    juce::AudioFormatManager formats;
    std::array<Slot, numSlots> slots;

    JUCE_DECLARE_NON_COPYABLE (SourceSlots)
};
