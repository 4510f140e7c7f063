/*
 * Builds the window table in two passes, because the scale factor needs the finished sum.
 */
#include "engine/analysis/AnalysisWindow.h"

#include <cmath>

namespace quimber
{
std::vector<float> normalisedHannWindow (int size)
{
    if (size < 2)
        return std::vector<float> ((size_t) std::max (0, size), 1.0f);

    constexpr double pi = 3.141592653589793;
    std::vector<double> w ((size_t) size);
    double sum = 0.0;
    for (int i = 0; i < size; ++i)
    {
        w[(size_t) i] = 0.5 - 0.5 * std::cos ((double) (2 * i) * pi / (double) (size - 1));
        sum += w[(size_t) i];
    }

    // For size 5 the raw values 0, 0.5, 1, 0.5, 0 sum to 2, so the factor is 2.5.
    const double factor = (double) size / sum;
    std::vector<float> table ((size_t) size);
    for (int i = 0; i < size; ++i)
        table[(size_t) i] = (float) (w[(size_t) i] * factor);
    return table;
}
} // namespace quimber
