#include "engine/audio/WavEncoding.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>
#include <limits>
#include <memory>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
 #include <emmintrin.h>
#endif

namespace quimber
{
namespace
{
// The writer takes the stream only when it is created; it flushes the header when destroyed.
bool writeInto (std::unique_ptr<juce::OutputStream> stream, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(), bits, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

juce::MemoryBlock encodeWithFramework (const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    juce::MemoryBlock bytes;
    auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
    stream->preallocate ((size_t) audio.getNumSamples() * (size_t) audio.getNumChannels() * (size_t) (bits / 8) + 256);
    if (! writeInto (std::move (stream), audio, rate, bits) || bytes.getSize() == 0)
        return {};
    return bytes;
}

// The framework's float to 32-bit conversion before it writes integer samples: -1 and below to
// the smallest int, 1 and above to the largest, the rest times 2^31 - 1 with its own rounding
// (the low 32 bits of the double after adding 1.5 x 2^52: half to even).
inline std::int32_t toInt32 (float sample) noexcept
{
    const double x = sample;
    if (x <= -1.0)
        return std::numeric_limits<std::int32_t>::min();
    if (x >= 1.0)
        return std::numeric_limits<std::int32_t>::max();
    return juce::roundToInt (std::numeric_limits<int>::max() * x);
}

inline void store24 (unsigned char* p, std::int32_t v) noexcept
{
    const auto s = (std::uint32_t) (v >> 8);
    p[0] = (unsigned char) s;
    p[1] = (unsigned char) (s >> 8);
    p[2] = (unsigned char) (s >> 16);
}

inline void store16 (unsigned char* p, std::int32_t v) noexcept
{
    const auto s = (std::uint32_t) (v >> 16);
    p[0] = (unsigned char) s;
    p[1] = (unsigned char) (s >> 8);
}

// Frames [first, end) of every channel, interleaved, one sample at a time.
void writeSamples (const juce::AudioBuffer<float>& audio, int bits, int first, int end, unsigned char* data) noexcept
{
    const int channels = audio.getNumChannels();
    for (int i = first; i < end; ++i)
        for (int c = 0; c < channels; ++c)
        {
            const auto v = toInt32 (audio.getReadPointer (c)[i]);
            if (bits == 24)
                store24 (data, v);
            else
                store16 (data, v);
            data += bits / 8;
        }
}

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
// toInt32 of four samples: the same double operations and the same low 32 bits.
inline __m128i toInt32s (__m128 x) noexcept
{
    const __m128d scale = _mm_set1_pd ((double) std::numeric_limits<int>::max());
    const __m128d magic = _mm_set1_pd (6755399441055744.0), minusOne = _mm_set1_pd (-1.0), one = _mm_set1_pd (1.0);

    // Dwords 0 and 2 of two double vectors, as four int32.
    auto lowHalves = [] (__m128d a, __m128d b)
    {
        return _mm_castps_si128 (_mm_shuffle_ps (_mm_castpd_ps (a), _mm_castpd_ps (b), _MM_SHUFFLE (2, 0, 2, 0)));
    };

    const __m128d a = _mm_cvtps_pd (x), b = _mm_cvtps_pd (_mm_movehl_ps (x, x));
    const __m128i rounded = lowHalves (_mm_add_pd (_mm_mul_pd (a, scale), magic), _mm_add_pd (_mm_mul_pd (b, scale), magic));
    const __m128i low = lowHalves (_mm_cmple_pd (a, minusOne), _mm_cmple_pd (b, minusOne));
    const __m128i high = lowHalves (_mm_cmpge_pd (a, one), _mm_cmpge_pd (b, one));
    const __m128i inside = _mm_andnot_si128 (_mm_or_si128 (low, high), rounded);
    return _mm_or_si128 (inside, _mm_or_si128 (_mm_and_si128 (low, _mm_set1_epi32 (std::numeric_limits<std::int32_t>::min())),
                                               _mm_and_si128 (high, _mm_set1_epi32 (std::numeric_limits<std::int32_t>::max()))));
}

// The top 24 bits of four int32 as 12 little-endian bytes at p; writes 16 bytes (the last four
// are overwritten by whatever follows).
inline void store24x4 (unsigned char* p, __m128i v) noexcept
{
    const __m128i s = _mm_and_si128 (_mm_srai_epi32 (v, 8), _mm_set1_epi32 (0xffffff));
    // In each 64-bit lane: (sample 0) | (sample 1) << 24, six bytes; then the upper lane's six
    // bytes moved down next to the lower lane's.
    const __m128i pairs = _mm_or_si128 (_mm_and_si128 (s, _mm_set_epi32 (0, 0xffffff, 0, 0xffffff)),
                                        _mm_and_si128 (_mm_srli_epi64 (s, 8), _mm_set_epi32 (0xffff, (int) 0xff000000, 0xffff, (int) 0xff000000)));
    const __m128i packed = _mm_or_si128 (_mm_and_si128 (pairs, _mm_set_epi32 (0, 0, 0xffff, -1)),
                                         _mm_srli_si128 (_mm_and_si128 (pairs, _mm_set_epi32 (0xffff, -1, 0, 0)), 2));
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (p), packed);
}

// Mono or stereo, four frames at a time; returns the frames done (the caller does the rest, and
// at least the last two frames are left to it, so the wide stores stay inside the block).
int writeFramesSse2 (const juce::AudioBuffer<float>& audio, int bits, unsigned char* data) noexcept
{
    const int channels = audio.getNumChannels(), frames = audio.getNumSamples();
    const float* left = audio.getReadPointer (0);
    const float* right = channels > 1 ? audio.getReadPointer (1) : nullptr;
    int i = 0;
    for (; i + 6 <= frames; i += 4)
    {
        const __m128i l = toInt32s (_mm_loadu_ps (left + i));
        if (channels == 1)
        {
            if (bits == 24)
                store24x4 (data, l);
            else
                _mm_storel_epi64 (reinterpret_cast<__m128i*> (data), _mm_packs_epi32 (_mm_srai_epi32 (l, 16), _mm_setzero_si128()));
            data += bits / 2;
            continue;
        }

        const __m128i r = toInt32s (_mm_loadu_ps (right + i));
        const __m128i first = _mm_unpacklo_epi32 (l, r), second = _mm_unpackhi_epi32 (l, r);
        if (bits == 24)
        {
            store24x4 (data, first);
            store24x4 (data + 12, second);
        }
        else
        {
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (data),
                              _mm_packs_epi32 (_mm_srai_epi32 (first, 16), _mm_srai_epi32 (second, 16)));
        }
        data += bits;
    }
    return i;
}
#endif

std::uint32_t readLE32 (const unsigned char* p) noexcept
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
}

