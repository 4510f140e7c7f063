#include <gtest/gtest.h>

#include "engine/analysis/AnalysisWindow.h"

#include <cmath>

namespace
{
// sin^2 (pi i / (n - 1)) equals the Hann value 0.5 - 0.5 cos (2 pi i / (n - 1)); computed this other
// way in double and normalised to sum to n, it is accurate far below half a float step.
std::vector<double> referenceWindow (int n)
{
    std::vector<double> w ((size_t) n);
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double s = std::sin (3.141592653589793 * (double) i / (double) (n - 1));
        w[(size_t) i] = s * s;
        sum += w[(size_t) i];
    }
    for (auto& v : w)
        v *= (double) n / sum;
    return w;
}
} // namespace

TEST (AnalysisWindow, EveryValueIsTheReferenceRoundedOnceToFloat)
{
    for (int n : { 1024, 511, 3 })
    {
        const auto table = quimber::normalisedHannWindow (n);
        const auto reference = referenceWindow (n);
        ASSERT_EQ (table.size(), (size_t) n);
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double r = reference[(size_t) i];
            // Half a float step at r, with a margin for the reference's own double rounding.
            const double halfStep = 0.5 * (double) (std::nextafter ((float) r, 2.0f * (float) r + 1.0f) - (float) r);
            // At the ends both are zero but for double rounding (cos (2 pi) is not exactly 1).
            EXPECT_LE (std::abs ((double) table[(size_t) i] - r), halfStep * (1.0 + 1e-6) + 1e-20) << "size " << n << ", value " << i;
            sum += table[(size_t) i];
        }
        EXPECT_NEAR (sum, (double) n, 1e-4 * n) << n;
        EXPECT_EQ (table[0], 0.0f);
    }
}
