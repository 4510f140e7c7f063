#pragma once

#include <vector>

namespace quimber
{
// The symmetric Hann window 0.5 - 0.5 cos (2 pi i / (size - 1)), scaled so that its values sum to
// size, computed in double and rounded once to float. The framework's float window goes through
// the C library's float cos, which differs between C libraries in the last place; this table is the
// same on every platform, and so are the onset function and the slice features built on it.
std::vector<float> normalisedHannWindow (int size);
} // namespace quimber
