#pragma once

#include "engine/audio/RegularFileInput.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace quimber
{
// A source file's identity by content, so that a copy, a checkout or a sync (which give files new
// times) can be told from a file whose bytes changed.

// XXH64 of size bytes: the published 64-bit algorithm, words read little-endian on every platform.
std::uint64_t hash64 (const void* data, std::size_t size, std::uint64_t seed = 0) noexcept;

// The hash of a file's whole content: every block of blockBytes hashed on its own (hash64, seed 0;
// the blocks are shared out among worker threads, so a long file takes a fraction of its read
// time), then the blocks' hashes, in order and little-endian, hashed with the length as seed.
// None when the file cannot be read to its end or cancel (when given) becomes true.
constexpr std::size_t fingerprintBlockBytes = std::size_t (1) << 20;
std::optional<std::uint64_t> fingerprintContent (const RegularFileInput& file, const std::atomic<bool>* cancel = nullptr);

// What was hashed: the file's size and modification time when it was read, so that a holder can
// tell whether the hash still describes the file as it is now.
struct ContentFingerprint
{
    std::uint64_t hash = 0;
    juce::int64 size = 0;
    juce::int64 modifiedMs = 0;

    bool describes (const juce::File& file) const;
};
} // namespace quimber
