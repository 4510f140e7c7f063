/*
 * Mixes the events into a silent stereo buffer as long as the take, adding where they overlap, and
 * checks the largest difference once. The take needs two channels, and each event must lie within
 * its length.
 */
#include "tests/unit/common/TakeChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace quimber::test
{
void expectTakeIsSumOfEvents (const juce::AudioBuffer<float>& take, const quimber::Arrangement& arrangement, float tolerance)
{
    juce::AudioBuffer<float> sum (2, take.getNumSamples());
    sum.clear();
    for (const auto& e : arrangement.events)
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < e.length; ++i)
                sum.getWritePointer (c)[e.start + i] += e.audio[(size_t) (c * e.length + i)];

    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < take.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (take.getSample (c, i) - sum.getSample (c, i)));
    // The comparison is strict, so a tolerance of zero fails even for identical audio.
    EXPECT_LT (worst, tolerance);
}
} // namespace quimber::test
