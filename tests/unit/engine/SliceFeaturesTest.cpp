#include <gtest/gtest.h>

#include "engine/analysis/TransientDetector.h"

#include <cmath>

// The level features of a slice against a plain transcription of their definitions, for every
// length around the scan's groups of eight and every offset into the buffer: sign changes per
// second, the RMS over the requested length and the crest.
TEST (SliceFeatures, LevelFeaturesFollowTheirDefinitionsAtEveryLengthAndOffset)
{
    constexpr double rate = 48000.0;
    for (int channels : { 1, 2, 3 })
    {
        juce::AudioBuffer<float> audio (channels, 200);
        uint32_t state = 41u + (uint32_t) channels;
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
            {
                state = state * 1664525u + 1013904223u;
                const float x = (float) (int32_t) state / 2147483648.0f;
                // Zeros of both signs and runs of one sign among the noise.
                audio.setSample (c, i, i % 7 == 3 ? 0.0f : i % 11 == 5 ? -0.0f : i % 13 < 4 ? std::abs (x) : x);
            }

        TransientDetector detector;
        for (int start = 0; start < 10; ++start)
            for (int length = 1; length <= 60; ++length)
            {
                const int end = start + length;
                const auto slice = detector.analyseSlice (audio, start, end, rate);

                int64_t crossings = 0;
                double squares = 0.0;
                float peak = 0.0f;
                for (int c = 0; c < channels; ++c)
                {
                    float previous = 0.0f;
                    for (int i = start; i < end; ++i)
                    {
                        const float x = audio.getSample (c, i);
                        crossings += (previous >= 0.0f) != (x >= 0.0f) ? 1 : 0;
                        previous = x;
                        squares += (double) x * x;
                        peak = std::max (peak, std::abs (x));
                    }
                }
                const double energy = std::sqrt (squares / (channels * (double) length));
                const double crest = energy > 0.0 ? peak / energy : 0.0;

                EXPECT_EQ (slice.density, (float) ((double) crossings / (length / rate))) << channels << " " << start << " " << length;
                EXPECT_NEAR (slice.energy, energy, energy * 1e-6) << channels << " " << start << " " << length;
                EXPECT_NEAR (slice.crest, crest, crest * 1e-6) << channels << " " << start << " " << length;
            }
    }
}
