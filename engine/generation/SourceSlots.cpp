#include "engine/generation/SourceSlots.h"
#include "engine/audio/ChunkLengths.h"
#include "engine/audio/WorkerThreads.h"

#include "engine/audio/FiniteSamples.h"
#include "engine/audio/RegularFileInput.h"
#include "engine/audio/HugePages.h"
#include "engine/audio/Mp3Format.h"
#include "engine/audio/SampleRateConverter.h"
#include "engine/audio/SourceFormats.h"
#include "engine/audio/WavEncoding.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace
{
// Below this many samples one more decoding thread costs more than it saves.
constexpr int64_t minSamplesPerWorker = int64_t (1) << 21;
constexpr int maxWorkers = 8;


int workersFor (int64_t samples) noexcept
{
    const auto cores = (int64_t) juce::jlimit (1, maxWorkers, quimber::usableCpuCount());
    return (int) juce::jlimit<int64_t> (1, cores, samples / minSamplesPerWorker);
}

// Formats whose payload is plain frames, so the header's claim can be checked against the file size.
bool isUncompressedFormat (const juce::String& formatName)
{
    return formatName == "WAV file" || formatName == "AIFF file";
}

bool bufferIsFinite (const juce::AudioBuffer<float>& buffer)
{
    const int channels = buffer.getNumChannels();
    const int64_t frames = buffer.getNumSamples();
    const int workers = workersFor (frames * channels);
    std::atomic<bool> finite { true };

    quimber::runWorkers (workers, [&] (int w)
    {
        const int64_t first = frames * w / workers, last = frames * (w + 1) / workers;
        for (int c = 0; c < channels && finite; ++c)
            if (! quimber::allFinite (buffer.getReadPointer (c) + first, last - first))
                finite = false;
    });

    return finite;
}

// Reads frames [first, last) of the file into the destination channels at the same positions.
bool readSection (juce::AudioFormatReader& reader, float* const* channels, int numChannels, int64_t first, int64_t last)
{
    float* dest[SourceSlots::maxChannels] = {};
    for (int c = 0; c < numChannels; ++c)
        dest[c] = channels[c] + first;

    return reader.read (dest, numChannels, first, (int) (last - first));
}

// What stays in a slot after decoding: the decoded file's description without the file, which
// is closed as soon as its audio is in memory.
class DecodedFileReader : public juce::AudioFormatReader
{
public:
    explicit DecodedFileReader (const juce::AudioFormatReader& decoded)
        : juce::AudioFormatReader (nullptr, decoded.getFormatName())
    {
        sampleRate = decoded.sampleRate;
        bitsPerSample = decoded.bitsPerSample;
        lengthInSamples = decoded.lengthInSamples;
        numChannels = decoded.numChannels;
        usesFloatingPointData = decoded.usesFloatingPointData;
        metadataValues = decoded.metadataValues;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer, juce::int64, int numSamples) override
    {
        for (int c = 0; c < numDestChannels; ++c)
            if (destChannels[c] != nullptr)
                juce::zeromem (destChannels[c] + startOffsetInDestBuffer, sizeof (int) * (size_t) numSamples);
        return false;
    }
};

// Where the frames of a plain PCM WAV file lie, when the framework's reader sees the same file;
// frameBytes 0 otherwise, and the framework's readers decode it.
struct PcmFrames
{
    std::int64_t dataStart = 0;
    int bits = 0;
    int frameBytes = 0;
};

PcmFrames findPcmFrames (const quimber::RegularFileInput& file, const juce::AudioFormatReader& reader, int64_t frames)
{
    if (reader.getFormatName() != "WAV file" || reader.usesFloatingPointData)
        return {};

    const auto stream = file.reopen();
    if (stream == nullptr)
        return {};
    auto& in = *stream;

    const auto layout = quimber::findPcmLayout (in.getTotalLength(), [&in] (std::int64_t position, void* dest, int count)
    {
        return in.setPosition (position) ? in.read (dest, count) : 0;
    });

    if (layout.bits == 0 || layout.bits != (int) reader.bitsPerSample || layout.channels != (int) reader.numChannels
        || layout.frames != frames)
        return {};
    return { layout.dataStart, layout.bits, layout.frameBytes() };
}

// Frames [first, last) of a plain PCM file straight from its bytes, in blocks.
bool readPcmSection (const quimber::RegularFileInput& file, const PcmFrames& layout, float* const* channels, int numChannels,
                     int64_t first, int64_t last)
{
    const auto in = file.reopen();
    if (in == nullptr || ! in->setPosition (layout.dataStart + first * layout.frameBytes))
        return false;

    constexpr int64_t blockFrames = 1 << 15;
    std::vector<unsigned char> bytes ((size_t) (blockFrames * layout.frameBytes));
    float* dest[SourceSlots::maxChannels] = {};

    for (int64_t at = first; at < last; at += blockFrames)
    {
        const int count = (int) std::min (blockFrames, last - at);
        const int wanted = count * layout.frameBytes;
        if (in->read (bytes.data(), wanted) != wanted)
            return false;
        for (int c = 0; c < numChannels; ++c)
            dest[c] = channels[c] + at;
        quimber::decodePcm (bytes.data(), layout.bits, numChannels, count, dest);
    }
    return true;
}

// Uncompressed files are decoded in sections, each with a reader of its own, so a long file
// takes a fraction of the time; anything else goes through the slot's reader in one call.
bool decode (juce::AudioFormatReader& reader, juce::AudioFormat* format, const quimber::RegularFileInput& file,
             juce::AudioBuffer<float>& buffer)
{
    const int channels = buffer.getNumChannels();
    const int64_t frames = buffer.getNumSamples();
    float* const* out = buffer.getArrayOfWritePointers();

    const int workers = format != nullptr ? workersFor (frames * channels) : 1;

    // Plain PCM WAV: read straight from the file, each share with a stream of its own.
    if (format != nullptr)
    {
        const auto layout = findPcmFrames (file, reader, frames);
        if (layout.frameBytes > 0)
        {
            std::atomic<bool> ok { true };
            quimber::runWorkers (workers, [&] (int w)
            {
                try
                {
                    if (! readPcmSection (file, layout, out, channels, frames * w / workers, frames * (w + 1) / workers))
                        ok = false;
                }
                catch (const std::bad_alloc&)
                {
                    ok = false;
                }
            });
            if (ok)
                return true;
        }
    }

    if (workers > 1)
    {
        std::atomic<bool> ok { true };

        quimber::runWorkers (workers, [&] (int w)
        {
            const int64_t first = frames * w / workers, last = frames * (w + 1) / workers;

            try
            {
                std::unique_ptr<juce::AudioFormatReader> own;
                if (w != 0)
                {
                    own.reset (format->createReaderFor (file.reopen().release(), true));

                    // A second reader must see the same file the first one accepted.
                    if (own == nullptr || (int) own->numChannels != channels || own->lengthInSamples != reader.lengthInSamples
                        || own->usesFloatingPointData != reader.usesFloatingPointData)
                    {
                        ok = false;
                        return;
                    }
                }

                if (! readSection (w == 0 ? reader : *own, out, channels, first, last))
                    ok = false;
            }
            catch (const std::bad_alloc&)
            {
                ok = false;
            }
        });

        if (ok)
            return true;
    }

    return readSection (reader, out, channels, 0, frames);
}
} // namespace

