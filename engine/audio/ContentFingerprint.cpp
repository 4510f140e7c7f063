/*
 * Hashes memory serially in hash64, and a file in two levels: fingerprintContent hashes its blocks
 * in parallel, then hashes the list of block hashes. Each worker opens its own reader and fills
 * its own run of entries in one shared vector, so the result does not depend on the number of
 * workers. A failed read raises a shared flag that stops the others at their next block. The
 * joining step must come after all workers, because it needs every entry in file order.
 */
#include "engine/audio/ContentFingerprint.h"

#include "engine/audio/WorkerThreads.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace
{
constexpr std::uint64_t prime1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t prime2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t prime3 = 0x165667B19E3779F9ull;
constexpr std::uint64_t prime4 = 0x85EBCA77C2B2AE63ull;
constexpr std::uint64_t prime5 = 0x27D4EB2F165667C5ull;

// Below this many blocks per thread one more reader costs more than it saves.
constexpr std::int64_t minBlocksPerWorker = 16;
constexpr int maxWorkers = 8;

// bits must lie in 1..63: with 0 the right shift would be by 64, which is undefined.
inline std::uint64_t rotateLeft (std::uint64_t x, int bits) noexcept
{
    return (x << bits) | (x >> (64 - bits));
}

// Copies through memcpy because p may have any alignment.
inline std::uint64_t read64 (const unsigned char* p) noexcept
{
    std::uint64_t v;
    std::memcpy (&v, p, sizeof (v));
    return juce::ByteOrder::swapIfBigEndian (v);
}

inline std::uint64_t read32 (const unsigned char* p) noexcept
{
    std::uint32_t v;
    std::memcpy (&v, p, sizeof (v));
    return juce::ByteOrder::swapIfBigEndian (v);
}

inline std::uint64_t mixLane (std::uint64_t accumulator, std::uint64_t input) noexcept
{
    accumulator += input * prime2;
    return rotateLeft (accumulator, 31) * prime1;
}

inline std::uint64_t mergeRound (std::uint64_t h, std::uint64_t lane) noexcept
{
    h ^= mixLane (0, lane);
    return h * prime1 + prime4;
}

// Reads exactly size bytes at position; false when the file ends early, a read fails or is cancelled.
bool readFully (quimber::RegularFileInput& in, std::int64_t position, char* destination, std::size_t size)
{
    if (! in.setPosition (position))
        return false;
    std::size_t done = 0;
    while (done < size)
    {
        // A read may return less than asked, hence the loop; the 1 GiB cap keeps the request
        // within int.
        const int got = in.read (destination + done, (int) std::min<std::size_t> (size - done, 1u << 30));
        if (got <= 0)
            return false;
        done += (std::size_t) got;
    }
    return true;
}
} // namespace

namespace quimber
{
std::uint64_t hash64 (const void* data, std::size_t size, std::uint64_t seed) noexcept
{
    auto* p = static_cast<const unsigned char*> (data);
    const auto* const end = p + size;
    std::uint64_t h;

    if (size >= 32)
    {
        std::uint64_t v1 = seed + prime1 + prime2, v2 = seed + prime2, v3 = seed, v4 = seed - prime1;
        // Last position where a full 32-byte stripe still fits. With 70 bytes it is 38, so stripes
        // start at 0 and 32, and the tail code takes the remaining 6 bytes as one group of four
        // and two single bytes.
        const auto* const lastStripe = end - 32;
        do
        {
            v1 = mixLane (v1, read64 (p));
            v2 = mixLane (v2, read64 (p + 8));
            v3 = mixLane (v3, read64 (p + 16));
            v4 = mixLane (v4, read64 (p + 24));
            p += 32;
        } while (p <= lastStripe);

        h = rotateLeft (v1, 1) + rotateLeft (v2, 7) + rotateLeft (v3, 12) + rotateLeft (v4, 18);
        h = mergeRound (h, v1);
        h = mergeRound (h, v2);
        h = mergeRound (h, v3);
        h = mergeRound (h, v4);
    }
    else
    {
        h = seed + prime5;
    }

    h += (std::uint64_t) size;

    for (; end - p >= 8; p += 8)
        h = rotateLeft (h ^ mixLane (0, read64 (p)), 27) * prime1 + prime4;
    if (end - p >= 4)
    {
        h = rotateLeft (h ^ (read32 (p) * prime1), 23) * prime2 + prime3;
        p += 4;
    }
    for (; p < end; ++p)
        h = rotateLeft (h ^ (*p * prime5), 11) * prime1;

    // Final mixing, so that the high bits also affect the low ones.
    h ^= h >> 33;
    h *= prime2;
    h ^= h >> 29;
    h *= prime3;
    h ^= h >> 32;
    return h;
}

std::optional<std::uint64_t> fingerprintContent (const RegularFileInput& file, const std::atomic<bool>* cancel)
{
    try
    {
        const auto size = file.reopen()->getTotalLength();
        if (size < 0)
            return std::nullopt;
        const auto blockBytes = (std::int64_t) fingerprintBlockBytes;
        // Rounds up: 2.5 MiB gives 3 blocks, the last one half full. An empty file gives none, and
        // its result is the hash of zero bytes with seed 0.
        const std::int64_t blocks = (size + blockBytes - 1) / blockBytes;
        std::vector<std::uint64_t> hashes ((std::size_t) blocks);

        const int cores = juce::jlimit (1, maxWorkers, usableCpuCount());
        // 40 blocks give 2 workers, fewer than 32 give one, and 8 need at least 128 blocks and as
        // many cores.
        const int workers = (int) juce::jlimit<std::int64_t> (1, cores, blocks / minBlocksPerWorker);
        std::atomic<bool> failed { false };

        // Each worker reads a run of neighbouring blocks, so the disk's read-ahead still helps.
        runWorkers (workers, [&] (int w)
        {
            auto in = file.reopen();
            std::vector<char> buffer (fingerprintBlockBytes);
            // One worker's last is the next one's first, so no block is skipped or hashed twice:
            // 50 blocks on 3 workers split at 16 and 33.
            const auto first = blocks * w / workers, last = blocks * (w + 1) / workers;
            for (auto k = first; k < last; ++k)
            {
                if (failed.load() || (cancel != nullptr && cancel->load()))
                    return;
                const std::int64_t position = k * blockBytes;
                const auto length = (std::size_t) std::min<std::int64_t> (blockBytes, size - position);
                if (! readFully (*in, position, buffer.data(), length))
                {
                    failed = true;
                    return;
                }
                hashes[(std::size_t) k] = hash64 (buffer.data(), length);
            }
        });

        // A cancelled worker returns without setting failed, so cancel is tested again here;
        // otherwise entries still 0 would go into the result.
        if (failed.load() || (cancel != nullptr && cancel->load()))
            return std::nullopt;

        // hash64 sees these numbers as raw bytes, so their order in memory must be the same on
        // every platform.
        for (auto& h : hashes)
            h = juce::ByteOrder::swapIfBigEndian (h);
        return hash64 (hashes.data(), hashes.size() * sizeof (std::uint64_t), (std::uint64_t) size);
    }
    catch (const std::bad_alloc&)
    {
        return std::nullopt;
    }
}

// Compares size and time without reading the content, so a copy with a new time gives false even
// when its bytes are equal.
bool ContentFingerprint::describes (const juce::File& file) const
{
    return file.existsAsFile() && file.getSize() == size && file.getLastModificationTime().toMilliseconds() == modifiedMs;
}
} // namespace quimber
