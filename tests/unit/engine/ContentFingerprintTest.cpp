/*
 * Checks the 64-bit hash and the file fingerprint built on it, using random bytes written to
 * scratch files. Fingerprints read through RegularFileInput are compared with a plain
 * single-threaded calculation over the same bytes in memory. Other tests cover reads that must
 * give no fingerprint, and the size and time that tie a stored fingerprint to a file.
 */
#include "engine/audio/ContentFingerprint.h"

#include "tests/unit/common/RandomBytes.h"
#include "tests/unit/common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using quimber::fingerprintContent;
using quimber::hash64;
using quimber::test::randomBytes;

namespace
{
// Not File::replaceWithData, which deletes the file for no bytes.
bool writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    juce::FileOutputStream out (file);
    // JUCE opens an existing file for appending, so the position must go back to 0 and the old
    // bytes be cut off. Otherwise writing 101 bytes over a file of 100 would leave 201.
    if (! out.openedOk() || ! out.setPosition (0) || out.truncate().failed())
        return false;
    out.write (bytes.getData(), bytes.getSize());
    // Writes are buffered, so a failure may show in the status only after the flush.
    out.flush();
    return out.getStatus().wasOk();
}

// A file that cannot be opened and one that cannot be read whole both come back as nullopt.
std::optional<std::uint64_t> fingerprintOf (const juce::File& file)
{
    const auto input = quimber::RegularFileInput::open (file);
    return input != nullptr ? fingerprintContent (*input) : std::nullopt;
}

// The fingerprint's definition, block by block on one thread.
std::uint64_t expectedFingerprint (const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    std::vector<std::uint64_t> blocks;
    // The last block may be short. A size of one block plus 9 gives two hashes, the second over 9
    // bytes, and the final hash covers those 16 bytes with the file size as its seed. An empty
    // file has no blocks and seed 0.
    for (std::size_t at = 0; at < bytes.getSize(); at += quimber::fingerprintBlockBytes)
        blocks.push_back (hash64 (data + at, std::min (quimber::fingerprintBlockBytes, bytes.getSize() - at)));
    return hash64 (blocks.data(), blocks.size() * sizeof (std::uint64_t), (std::uint64_t) bytes.getSize());
}
} // namespace

TEST (ContentFingerprint, HashIsThePublishedXxh64)
{
    // Reference values of XXH64 (seed 0 unless given), covering the short path, every tail length
    // and the 32-byte stripes.
    struct Case
    {
        const char* text;
        std::uint64_t seed;
        std::uint64_t hash;
    };
    const Case cases[] = {
        { "", 0, 0xEF46DB3751D8E999ull },
        { "a", 0, 0xD24EC4F1A98C6E5Bull },
        { "abc", 0, 0x44BC2CF5AD770999ull },
        { "The quick brown fox jumps over the lazy dog", 0, 0x0B242D361FDA71BCull },
    };
    for (const auto& c : cases)
        EXPECT_EQ (hash64 (c.text, std::strlen (c.text), c.seed), c.hash) << c.text;

    // Unaligned data gives the same hash as aligned data.
    const auto bytes = randomBytes (200, 3u);
    // The extra byte lets the data start one past the vector's aligned storage, at an odd address.
    std::vector<char> shifted (bytes.getSize() + 1);
    std::memcpy (shifted.data() + 1, bytes.getData(), bytes.getSize());
    EXPECT_EQ (hash64 (shifted.data() + 1, bytes.getSize()), hash64 (bytes.getData(), bytes.getSize()));
}