const char* SourceSlots::describe (LoadResult result) noexcept
{
    switch (result)
    {
        case LoadResult::ok:              return "loaded";
        case LoadResult::badIndex:        return "no such source slot";
        case LoadResult::notAFile:        return "not an existing regular file";
        case LoadResult::unreadable:      return "the file cannot be read";
        case LoadResult::unknownFormat:   return "the file is not in an audio format that can be decoded";
        case LoadResult::badLength:       return "the audio length is not 1 to 2,147,483,647 frames";
        case LoadResult::badChannelCount: return "the audio does not have 1 to 8 channels";
        case LoadResult::badSampleRate:   return "the sample rate is not 8,000 to 384,000 Hz";
        case LoadResult::tooLong:         return "the audio is longer than the 20-minute source limit";
        case LoadResult::overBudget:      return "the decoded audio would exceed the memory budget for one source";
        case LoadResult::truncated:       return "the file is smaller than its headers claim";
        case LoadResult::outOfMemory:     return "not enough memory to decode the audio";
        case LoadResult::readFailed:      return "decoding the audio failed";
        case LoadResult::nonFinite:       return "the audio holds samples that are not finite";
        case LoadResult::cancelled:       return "loading was cancelled";
        case LoadResult::formatChanges:   return "the stream changes its sample rate or channel count partway";
        case LoadResult::damaged:         return "the stream is damaged partway: the audio after the damage cannot be decoded";
        case LoadResult::noPermission:    return "there is no permission to read the file";
    }
    return "refused";
}

