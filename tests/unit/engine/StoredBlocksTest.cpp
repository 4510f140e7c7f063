/*
 * Feeds tables of good and damaged input to the readers that turn stored text and bytes back into
 * numbers, memory blocks and WAV data, and compares both the verdict and the output. The number
 * tests start from the decimal parser and go on to the readers that take a juce::var. The block
 * tests use hand-computed bits and JUCE's own encoder and decoder as references. The WAV test
 * damages one part of a generated file at a time. Random data comes from fixed seeds, so a failure
 * repeats on the next run.
 */
#include <gtest/gtest.h>

#include "tests/unit/common/RecordsTestData.h"
#include "tests/unit/common/TestAudio.h"
#include "engine/records/StoredBlocks.h"
#include "engine/records/StoredValues.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using quimber::DecimalParse;
using quimber::StoredRead;

namespace
{
constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();
constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();

// The standard fixes the output sequence of std::mt19937, so size and seed alone are enough to
// rebuild a failing block on any platform.
juce::MemoryBlock randomBlock (std::size_t size, unsigned seed)
{
    std::mt19937 rng (seed);
    juce::MemoryBlock block (size);

    for (std::size_t i = 0; i < size; ++i)
        block[i] = (char) (rng() & 0xff);

    return block;
}

struct DecimalCase
{
    const char* text;
    DecimalParse result;
    // What the output argument must hold after the call, also when the result is not ok.
    std::int64_t value;
};

TEST (StoredValuesTest, DecimalParserHasDefinedOverflow)
{
    // The rows sit on both sides of the 64-bit limits: 9223372036854775807 fits and one more
    // overflows, while the negative side reaches one further. Leading zeros do not count towards
    // overflow. Parsing stops at the first character that is not a digit, so "123abc" gives 123,
    // but "+-1" and " 5" have no digits because one sign at most is taken and spaces are not
    // skipped.
    const DecimalCase cases[] = {
        { "0", DecimalParse::ok, 0 },
        { "-0", DecimalParse::ok, 0 },
        { "+17", DecimalParse::ok, 17 },
        { "-5", DecimalParse::ok, -5 },
        { "123abc", DecimalParse::ok, 123 },
        { "00000000000000000000000000042", DecimalParse::ok, 42 },
        { "4294967295", DecimalParse::ok, 4294967295LL },
        { "9223372036854775807", DecimalParse::ok, int64Max },
        { "-9223372036854775808", DecimalParse::ok, int64Min },
        { "9223372036854775808", DecimalParse::overflow, 0 },
        { "-9223372036854775809", DecimalParse::overflow, 0 },
        { "18446744073709551616", DecimalParse::overflow, 0 },
        { "99999999999999999999999999", DecimalParse::overflow, 0 },
        { "", DecimalParse::noDigits, 0 },
        { "-", DecimalParse::noDigits, 0 },
        { "+-1", DecimalParse::noDigits, 0 },
        { " 5", DecimalParse::noDigits, 0 },
        { "abc", DecimalParse::noDigits, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // No row expects 99, so a parser that left its output untouched on failure would be
        // caught: overflow and noDigits must both write 0.
        std::int64_t value = 99;
        EXPECT_EQ (quimber::parseDecimalInt64 (juce::String (c.text), value), c.result);
        EXPECT_EQ (value, c.value);
    }
}

TEST (StoredValuesTest, TypedAndTextIntegers)
{
    std::int64_t wide = 7;
    std::int32_t narrow = 7;

    // A void var reports missing rather than malformed, so a caller can tell an absent value from
    // a damaged one.
    EXPECT_EQ (quimber::readStoredInt64 (juce::var(), wide), StoredRead::missing);
    EXPECT_EQ (quimber::readStoredInt64 (juce::var ((juce::int64) int64Min), wide), StoredRead::ok);
    EXPECT_EQ (wide, int64Min);
    // The fraction is dropped, not rounded: 12.9 gives 12, not 13.
    EXPECT_EQ (quimber::readStoredInt64 (juce::var (12.9), wide), StoredRead::ok);
    EXPECT_EQ (wide, 12);
    EXPECT_EQ (quimber::readStoredInt64 (juce::var ("-9223372036854775808"), wide), StoredRead::ok);
    EXPECT_EQ (wide, int64Min);

    // Values that cannot be 64-bit integers: no conversion with undefined behaviour.
    for (const auto& v : { juce::var (std::numeric_limits<double>::quiet_NaN()), juce::var (1.0e19), juce::var (-1.0e19),
                           juce::var (std::numeric_limits<double>::infinity()), juce::var ("9223372036854775808"),
                           juce::var (juce::Array<juce::var> { 1, 2 }) })
    {
        // Casting NaN or a double beyond 2^63 (about 9.22e18) to a 64-bit integer is undefined in
        // C++, so the range must be tested before any cast. The text row is the value one past
        // int64Max that the parser table reports as overflow.
        SCOPED_TRACE (v.toString());
        EXPECT_EQ (quimber::readStoredInt64 (v, wide), StoredRead::malformed);
    }

    EXPECT_EQ (quimber::readStoredInt32 (juce::var ("2147483647"), narrow), StoredRead::ok);
    EXPECT_EQ (narrow, 2147483647);
    EXPECT_EQ (quimber::readStoredInt32 (juce::var ("-2147483648"), narrow), StoredRead::ok);
    EXPECT_EQ (narrow, std::numeric_limits<std::int32_t>::min());
    // The 32-bit reader must refuse instead of wrapping. Cut to 32 bits, 5000000000 would become
    // 705032704, which looks like a valid number.
    EXPECT_EQ (quimber::readStoredInt32 (juce::var ("5000000000"), narrow), StoredRead::malformed);
    EXPECT_EQ (quimber::readStoredInt32 (juce::var ("-2147483649"), narrow), StoredRead::malformed);
    EXPECT_EQ (quimber::readStoredInt32 (juce::var (3.0e9), narrow), StoredRead::malformed);
}

TEST (StoredValuesTest, RealsFlagsAndNarrowing)
{
    // The second argument stands in for a missing value. The array further down holds no number
    // and gives NaN instead of that fallback, so a damaged value is not mistaken for an absent
    // one.
    EXPECT_EQ (quimber::readStoredDouble (juce::var(), 44100.0), 44100.0);
    EXPECT_EQ (quimber::readStoredDouble (juce::var ("0.25"), 1.0), 0.25);
    EXPECT_TRUE (std::isnan (quimber::readStoredDouble (juce::var ("nan"), 1.0)));
    EXPECT_TRUE (std::isinf (quimber::readStoredDouble (juce::var ("-inf"), 1.0)));
    EXPECT_TRUE (std::isnan (quimber::readStoredDouble (juce::var (juce::Array<juce::var> {}), 1.0)));

    EXPECT_TRUE (quimber::readStoredBool (juce::var ("1"), false));
    EXPECT_TRUE (quimber::readStoredBool (juce::var ("TRUE"), false));
    EXPECT_FALSE (quimber::readStoredBool (juce::var ("0"), true));
    EXPECT_FALSE (quimber::readStoredBool (juce::var ("false"), true));
    // This number overflows the 64-bit parser, which then writes 0. The flag must still read as
    // true, so the reader cannot rely on the parsed value alone.
    EXPECT_TRUE (quimber::readStoredBool (juce::var ("99999999999999999999999"), false));
    EXPECT_TRUE (quimber::readStoredBool (juce::var(), true));

    // The C++ standard leaves a conversion undefined when the double lies outside the range of
    // float, which ends near 3.4e38. Narrowing must therefore choose the signed infinity itself.
    EXPECT_EQ (quimber::toStoredFloat (1.0e300), std::numeric_limits<float>::infinity());
    EXPECT_EQ (quimber::toStoredFloat (-1.0e300), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE (std::isnan (quimber::toStoredFloat (std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ (quimber::toStoredFloat (0.5), 0.5f);
}

struct DecodeCase
{
    const char* name;
    juce::String text;
    // The largest count before the dot that the caller accepts; a count equal to it still passes.
    std::size_t maxBytes;
    bool accepted;
    // Length of the destination after the call, which is 0 for every refused row.
    std::size_t size;
};

TEST (DecodeMemoryBlockTest, ShapeAndSizeTable)
{
    // A count of n needs 8n/6 characters, rounded up: 3 bytes take 4 and 4 bytes take 6.
    // "4.ABCDEF" therefore has the right shape and fails on the limit of 3 alone. The rows with
    // (std::size_t) -1 lift the limit to test the count itself: 4294967296 cut to 32 bits would be
    // 0, which would match the empty tail after the dot and be accepted.
    const DecodeCase cases[] = {
        { "empty text is an empty block", "", 100, true, 0 },
        { "count 0 with no characters", "0.", 100, true, 0 },
        { "count 3 with 4 characters", "3.ABCD", 100, true, 3 },
        { "count equal to the limit", "3.ABCD", 3, true, 3 },
        { "leading zeros", "003.ABCD", 3, true, 3 },
        { "3 characters for count 3", "3.ABC", 100, false, 0 },
        { "5 characters for count 3", "3.ABCDE", 100, false, 0 },
        { "comma in place of the dot", "3,ABCD", 100, false, 0 },
        { "no digits", ".ABCD", 100, false, 0 },
        { "sign before the count", "-3.ABCD", 100, false, 0 },
        { "space before the count", " 3.ABCD", 100, false, 0 },
        { "slash among the characters", "3.AB/D", 100, false, 0 },
        { "minus among the characters", "3.AB-D", 100, false, 0 },
        { "non-ASCII among the characters", juce::String (juce::CharPointer_UTF8 ("3.AB\xc3\xa9")), 100, false, 0 },
        { "count one above the limit", "4.ABCDEF", 3, false, 0 },
        { "count 0 with a character", "0.A", 100, false, 0 },
        { "no dot", "3", 100, false, 0 },
        { "take WAV one byte above 96 MiB", "100663297.", 100663296, false, 0 },
        { "count above 32 bits", "4294967296.", (std::size_t) -1, false, 0 },
        { "count beyond 64 bits", "99999999999999999999999999999.", (std::size_t) -1, false, 0 },
        { "count beyond what the framework can decode", "268435456.", (std::size_t) -1, false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Starts with five old bytes, so a refusal that merely returned false without emptying the
        // destination would fail the size check.
        juce::MemoryBlock dest ("stale", 5);
        EXPECT_EQ (decodeMemoryBlock (c.text, dest, c.maxBytes), c.accepted);
        EXPECT_EQ (dest.getSize(), c.size);
    }
}

TEST (DecodeMemoryBlockTest, DecodesTheFrameworkEncoding)
{
    juce::MemoryBlock three;
    ASSERT_TRUE (decodeMemoryBlock ("3.ABCD", three, 3));
    ASSERT_EQ (three.getSize(), 3u);

    // "3.ABCD": characters 1, 2, 3, 4 carry 6 bits each, least significant first.
    const std::uint32_t bits = 1u | (2u << 6) | (3u << 12) | (4u << 18);
    // The four values add up to 0x103081, so the bytes in order are 0x81, 0x30 and 0x10. Common
    // Base64 puts the high bits first and would give other bytes for the same characters.
    EXPECT_EQ ((std::uint8_t) three[0], (std::uint8_t) (bits & 0xff));
    EXPECT_EQ ((std::uint8_t) three[1], (std::uint8_t) ((bits >> 8) & 0xff));
    EXPECT_EQ ((std::uint8_t) three[2], (std::uint8_t) ((bits >> 16) & 0xff));

    // Sizes 0 to 7 go through each remainder modulo 3, where the last group has 2, 3 or 4
    // characters. 65537 is one more than 16 bits can count plus one, so a 16-bit length would
    // show.
    for (std::size_t size : std::initializer_list<std::size_t> { 0, 1, 2, 3, 4, 5, 6, 7, 63, 64, 65, 1000, 65537 })
    {
        SCOPED_TRACE (size);
        const auto block = randomBlock (size, (unsigned) size);
        const auto ours = quimber::encodeMemoryBlock (block);
        EXPECT_EQ (ours, block.toBase64Encoding());

        juce::MemoryBlock back;
        // The limit is the exact size, so this also checks that a full-sized block is not refused.
        ASSERT_TRUE (decodeMemoryBlock (ours, back, size));
        EXPECT_EQ (back, block);
    }
}

TEST (DecodeMemoryBlockTest, SameBytesAsTheFrameworkDecoder)
{
    // Any text of the right shape, including last characters with bits past the data.
    constexpr char alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    std::mt19937 rng (7);

    for (std::size_t size = 0; size < 40; ++size)
    {
        SCOPED_TRACE (size);
        juce::String text (juce::String ((int) size) + ".");

        // One byte takes 2 characters, or 12 bits, which leaves 4 spare; two bytes take 3
        // characters and leave 2 spare. Random characters can set those bits, and the decoder must
        // drop them as the framework does rather than refuse the text.
        for (std::uint64_t i = 0; i < quimber::base64CharsForBytes (size); ++i)
            text << alphabet[rng() % 64];

        juce::MemoryBlock ours, theirs;
        ASSERT_TRUE (decodeMemoryBlock (text, ours, size));
        ASSERT_TRUE (theirs.fromBase64Encoding (text));
        EXPECT_EQ (ours, theirs);
    }
}

// Into a buffer the caller owns: only text of exactly the buffer's size is taken.
TEST (DecodeMemoryBlockTest, IntoACallersBufferTakesExactlyItsSize)
{
    const auto block = randomBlock (100, 3);
    const auto text = quimber::encodeMemoryBlock (block).toStdString();

    struct Case
    {
        const char* name;
        std::string text;
        std::size_t numBytes;
        bool accepted;
    };

    auto badCharacter = text;
    // 100 bytes give 134 characters after "100.", so this hits index 98 of 138, well away from
    // both ends. The slash belongs to common Base64 but not to this alphabet, which has the dot
    // and the plus.
    badCharacter[text.size() - 40] = '/';
    // Empty text is a valid empty block for decodeMemoryBlock, but here it is refused because the
    // caller asked for 100 bytes.
    const Case cases[] = {
        { "exact size", text, 100, true },
        { "buffer larger than the block", text, 101, false },
        { "buffer smaller than the block", text, 99, false },
        { "character outside the alphabet", badCharacter, 100, false },
        { "characters cut short", text.substr (0, text.size() - 1), 100, false },
        { "empty text", "", 100, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The eight extra bytes are a guard zone: the decoder is told numBytes, so each of them
        // must still be 'x' afterwards, whether the text was accepted or refused.
        std::vector<char> dest (c.numBytes + 8, 'x');
        EXPECT_EQ (decodeMemoryBlockInto (c.text.data(), c.text.size(), dest.data(), c.numBytes), c.accepted);

        // Never a byte past the buffer.
        for (std::size_t i = c.numBytes; i < dest.size(); ++i)
            EXPECT_EQ (dest[i], 'x');

        // The content is compared for accepted text alone; after a refusal the test makes no
        // demand on what the buffer holds.
        if (c.accepted)
        {
            EXPECT_EQ (std::memcmp (dest.data(), block.getData(), 100), 0);
        }
    }
}

TEST (WavShapeTest, ChunksMustLieInsideTheBytes)
{
    const auto wav = quimber::test::makeWav (quimber::test::makeAudio (2, 100, [] (int, int i) { return (float) i / 200.0f; }), 48000.0);
    // A RIFF header, a plain format chunk and a data chunk header take 12 + 24 + 8 = 44 bytes, so
    // a larger file is sure to hold samples before the damage starts.
    ASSERT_GT (wav.getSize(), 44u);
    EXPECT_TRUE (quimber::isWellFormedWav (wav.getData(), wav.getSize()));

    // Works on a copy, so each case starts from the intact file. The chunk length follows the
    // four-byte tag and is little-endian: 0x7ffffff0 is written as f0 ff ff 7f.
    auto withChunkLength = [&wav] (const char* tag, std::uint32_t length)
    {
        juce::MemoryBlock copy (wav);
        auto* bytes = static_cast<unsigned char*> (copy.getData()) + quimber::test::findWavChunk (wav, tag) + 4;

        for (int i = 0; i < 4; ++i)
            bytes[i] = (unsigned char) ((length >> (8 * i)) & 0xff);

        return copy;
    };

    // Lengths this large catch bounds checks done in 32 bits: 0xfffffff0 plus an offset of 20
    // wraps round to 4 and would seem to lie inside the file. 0x7ffffff0 is still positive as a
    // signed int, so a test for negative lengths would not stop it.
    const auto hugeFormat = withChunkLength ("fmt ", 0xfffffff0u);
    const auto hugeData = withChunkLength ("data", 0x7ffffff0u);
    EXPECT_FALSE (quimber::isWellFormedWav (hugeFormat.getData(), hugeFormat.getSize()));
    EXPECT_FALSE (quimber::isWellFormedWav (hugeData.getData(), hugeData.getSize()));
    // The header still claims the full length while the last three bytes are gone.
    EXPECT_FALSE (quimber::isWellFormedWav (wav.getData(), wav.getSize() - 3));
    // One byte short of the 12 that hold the RIFF tag, the size and the WAVE tag.
    EXPECT_FALSE (quimber::isWellFormedWav (wav.getData(), 11));

    // A chunk the framework would allocate for from its header alone ("smpl"), appended.
    juce::MemoryBlock withSampler (wav);
    // The length reads as 0x7fffffff, but four bytes follow it.
    const unsigned char smpl[] = { 's', 'm', 'p', 'l', 0xff, 0xff, 0xff, 0x7f, 0, 0, 0, 0 };
    withSampler.append (smpl, sizeof (smpl));
    EXPECT_FALSE (quimber::isWellFormedWav (withSampler.getData(), withSampler.getSize()));

    // Frames wider than the framework's reader can take in one go, and sample sizes above
    // 64 bits: the reader would loop forever or divide by the stored rate.
    for (const auto& [offset, value, accepted] : { std::tuple<std::size_t, std::uint16_t, bool> { 2, 4000, false },
                                                   { 2, 9, false },
                                                   { 2, 0, false },
                                                   { 2, 8, true },
                                                   { 14, 65, false },
                                                   { 14, 0, false },
                                                   { 14, 64, true } })
    {
        SCOPED_TRACE (std::to_string (offset) + ": " + std::to_string (value));
        // Offsets count from the start of the format chunk's content, where WAV keeps the channel
        // count at 2 and the bits per sample at 14. The accepted rows, 8 channels and 64 bits, are
        // the upper edges; 9, 65 and 0 fall outside.
        const auto changed = quimber::test::withWavFormatField (wav, offset, value);
        EXPECT_EQ (quimber::isWellFormedWav (changed.getData(), changed.getSize()), accepted);
    }

    juce::MemoryBlock notRiff (wav);
    notRiff[0] = 'X';
    EXPECT_FALSE (quimber::isWellFormedWav (notRiff.getData(), notRiff.getSize()));
}
} // namespace