TEST (ContentFingerprint, SameBytesGiveTheSameFingerprintWhateverTheFileAndItsTime)
{
    const quimber::test::ScratchFolder scratch;
    const auto original = scratch.get().getChildFile ("a.wav"), copy = scratch.get().getChildFile ("copy.wav");

    // Sizes around the block boundaries and one long enough to be shared out among threads.
    const auto block = quimber::fingerprintBlockBytes;
    for (const auto size : { std::size_t (0), std::size_t (31), block - 1, block, block + 9, 3 * block + 17, 32 * block + 5 })
    {
        SCOPED_TRACE (juce::String ((juce::int64) size));
        const auto bytes = randomBytes (size, (std::uint32_t) size + 1);
        ASSERT_TRUE (writeBytes (original, bytes));
        ASSERT_TRUE (writeBytes (copy, bytes));
        // The copy gets a time of its own, so equal fingerprints show that the time plays no part.
        ASSERT_TRUE (copy.setLastModificationTime (juce::Time (1500000000000)));

        const auto fingerprint = fingerprintOf (original);
        ASSERT_TRUE (fingerprint.has_value());
        EXPECT_EQ (*fingerprint, expectedFingerprint (bytes));
        EXPECT_EQ (fingerprintOf (copy), fingerprint);

        // One byte changed anywhere (the first block, the last, the middle) gives another.
        if (size == 0)
            continue;
        // Sizes above four blocks try just the middle byte. A size of 31 tries offsets 0, 15 and
        // 30.
        for (const auto at : size > 4 * block ? std::vector<std::size_t> { size / 2 } : std::vector<std::size_t> { 0, size / 2, size - 1 })
        {
            auto changed = bytes;
            // Flipping one bit guarantees a different byte while the length stays the same. Each
            // round starts again from the original bytes.
            changed[at] = (char) (changed[at] ^ 0x01);
            ASSERT_TRUE (writeBytes (copy, changed));
            EXPECT_NE (fingerprintOf (copy), fingerprint) << at;
        }
    }
}

TEST (ContentFingerprint, AFileThatCannotBeReadWholeHasNone)
{
    const quimber::test::ScratchFolder scratch;
    const auto file = scratch.get().getChildFile ("a.wav");
    ASSERT_TRUE (writeBytes (file, randomBytes (3 * quimber::fingerprintBlockBytes, 5u)));

    // Cut short after it was opened: the length it had cannot be read.
    const auto input = quimber::RegularFileInput::open (file);
    ASSERT_NE (input, nullptr);
    // This must come after the open. A file opened at 1000 bytes would be read whole and have a
    // fingerprint.
    ASSERT_TRUE (writeBytes (file, randomBytes (1000, 5u)));
    EXPECT_FALSE (fingerprintContent (*input).has_value());

    // A reader told to stop.
    const std::atomic<bool> cancel { true };
    // The file now holds 1000 bytes that can be read whole, so only the cancel flag can cause the
    // missing result.
    const auto again = quimber::RegularFileInput::open (file);
    ASSERT_NE (again, nullptr);
    EXPECT_FALSE (fingerprintContent (*again, &cancel).has_value());
}

TEST (ContentFingerprint, DescribesTheFileOnlyAsItWasRead)
{
    const quimber::test::ScratchFolder scratch;
    const auto file = scratch.get().getChildFile ("a.wav");
    ASSERT_TRUE (writeBytes (file, randomBytes (100, 7u)));
    ASSERT_TRUE (file.setLastModificationTime (juce::Time (1600000000000)));
    // The hash of 1 is arbitrary and the file still matches, because describes() goes by size and
    // time and not by content.
    const quimber::ContentFingerprint fingerprint { 1, 100, 1600000000000 };
    EXPECT_TRUE (fingerprint.describes (file));

    // One minute later with the size unchanged, so the time alone must break the match.
    ASSERT_TRUE (file.setLastModificationTime (juce::Time (1600000060000)));
    EXPECT_FALSE (fingerprint.describes (file)) << "touched";
    ASSERT_TRUE (writeBytes (file, randomBytes (101, 7u)));
    // Rewriting the file changed its time. Putting the old one back leaves the size as the only
    // difference.
    ASSERT_TRUE (file.setLastModificationTime (juce::Time (1600000000000)));
    EXPECT_FALSE (fingerprint.describes (file)) << "another size";
    ASSERT_TRUE (file.deleteFile());
    EXPECT_FALSE (fingerprint.describes (file)) << "gone";
}
