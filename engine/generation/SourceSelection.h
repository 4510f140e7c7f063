#pragma once

// A source's selected range and level, kept by the main window and handed to the engine for
// every generation (index 0 = Source A, 1 = Source B).
struct SourceSelection
{
    static constexpr float maxGain = 20.0f;

    double rangeStart = 0.0; // fraction 0..1 of the source
    double rangeEnd = 1.0;   // fraction 0..1 of the source
    float gain = 1.0f;       // linear level when the source is rendered, at most maxGain

    // The whole source at unity gain.
    bool isWholeSource() const noexcept { return rangeStart == 0.0 && rangeEnd == 1.0; }
};
