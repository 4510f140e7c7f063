#pragma once

#include <array>

// The remix engine's generation controls. These are the engine's own defaults; the main
// window pushes its control values before every generation.
struct RemixSettings
{
    std::array<float, 2> sensitivity { 0.5f, 0.5f }; // detection sensitivity of Source A and B, 0..1
    float silenceProbability = 0.05f;                 // 0..1
    float shape = 50.0f;                              // Slice Shape, percent 0..100
    float spread = 20.0f;                             // milliseconds 0..100
    float timingMinMs = -0.8f;                        // -20..0
    float timingMaxMs = 0.8f;                         // 0..20
    float fills = 0.4f;                               // 0..1
    int varietyA = 4;                                 // 1..10
    int varietyB = 4;                                 // 1..10
};
