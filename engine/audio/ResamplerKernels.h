#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The windowed-sinc kernel table of resampleBuffer and the inner products that apply it.
// Every kernel gives bit-identical samples: tap k is summed into lane k % 8 in increasing k, the
// lanes are combined as ((l0 + l4) + (l1 + l5)) + ((l2 + l6) + (l3 + l7)), and inside the input the
// taps that pad the last group of eight add 0 x 0. The vector kernels only do the same arithmetic
// several lanes or outputs at a time, so a conversion is the same on every build and processor.
namespace quimber::resampler
{
constexpr int phaseCount = 1024;
constexpr int laneCount = 8;

struct KernelTable
{
    // Builds the table for a ratio (source rate / target rate); false when memory runs out (the
    // table is then empty). Nothing is done when the table already holds that ratio.
    bool build (double ratio);

    double ratio = 0.0;
    int halfWidth = 0;
    int taps = 0;
    int stride = 0; // floats per row: taps rounded up to a whole number of lanes, the rest 0

    // phaseCount + 1 rows, the first on a cache-line boundary; null before a successful build.
    const float* rows() const noexcept { return storage.empty() ? nullptr : storage.data() + offset; }

private:
    std::vector<float> storage;
    size_t offset = 0;
};

int halfWidthFor (double ratio);

enum class Kernel
{
    portable,
    sse2,
    avx
};

bool isAvailable (Kernel kernel) noexcept;
Kernel widestKernel() noexcept;

// Output samples [begin, end) of every channel (two at a time; they share the read positions).
void convertRange (Kernel kernel, const float* const* inputs, int64_t inLength, float* const* outputs, int channels,
                   int64_t begin, int64_t end, double ratio, const KernelTable& table) noexcept;
} // namespace quimber::resampler
