/*
 * Checks that allFinite accepts buffers of 0 to 13 finite samples and rejects them once an
 * infinity or NaN of either sign stands at any single position.
 */
#include <gtest/gtest.h>

#include "engine/audio/FiniteSamples.h"

#include <limits>
#include <vector>

TEST (FiniteSamples, ANonFiniteSampleAnywhereIsFound)
{
    using limits = std::numeric_limits<float>;
    for (int count = 0; count <= 13; ++count)
    {
        // The largest and smallest finite values are finite, whatever their exponent bits look like.
        std::vector<float> samples ((size_t) count);
        for (int i = 0; i < count; ++i)
            samples[(size_t) i] = i % 3 == 0 ? limits::max() : i % 3 == 1 ? -limits::denorm_min() : -0.0f;
        EXPECT_TRUE (quimber::allFinite (samples.data(), count)) << count;

        for (int at = 0; at < count; ++at)
            for (float bad : { limits::infinity(), -limits::infinity(), limits::quiet_NaN(), -limits::quiet_NaN() })
            {
                // Starts from a fresh copy so that one bad sample is present at a time, which ties
                // a failure to its position.
                auto damaged = samples;
                damaged[(size_t) at] = bad;
                EXPECT_FALSE (quimber::allFinite (damaged.data(), count)) << count << " " << at << " " << bad;
            }
    }
}