void writeLE32 (unsigned char* p, std::uint32_t v) noexcept
{
    for (int i = 0; i < 4; ++i)
        p[i] = (unsigned char) (v >> (8 * i));
}

// 16- and 24-bit PCM without the framework's per-block conversions: its header (written for an
// empty file, then given the real sizes the way the framework computes them) and its sample
// conversion, byte for byte. Empty when the header is not the plain one expected.
juce::MemoryBlock encodePcm (const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    const juce::AudioBuffer<float> none (audio.getNumChannels(), 0);
    const auto header = encodeWithFramework (none, rate, bits);
    const auto headerSize = header.getSize();
    const auto* h = static_cast<const unsigned char*> (header.getData());
    if (headerSize < 20 || std::memcmp (h, "RIFF", 4) != 0 || std::memcmp (h + headerSize - 8, "data", 4) != 0
        || readLE32 (h + headerSize - 4) != 0)
        return {};

    const int channels = audio.getNumChannels();
    const int frames = audio.getNumSamples();
    const int bytesPerSample = bits / 8;
    const auto dataBytes = (std::uint64_t) frames * (std::uint64_t) channels * (std::uint64_t) bytesPerSample;
    const auto riffSize = (std::uint64_t) readLE32 (h + 4) + dataBytes + (dataBytes & 1);
    if (riffSize > 0xffffffffu)
        return {};

    juce::MemoryBlock bytes (headerSize + (size_t) dataBytes + (size_t) (dataBytes & 1), false);
    auto* out = static_cast<unsigned char*> (bytes.getData());
    std::memcpy (out, h, headerSize);
    writeLE32 (out + 4, (std::uint32_t) riffSize);
    writeLE32 (out + headerSize - 4, (std::uint32_t) dataBytes);
    if ((dataBytes & 1) != 0)
        out[bytes.getSize() - 1] = 0;

    auto* data = out + headerSize;
    int done = 0;
#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
    if (channels <= 2)
        done = writeFramesSse2 (audio, bits, data);
#endif
    writeSamples (audio, bits, done, frames, data + (size_t) done * (size_t) channels * (size_t) bytesPerSample);
    return bytes;
}
} // namespace

juce::MemoryBlock encodeWav (const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    if ((bits == 16 || bits == 24) && audio.getNumChannels() > 0)
    {
        auto bytes = encodePcm (audio, rate, bits);
        if (! bytes.isEmpty())
            return bytes;
    }
    return encodeWithFramework (audio, rate, bits);
}

