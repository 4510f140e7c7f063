#pragma once

#include <cstddef>

// The block text codec's 256-bit paths on x86-64. Call only when quimber::cpu::hasAvx2().
#if defined(__x86_64__) || defined(_M_X64)
 #define OSTREL_BLOCKS_AVX2 1

namespace quimber
{
// Groups of four characters into three bytes, eight groups at a time; returns the groups done
// (a multiple of eight, at most groups), or groups + 1 when a character is outside the alphabet.
std::size_t decodeBlockGroupsAvx2 (const unsigned char* in, unsigned char* out, std::size_t groups) noexcept;

// Bytes into characters, 24 at a time while 28 bytes are readable; returns the bytes done.
std::size_t encodeBlockBytesAvx2 (const unsigned char* bytes, std::size_t numBytes, char* out) noexcept;
} // namespace quimber
#endif
