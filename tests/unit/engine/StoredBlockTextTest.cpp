#include <gtest/gtest.h>

#include "engine/records/StoredBlocks.h"

#include <cstring>
#include <random>
#include <vector>

namespace
{
constexpr char alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

std::vector<quimber::BlockCodec> availableCodecs()
{
    std::vector<quimber::BlockCodec> codecs;
    for (auto c : { quimber::BlockCodec::portable, quimber::BlockCodec::sse2, quimber::BlockCodec::avx2 })
        if (quimber::isBlockCodecAvailable (c))
            codecs.push_back (c);
    return codecs;
}

// Sizes around the groups of 12 and 24 bytes (16 and 32 characters) the wide paths take at once.
std::vector<std::size_t> sizesAroundTheGroups()
{
    std::vector<std::size_t> sizes;
    for (std::size_t size = 0; size <= 100; ++size)
        sizes.push_back (size);
    for (std::size_t size : std::initializer_list<std::size_t> { 3071, 3072, 3073, 4095, 4096, 4097, 4098, 6144, 6145, 65535, 65536, 65537 })
        sizes.push_back (size);
    return sizes;
}
} // namespace

// Long blocks go through the text many characters at a time: every length around those
// groups must still match the framework both ways, and a bad character anywhere must refuse.
TEST (StoredBlockText, LongBlocksMatchTheFrameworkAndRefuseAnyBadCharacter)
{
    for (const auto codec : availableCodecs())
    {
        SCOPED_TRACE ("codec " + std::to_string ((int) codec));
        const quimber::ScopedBlockCodec pinned (codec);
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
}

// Every codec the processor has writes the framework's text and reads back the framework's
// bytes at every size around its groups; the same random text decodes alike under each.
TEST (StoredBlockText, EveryCodecAgreesWithTheFrameworkAtEverySize)
{
    const auto codecs = availableCodecs();
    ASSERT_FALSE (codecs.empty());
    std::mt19937 rng (23);

    for (const auto size : sizesAroundTheGroups())
    {
        SCOPED_TRACE (size);
        juce::MemoryBlock block (size);
        for (std::size_t i = 0; i < size; ++i)
            block[i] = (char) (rng() & 0xff);

        auto randomText = juce::String ((juce::uint64) size) + ".";
        for (std::uint64_t i = 0; i < quimber::base64CharsForBytes (size); ++i)
            randomText << alphabet[rng() % 64];

        const auto expectedText = block.toBase64Encoding();
        juce::MemoryBlock expectedBytes;
        ASSERT_TRUE (expectedBytes.fromBase64Encoding (randomText));

        for (const auto codec : codecs)
        {
            SCOPED_TRACE ("codec " + std::to_string ((int) codec));
            const quimber::ScopedBlockCodec pinned (codec);
            EXPECT_EQ (quimber::encodeMemoryBlock (block), expectedText);

            juce::MemoryBlock back, decoded;
            ASSERT_TRUE (decodeMemoryBlock (expectedText, back, size));
            EXPECT_EQ (back, block);
            ASSERT_TRUE (decodeMemoryBlock (randomText, decoded, size));
            EXPECT_EQ (decoded, expectedBytes);

            // Text a character short or long is refused, however its end falls among the chunks
            // the decoder measures.
            if (size > 0)
            {
                juce::MemoryBlock dest ("stale", 5);
                EXPECT_FALSE (decodeMemoryBlock (expectedText.dropLastCharacters (1), dest, size));
                EXPECT_EQ (dest.getSize(), 0u);
                EXPECT_FALSE (decodeMemoryBlock (expectedText + "A", dest, size));
                EXPECT_EQ (dest.getSize(), 0u);
            }
        }
    }
}

// Any byte outside the alphabet at any position of the characters refuses the whole block,
// whichever codec reads it, and leaves the destination empty.
TEST (StoredBlockText, EveryCodecRefusesABadCharacterAtEveryPosition)
{
    std::vector<char> badCharacters;
    for (int c = 1; c < 256; ++c)
        if (std::strchr (alphabet, c) == nullptr)
            badCharacters.push_back ((char) c);

    std::mt19937 rng (5);
    const auto codecs = availableCodecs();

    for (std::size_t size : std::initializer_list<std::size_t> { 1, 2, 3, 11, 12, 23, 24, 25, 47, 48, 49, 72, 97 })
    {
        SCOPED_TRACE (size);
        juce::MemoryBlock block (size);
        for (std::size_t i = 0; i < size; ++i)
            block[i] = (char) (rng() & 0xff);

        const auto text = block.toBase64Encoding().toStdString();
        const auto firstCharacter = text.find ('.') + 1;

        for (auto position = firstCharacter; position < text.size(); ++position)
        {
            // Every bad byte at the first position; elsewhere a rotating few, the edges of the ranges included.
            for (std::size_t k = 0; k < badCharacters.size(); ++k)
            {
                if (position != firstCharacter && (k + position) % 23 != 0 && badCharacters[k] != '/' && badCharacters[k] != '@'
                    && badCharacters[k] != '`' && badCharacters[k] != '{' && badCharacters[k] != (char) 0x80)
                    continue;

                auto damaged = text;
                damaged[position] = badCharacters[k];

                for (const auto codec : codecs)
                {
                    const quimber::ScopedBlockCodec pinned (codec);
                    juce::MemoryBlock dest ("stale", 5);
                    EXPECT_FALSE (decodeMemoryBlock (damaged.data(), damaged.size(), dest, size))
                        << "byte " << (int) (unsigned char) badCharacters[k] << " at " << position << ", codec " << (int) codec;
                    EXPECT_EQ (dest.getSize(), 0u);
                }
            }
        }
    }
}
