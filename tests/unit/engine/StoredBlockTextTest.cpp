#include <gtest/gtest.h>

#include "engine/records/StoredBlocks.h"

#include <random>

// Long blocks go through the text sixteen characters at a time: every length around those
// groups must still match the framework both ways, and a bad character anywhere must refuse.
TEST (StoredBlockText, LongBlocksMatchTheFrameworkAndRefuseAnyBadCharacter)
{
    std::mt19937 rng (11);
    for (std::size_t size : std::initializer_list<std::size_t> { 12, 13, 15, 16, 17, 27, 28, 29, 100, 101, 102, 4095, 4096, 4097 })
    {
        SCOPED_TRACE (size);
        juce::MemoryBlock block (size);
        for (std::size_t i = 0; i < size; ++i)
            block[i] = (char) (rng() & 0xff);

        const auto text = quimber::encodeMemoryBlock (block);
        EXPECT_EQ (text, block.toBase64Encoding());

        juce::MemoryBlock ours, theirs;
        ASSERT_TRUE (decodeMemoryBlock (text, ours, size));
        EXPECT_EQ (ours, block);

        // Random characters of the alphabet decode as the framework decodes them.
        constexpr char alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
        auto randomText = juce::String ((int) size) + ".";
        for (std::uint64_t i = 0; i < quimber::base64CharsForBytes (size); ++i)
            randomText << alphabet[rng() % 64];
        ASSERT_TRUE (decodeMemoryBlock (randomText, ours, size));
        ASSERT_TRUE (theirs.fromBase64Encoding (randomText));
        EXPECT_EQ (ours, theirs);

        // One character outside the alphabet, at the start, inside a group of sixteen or at the end.
        const auto digits = (int) juce::String ((int) size).length() + 1;
        for (int at : { 0, 5, 15, 16, text.length() - digits - 1 })
            for (char bad : { '/', '-', ' ', '~', '@', '[', '`', '{', ':' })
            {
                auto damaged = text;
                const int position = digits + juce::jlimit (0, text.length() - digits - 1, at);
                damaged = damaged.replaceSection (position, 1, juce::String::charToString (bad));
                juce::MemoryBlock dest ("stale", 5);
                EXPECT_FALSE (decodeMemoryBlock (damaged, dest, size)) << "'" << bad << "' at " << position;
                EXPECT_EQ (dest.getSize(), 0u);
            }
    }
}