SourceSlots::SourceSlots()
{
    quimber::registerSourceFormats (formats);
}

SourceSlots::~SourceSlots() = default;

SourceSlots::LoadResult SourceSlots::loadFile (const juce::File& file, int index, const std::atomic<bool>* cancel)
{
    if (! isValidIndex (index))
        return LoadResult::badIndex;

    quimber::RegularFileInput::Refusal refusal;
    auto input = quimber::RegularFileInput::open (file, cancel, &refusal);
    if (input == nullptr)
    {
        juce::Logger::writeToLog ("Source file refused: " + file.getFullPathName() + ": " + refusal.reason);
        if (refusal.noPermission)
            return LoadResult::noPermission;
        return quimber::isPlainLocalFile (file.getFullPathName()) ? LoadResult::unreadable : LoadResult::notAFile;
    }
    const auto fileSize = input->getTotalLength();
    const auto modified = file.getLastModificationTime().toMilliseconds();
    juce::String chunk;
    if (! quimber::chunksLieInsideStream (*input, &chunk))
    {
        juce::Logger::writeToLog ("Source file refused: " + file.getFileName() + ": its \"" + chunk.trim()
                                  + "\" chunk runs past the end of the file");
        return LoadResult::truncated;
    }
    const auto opened = input->reopen(); // kept for the section readers after `input` goes to a reader

    std::unique_ptr<juce::AudioFormatReader> reader;

    try
    {
        // The formats that claim the file's extension first, then every format.
        for (int i = 0; i < formats.getNumKnownFormats() && reader == nullptr; ++i)
        {
            auto* format = formats.getKnownFormat (i);
            if (format->canHandleFile (file) && input->setPosition (0))
                if (auto* r = format->createReaderFor (input.get(), false))
                {
                    input.release(); // the reader owns it now
                    reader.reset (r);
                }
        }

        if (reader == nullptr && input != nullptr && input->setPosition (0))
            reader.reset (formats.createReaderFor (std::unique_ptr<juce::InputStream> (std::move (input))));
    }
    catch (const std::bad_alloc&)
    {
        return LoadResult::outOfMemory;
    }

    if (cancel != nullptr && cancel->load())
        return LoadResult::cancelled;
    if (reader == nullptr)
        return LoadResult::unknownFormat;

    const int64_t frames = reader->lengthInSamples; // what the file states
    const int64_t channels = (int64_t) reader->numChannels;
    const double rate = reader->sampleRate;
    const bool plainFrames = isUncompressedFormat (reader->getFormatName());

    // A WAV or AIFF file may state far more than it holds (cut short, or streamed with a
    // placeholder length): its limits apply to what it holds, found below.
    if (frames < 1 || (! plainFrames && frames > std::numeric_limits<int>::max()))
        return LoadResult::badLength;

    if (channels < 1 || channels > maxChannels)
        return LoadResult::badChannelCount;

    if (! std::isfinite (rate) || rate < minSampleRate || rate > maxSampleRate)
        return LoadResult::badSampleRate;

    juce::AudioFormat* uncompressed = nullptr;
    int64_t held = frames; // what the file holds of its audio, never more than it states
    bool lengthUnknown = false;

    if (plainFrames)
    {
        // The frames are plain bytes: a file cut short holds what lies between its audio's start and its end.
        const int64_t bytesPerFrame = channels * std::max<int64_t> (1, ((int64_t) reader->bitsPerSample + 7) / 8);
        const auto data = quimber::findAudioData (*opened);
        lengthUnknown = data.lengthUnknown;
        const int64_t heldBytes = data.start >= 0 ? std::max<int64_t> (0, fileSize - data.start) : fileSize;
        held = std::min (frames, heldBytes / bytesPerFrame);

        if (held < 1)
        {
            juce::Logger::writeToLog ("Source file refused: " + file.getFileName() + " claims " + juce::String (frames * bytesPerFrame)
                                      + " bytes of audio but holds only " + juce::String (heldBytes) + " bytes");
            return LoadResult::truncated;
        }
        if (held > std::numeric_limits<int>::max())
            return LoadResult::badLength;

        for (int i = 0; i < formats.getNumKnownFormats(); ++i)
            if (formats.getKnownFormat (i)->getFormatName() == reader->getFormatName())
                uncompressed = formats.getKnownFormat (i);
    }

    if (held > (int64_t) std::trunc (rate) * maxSeconds)
        return LoadResult::tooLong;

    // What is held decides the allocation, so it is checked before any memory is taken.
    const int64_t bytes = channels * held * (int64_t) sizeof (float);

    if (bytes > quimber::maxAudioBufferBytes)
    {
        juce::Logger::writeToLog ("Source file refused: " + file.getFileName() + " holds " + juce::String (channels)
                                  + " channels x " + juce::String (held) + " frames (" + juce::String (bytes)
                                  + " bytes decoded), above the limit of " + juce::String (quimber::maxAudioBufferBytes)
                                  + " bytes for one source");
        return LoadResult::overBudget;
    }

    std::unique_ptr<juce::AudioBuffer<float>> buffer;

    try
    {
        buffer = std::make_unique<juce::AudioBuffer<float>> ((int) channels, (int) held);
        quimber::adviseHugePages (*buffer);

        const bool decoded = decode (*reader, uncompressed, *opened, *buffer);
        if (cancel != nullptr && cancel->load())
            return LoadResult::cancelled;
        if (! decoded)
        {
            const auto problem = quimber::mp3ReadProblem (*reader);
            juce::Logger::writeToLog ("Source file refused: " + file.getFileName() + ": decoding failed"
                                      + (problem != quimber::Mp3ReadProblem::none ? ": " + quimber::mp3ReadProblemDetail (*reader) : juce::String()));
            return problem == quimber::Mp3ReadProblem::formatChanged ? LoadResult::formatChanges
                 : problem == quimber::Mp3ReadProblem::damaged       ? LoadResult::damaged
                                                                     : LoadResult::readFailed;
        }

        // A compressed stream may end before its first count (junk after the audio): what decoded is kept.
        if (reader->lengthInSamples < held)
        {
            if (reader->lengthInSamples < 1)
                return LoadResult::badLength;
            buffer->setSize ((int) channels, (int) reader->lengthInSamples, true, false, true);
        }
    }
    catch (const std::bad_alloc&)
    {
        juce::Logger::writeToLog ("Source file refused: not enough memory to decode " + file.getFileName() + " ("
                                  + juce::String (bytes) + " bytes)");
        return LoadResult::outOfMemory;
    }

    if (! bufferIsFinite (*buffer))
        return LoadResult::nonFinite;

    // Cut short: less audio than the header (WAV, AIFF) or the encoder's tag (MP3) states; a
    // placeholder length states nothing.
    const int64_t loaded = buffer->getNumSamples();
    const int64_t stated = plainFrames ? (lengthUnknown ? -1 : frames) : quimber::mp3StatedLength (*reader);
    std::optional<CutShort> cutShort;
    if (stated > loaded)
    {
        cutShort = CutShort { loaded, stated, rate };
        juce::Logger::writeToLog ("Source file cut short: " + file.getFileName() + " holds " + juce::String (loaded) + " of the "
                                  + juce::String (stated) + " frames it states");
    }

    // Read once more for its content hash (the file is in the page cache by now): the UI state
    // tells a copied or synced file with new times from a changed one by it. A file far larger than
    // any audio it can hold (a huge chunk beside small audio) is not read again for it.
    std::optional<quimber::ContentFingerprint> fingerprint;
    if (const auto hash = fileSize <= 2 * quimber::maxAudioBufferBytes ? quimber::fingerprintContent (*opened, cancel) : std::nullopt)
        fingerprint = quimber::ContentFingerprint { *hash, fileSize, modified };
    if (cancel != nullptr && cancel->load())
        return LoadResult::cancelled;

    // Written over while it loaded: the hash may not be of the audio decoded, so there is none.
    if (fingerprint.has_value() && ! fingerprint->describes (file))
    {
        juce::Logger::writeToLog ("Source file changed while it loaded: " + file.getFileName() + " has no content hash");
        fingerprint.reset();
    }

    auto& slot = slots[(size_t) index];
    slot.buffer = std::move (buffer);
    slot.reader = std::make_unique<DecodedFileReader> (*reader);
    slot.reader->lengthInSamples = loaded;
    slot.sampleRate = rate;
    slot.converted.reset();
    slot.cutShort = cutShort;
    slot.stamp = FileStamp { fileSize, modified };
    slot.fingerprint = fingerprint;
    return LoadResult::ok;
}