bool decodePcm (const void* interleaved, int bitsPerSample, int channels, int frames, float* const* dest) noexcept
{
    if (bitsPerSample != 16 && bitsPerSample != 24)
        return false;

    // The reader puts the sample in the top bits of an int32 and scales by 1 / (float) 0x7fffffff,
    // which is 2^-31: every value here is exact.
    constexpr float scale = 1.0f / 2147483648.0f;
    const auto* in = static_cast<const unsigned char*> (interleaved);
    const int bytes = bitsPerSample / 8;
    const auto frameBytes = (size_t) (channels * bytes);
    int done = 0;

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
    // One or two channels, four frames at a time, with the same conversion and scale.
    if (channels <= 2)
    {
        const __m128 factor = _mm_set1_ps (scale);
        auto topBits24 = [] (const unsigned char* p)
        {
            std::int32_t v[4];
            for (int k = 0; k < 4; ++k)
                std::memcpy (&v[k], p + 3 * k, 4); // bytes 3k..3k+3; the fourth is shifted out below
            return _mm_slli_epi32 (_mm_set_epi32 (v[3], v[2], v[1], v[0]), 8);
        };
        // Four 16-bit samples (eight bytes) at p.
        auto topBits16 = [] (const unsigned char* p)
        {
            return _mm_unpacklo_epi16 (_mm_setzero_si128(), _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p)));
        };
        auto toFloat = [&factor] (__m128i v) { return _mm_mul_ps (_mm_cvtepi32_ps (v), factor); };

        // 24-bit reads run one byte past a group: keep the last frame for the plain loop.
        for (; done + 4 < frames; done += 4)
        {
            const auto* p = in + (size_t) done * frameBytes;
            if (channels == 1)
            {
                const __m128i v = bytes == 3 ? topBits24 (p) : topBits16 (p);
                _mm_storeu_ps (dest[0] + done, toFloat (v));
                continue;
            }
            const __m128i first = bytes == 3 ? topBits24 (p) : topBits16 (p);             // L0 R0 L1 R1
            const __m128i second = bytes == 3 ? topBits24 (p + 12) : topBits16 (p + 8);   // L2 R2 L3 R3
            const __m128 a = _mm_castsi128_ps (first), b = _mm_castsi128_ps (second);
            _mm_storeu_ps (dest[0] + done, toFloat (_mm_castps_si128 (_mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)))));
            _mm_storeu_ps (dest[1] + done, toFloat (_mm_castps_si128 (_mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)))));
        }
    }
#endif

    for (int c = 0; c < channels; ++c)
    {
        const auto* p = in + (size_t) done * frameBytes + (size_t) (c * bytes);
        float* out = dest[c];
        if (bytes == 3)
            for (int i = done; i < frames; ++i, p += frameBytes)
                out[i] = (float) (std::int32_t) (((std::uint32_t) p[0] << 8) | ((std::uint32_t) p[1] << 16) | ((std::uint32_t) p[2] << 24)) * scale;
        else
            for (int i = done; i < frames; ++i, p += frameBytes)
                out[i] = (float) (std::int32_t) (((std::uint32_t) p[0] << 16) | ((std::uint32_t) p[1] << 24)) * scale;
    }
    return true;
}

PcmLayout findPcmLayout (std::int64_t size, const std::function<int (std::int64_t, void*, int)>& readAt)
{
    unsigned char header[12];
    if (readAt (0, header, 12) != 12 || std::memcmp (header, "RIFF", 4) != 0 || std::memcmp (header + 8, "WAVE", 4) != 0)
        return {};

    // KSDATAFORMAT_SUBTYPE_PCM, as stored.
    static constexpr unsigned char pcmSubformat[16] = { 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
    PcmLayout format;

    for (std::int64_t pos = 12; pos + 8 <= size;)
    {
        unsigned char chunk[8];
        if (readAt (pos, chunk, 8) != 8)
            return {};
        const auto length = (std::int64_t) readLE32 (chunk + 4);

        if (std::memcmp (chunk, "fmt ", 4) == 0)
        {
            unsigned char f[40] = {};
            if (length < 16 || readAt (pos + 8, f, (int) std::min<std::int64_t> (length, 40)) < 16)
                return {};
            const unsigned tag = f[0] | (unsigned) f[1] << 8, channels = f[2] | (unsigned) f[3] << 8;
            const unsigned blockAlign = f[12] | (unsigned) f[13] << 8, bits = f[14] | (unsigned) f[15] << 8;
            const bool plain = tag == 1
                               || (tag == 0xfffe && length >= 40 && (f[18] | (unsigned) f[19] << 8) == bits
                                   && std::memcmp (f + 24, pcmSubformat, 16) == 0);
            format = {};
            if (plain && (bits == 16 || bits == 24) && channels >= 1 && blockAlign == channels * bits / 8)
            {
                format.bits = (int) bits;
                format.channels = (int) channels;
            }
        }
        else if (std::memcmp (chunk, "data", 4) == 0)
        {
            if (format.bits == 0)
                return {};
            format.dataStart = pos + 8;
            format.frames = length / format.frameBytes();
            if (format.dataStart + format.frames * format.frameBytes() > size)
                return {};
            return format;
        }

        pos += 8 + length + (length & 1);
    }
    return {};
}

bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    if (stream == nullptr)
        return false;
    return writeInto (std::move (stream), audio, rate, bits);
}
} // namespace quimber
