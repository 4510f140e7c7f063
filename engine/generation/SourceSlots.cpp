#include "engine/generation/SourceSlots.h"
#include "engine/audio/WorkerThreads.h"

#include "engine/audio/FiniteSamples.h"
#include "engine/audio/RegularFileInput.h"
#include "engine/audio/HugePages.h"
#include "engine/audio/SampleRateConverter.h"
#include "engine/audio/WavEncoding.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <thread>
#include <vector>

namespace
{
// Below this many samples one more decoding thread costs more than it saves.
constexpr int64_t minSamplesPerWorker = int64_t (1) << 21;
constexpr int maxWorkers = 8;


int workersFor (int64_t samples) noexcept
{
    const auto cores = (int64_t) juce::jlimit (1, maxWorkers, (int) std::thread::hardware_concurrency());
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

std::uint32_t readLE32 (const unsigned char* p) noexcept
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
}

unsigned readLE16 (const unsigned char* p) noexcept
{
    return (unsigned) p[0] | ((unsigned) p[1] << 8);
}

// Where the frames of a plain 16- or 24-bit PCM WAV file lie, found by walking its chunks the way
// the framework's reader does; frameBytes 0 for anything else (float data, RF64, a header the two
// would read differently), which the framework's readers then decode.
struct PcmLayout
{
    int64_t dataStart = 0;
    int bits = 0;
    int frameBytes = 0;
};

PcmLayout findPcmFrames (const quimber::RegularFileInput& file, const juce::AudioFormatReader& reader, int64_t frames)
{
    const int bits = (int) reader.bitsPerSample;
    const int channels = (int) reader.numChannels;
    if (reader.getFormatName() != "WAV file" || reader.usesFloatingPointData || (bits != 16 && bits != 24))
        return {};

    const auto stream = file.reopen();
    if (stream == nullptr)
        return {};
    auto& in = *stream;

    const int64_t size = in.getTotalLength();
    unsigned char header[12];
    if (in.read (header, 12) != 12 || std::memcmp (header, "RIFF", 4) != 0 || std::memcmp (header + 8, "WAVE", 4) != 0)
        return {};

    // KSDATAFORMAT_SUBTYPE_PCM, as stored.
    static constexpr unsigned char pcmSubformat[16] = { 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
    const int frameBytes = channels * bits / 8;
    bool formatMatches = false;

    for (int64_t pos = 12; pos + 8 <= size;)
    {
        unsigned char chunk[8];
        if (! in.setPosition (pos) || in.read (chunk, 8) != 8)
            return {};
        const auto length = (int64_t) readLE32 (chunk + 4);

        if (std::memcmp (chunk, "fmt ", 4) == 0)
        {
            unsigned char f[40] = {};
            if (length < 16 || in.read (f, (int) std::min<int64_t> (length, 40)) < 16)
                return {};
            const auto tag = readLE16 (f);
            const bool plain = tag == 1
                               || (tag == 0xfffe && length >= 40 && readLE16 (f + 18) == (unsigned) bits
                                   && std::memcmp (f + 24, pcmSubformat, 16) == 0);
            formatMatches = plain && readLE16 (f + 2) == (unsigned) channels && readLE16 (f + 12) == (unsigned) frameBytes
                            && readLE16 (f + 14) == (unsigned) bits;
        }
        else if (std::memcmp (chunk, "data", 4) == 0)
        {
            const int64_t start = pos + 8;
            if (! formatMatches || length / frameBytes != frames || start + frames * frameBytes > size)
                return {};
            return { start, bits, frameBytes };
        }

        pos += 8 + length + (length & 1);
    }
    return {};
}

// Frames [first, last) of a plain PCM file straight from its bytes, in blocks.
bool readPcmSection (const quimber::RegularFileInput& file, const PcmLayout& layout, float* const* channels, int numChannels,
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
                    if (own == nullptr || (int) own->numChannels != channels || own->lengthInSamples != frames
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
        case LoadResult::notAFile:        return "not an existing file";
        case LoadResult::unreadable:      return "the file cannot be read";
        case LoadResult::unknownFormat:   return "not an audio format that can be decoded";
        case LoadResult::badLength:       return "the audio length is not 1 to 2,147,483,647 frames";
        case LoadResult::badChannelCount: return "the audio does not have 1 to 8 channels";
        case LoadResult::badSampleRate:   return "the sample rate is not 8,000 to 384,000 Hz";
        case LoadResult::tooLong:         return "the audio is longer than 20 minutes";
        case LoadResult::overBudget:      return "the decoded audio would exceed the memory budget for one source";
        case LoadResult::truncated:       return "the file is smaller than the audio its header claims";
        case LoadResult::outOfMemory:     return "not enough memory to decode the audio";
        case LoadResult::readFailed:      return "decoding the audio failed";
        case LoadResult::nonFinite:       return "the audio holds samples that are not finite";
        case LoadResult::cancelled:       return "loading was cancelled";
    }
    return "refused";
}

SourceSlots::SourceSlots()
{
    formats.registerBasicFormats();
}

SourceSlots::~SourceSlots() = default;

SourceSlots::LoadResult SourceSlots::loadFile (const juce::File& file, int index, const std::atomic<bool>* cancel)
{
    if (! isValidIndex (index))
        return LoadResult::badIndex;

    juce::String refusal;
    auto input = quimber::RegularFileInput::open (file, cancel, &refusal);
    if (input == nullptr)
    {
        juce::Logger::writeToLog ("Source file refused: " + file.getFullPathName() + ": " + refusal);
        return quimber::isPlainLocalFile (file.getFullPathName()) ? LoadResult::unreadable : LoadResult::notAFile;
    }
    const auto fileSize = input->getTotalLength();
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

    const int64_t frames = reader->lengthInSamples;
    const int64_t channels = (int64_t) reader->numChannels;
    const double rate = reader->sampleRate;

    if (frames < 1 || frames > std::numeric_limits<int>::max())
        return LoadResult::badLength;

    if (channels < 1 || channels > maxChannels)
        return LoadResult::badChannelCount;

    if (! std::isfinite (rate) || rate < minSampleRate || rate > maxSampleRate)
        return LoadResult::badSampleRate;

    if (frames > (int64_t) std::trunc (rate) * maxSeconds)
        return LoadResult::tooLong;

    // The header's claim decides the allocation, so it is checked before any memory is taken.
    const int64_t bytes = channels * frames * (int64_t) sizeof (float);

    if (bytes > quimber::maxAudioBufferBytes)
    {
        juce::Logger::writeToLog ("Source file refused: " + file.getFileName() + " claims " + juce::String (channels)
                                  + " channels x " + juce::String (frames) + " frames (" + juce::String (bytes)
                                  + " bytes decoded), above the limit of " + juce::String (quimber::maxAudioBufferBytes)
                                  + " bytes for one source");
        return LoadResult::overBudget;
    }

    juce::AudioFormat* uncompressed = nullptr;

    if (isUncompressedFormat (reader->getFormatName()))
    {
        const int64_t bytesPerSample = std::max<int64_t> (1, ((int64_t) reader->bitsPerSample + 7) / 8);
        const int64_t claimed = frames * channels * bytesPerSample;

        if (claimed > fileSize)
        {
            juce::Logger::writeToLog ("Source file refused: " + file.getFileName() + " claims " + juce::String (claimed)
                                      + " bytes of audio but holds only " + juce::String (fileSize) + " bytes");
            return LoadResult::truncated;
        }

        for (int i = 0; i < formats.getNumKnownFormats(); ++i)
            if (formats.getKnownFormat (i)->getFormatName() == reader->getFormatName())
                uncompressed = formats.getKnownFormat (i);
    }

    std::unique_ptr<juce::AudioBuffer<float>> buffer;

    try
    {
        buffer = std::make_unique<juce::AudioBuffer<float>> ((int) channels, (int) frames);
        quimber::adviseHugePages (*buffer);

        const bool decoded = decode (*reader, uncompressed, *opened, *buffer);
        if (cancel != nullptr && cancel->load())
            return LoadResult::cancelled;
        if (! decoded)
            return LoadResult::readFailed;
    }
    catch (const std::bad_alloc&)
    {
        juce::Logger::writeToLog ("Source file refused: not enough memory to decode " + file.getFileName() + " ("
                                  + juce::String (bytes) + " bytes)");
        return LoadResult::outOfMemory;
    }

    if (! bufferIsFinite (*buffer))
        return LoadResult::nonFinite;

    auto& slot = slots[(size_t) index];
    slot.buffer = std::move (buffer);
    slot.reader = std::make_unique<DecodedFileReader> (*reader);
    slot.sampleRate = rate;
    return LoadResult::ok;
}

const juce::AudioBuffer<float>* SourceSlots::getBuffer (int index) const noexcept
{
    return isValidIndex (index) ? slots[(size_t) index].buffer.get() : nullptr;
}

juce::AudioFormatReader* SourceSlots::getReader (int index) const noexcept
{
    return isValidIndex (index) ? slots[(size_t) index].reader.get() : nullptr;
}

double SourceSlots::getSampleRate (int index) const noexcept
{
    return isValidIndex (index) ? slots[(size_t) index].sampleRate : 0.0;
}

void SourceSlots::setSampleRate (int index, double rate) noexcept
{
    if (isValidIndex (index) && std::isfinite (rate) && rate >= 0.0)
        slots[(size_t) index].sampleRate = rate;
}

bool SourceSlots::replaceAudio (int index, std::unique_ptr<juce::AudioBuffer<float>> buffer, double rate)
{
    if (! isValidIndex (index) || buffer == nullptr || ! std::isfinite (rate) || rate <= 0.0)
        return false;

    auto& slot = slots[(size_t) index];
    slot.buffer = std::move (buffer);
    slot.sampleRate = rate;
    return true;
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
}