const juce::AudioBuffer<float>* SourceSlots::getBuffer (int index) const noexcept
{
    if (! isValidIndex (index))
        return nullptr;
    const auto& slot = slots[(size_t) index];
    return slot.converted != nullptr ? slot.converted.get() : slot.buffer.get();
}

juce::AudioFormatReader* SourceSlots::getReader (int index) const noexcept
{
    return isValidIndex (index) ? slots[(size_t) index].reader.get() : nullptr;
}

double SourceSlots::getSampleRate (int index) const noexcept
{
    if (! isValidIndex (index))
        return 0.0;
    const auto& slot = slots[(size_t) index];
    return slot.converted != nullptr ? slot.convertedRate : slot.sampleRate;
}

void SourceSlots::setSampleRate (int index, double rate) noexcept
{
    if (! isValidIndex (index) || ! std::isfinite (rate) || rate < 0.0)
        return;
    auto& slot = slots[(size_t) index];
    (slot.converted != nullptr ? slot.convertedRate : slot.sampleRate) = rate;
}

const juce::AudioBuffer<float>* SourceSlots::getOriginalBuffer (int index) const noexcept
{
    return isValidIndex (index) ? slots[(size_t) index].buffer.get() : nullptr;
}

double SourceSlots::getOriginalSampleRate (int index) const noexcept
{
    return isValidIndex (index) ? slots[(size_t) index].sampleRate : 0.0;
}

