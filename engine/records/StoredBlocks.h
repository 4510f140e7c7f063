#pragma once

#include <juce_core/juce_core.h>

#include "engine/audio/AudioLimits.h"

#include <cstddef>
#include <cstdint>

// Parses the framework's base-64 block text ("<count>.<characters>") into dest, refusing
// anything whose shape is wrong or whose declared count exceeds maxBytes before any
// memory is taken for it. On false dest is empty. An empty text is an empty block.
// Accepted text decodes to the same bytes as juce::MemoryBlock::fromBase64Encoding.
bool decodeMemoryBlock (const juce::String& text, juce::MemoryBlock& dest, std::size_t maxBytes);
// The same over length bytes of text that need not end with a zero (a value inside a larger text).
bool decodeMemoryBlock (const char* text, std::size_t length, juce::MemoryBlock& dest, std::size_t maxBytes);
// The same into numBytes at dest that the caller owns: true only for well-formed text of exactly
// numBytes. On false dest holds part of the block and must be thrown away.
bool decodeMemoryBlockInto (const char* text, std::size_t length, void* dest, std::size_t numBytes);

namespace quimber
{
// The largest count decodeMemoryBlock ever accepts, whatever the caller's limit: beyond it
// the framework's own decoder (which reads the count as a 32-bit int and counts bits in
// an int) could not read the text back either.
constexpr std::size_t largestDecodableBlock = 268435455;

// The number of characters after the '.' for a block of numBytes: (8n + 5) / 6, in 64 bits.
constexpr std::uint64_t base64CharsForBytes (std::uint64_t numBytes) noexcept
{
    return (numBytes * 8 + 5) / 6;
}

// The same text as juce::MemoryBlock::toBase64Encoding, without its per-bit loop.
juce::String encodeMemoryBlock (const void* data, std::size_t numBytes);
juce::String encodeMemoryBlock (const juce::MemoryBlock& block);

// The ways the block text is read and written; each gives the same text and bytes. The widest
// one the processor has is used unless a test pins another.
enum class BlockCodec
{
    portable,
    sse2,
    avx2
};

bool isBlockCodecAvailable (BlockCodec codec) noexcept;

// Pins an available codec for this process until destroyed (for tests comparing the ways).
class ScopedBlockCodec
{
public:
    explicit ScopedBlockCodec (BlockCodec codec) noexcept;
    ~ScopedBlockCodec();
    ScopedBlockCodec (const ScopedBlockCodec&) = delete;
    ScopedBlockCodec& operator= (const ScopedBlockCodec&) = delete;

private:
    int previous;
};

// The most channels a stored WAV may have (sources have at most 8; takes have 2).
constexpr int maxWavChannels = maxSourceChannels;

// True when the bytes are a RIFF/WAVE file whose every chunk lies inside the bytes, with
// one "fmt " chunk of 1 to maxWavChannels channels and 1 to 64 bits per sample, and a
// "data" chunk. The framework's reader takes memory from chunk headers without checking
// them against the file and hangs on very wide frames, so damaged stored WAVs must not
// reach it.
bool isWellFormedWav (const void* data, std::size_t numBytes) noexcept;
} // namespace quimber