bool SourceSlots::isConverted (int index) const noexcept
{
    return isValidIndex (index) && slots[(size_t) index].converted != nullptr;
}

bool SourceSlots::convertTo (int index, double rate)
{
    if (! isValidIndex (index) || slots[(size_t) index].buffer == nullptr || ! std::isfinite (rate))
        return false;

    auto& slot = slots[(size_t) index];
    if (std::abs (getSampleRate (index) - rate) < 0.01)
        return true;

    if (std::abs (slot.sampleRate - rate) < 0.01)
    {
        slot.converted.reset();
        return true;
    }

    // Refusals are found before the copy in hand is given up.
    const auto& original = *slot.buffer;
    const auto frames = quimber::resampledLength (original.getNumSamples(), slot.sampleRate, rate);
    if (frames < 1 || (int64_t) original.getNumChannels() * frames * (int64_t) sizeof (float) > quimber::maxAudioBufferBytes)
        return false;

    slot.converted.reset();

    try
    {
        auto converted = std::make_unique<juce::AudioBuffer<float>>();
        if (! resampleBuffer (original, slot.sampleRate, rate, *converted))
            return false;
        slot.converted = std::move (converted);
        slot.convertedRate = rate;
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

std::optional<SourceSlots::CutShort> SourceSlots::getCutShort (int index) const noexcept
{
    return isValidIndex (index) ? slots[(size_t) index].cutShort : std::nullopt;
}

bool SourceSlots::isLoaded (int index) const noexcept
{
    return isValidIndex (index) && slots[(size_t) index].buffer != nullptr && slots[(size_t) index].reader != nullptr;
}

void SourceSlots::clear (int index)
{
    if (! isValidIndex (index))
        return;

    auto& slot = slots[(size_t) index];
    slot.buffer.reset();
    slot.reader.reset();
    slot.sampleRate = 0.0;
    slot.converted.reset();
    slot.convertedRate = 0.0;
    slot.cutShort.reset();
    slot.stamp.reset();
    slot.fingerprint.reset();
}

const std::optional<quimber::ContentFingerprint>& SourceSlots::getFingerprint (int index) const noexcept
{
    static const std::optional<quimber::ContentFingerprint> none;
    return isValidIndex (index) ? slots[(size_t) index].fingerprint : none;
}

std::optional<SourceSlots::FileStamp> SourceSlots::getFileStamp (int index) const noexcept
{
    return isValidIndex (index) ? slots[(size_t) index].stamp : std::nullopt;
}

std::optional<std::uint64_t> SourceSlots::getContentHash (int index) const noexcept
{
    const auto& fingerprint = getFingerprint (index);
    return fingerprint ? std::optional<std::uint64_t> (fingerprint->hash) : std::nullopt;
}
