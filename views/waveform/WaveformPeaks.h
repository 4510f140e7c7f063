#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

// The peak cache of a waveform view and the spans of it (or of the full buffer) that one pixel
// column covers. All counts are 64-bit: a take can be 23,040,000 frames and a view any width.
namespace waveform
{
constexpr std::int64_t maxPeakCount = 131072;

// A half-open span [first, end) of peaks or samples.
struct Span
{
    std::int64_t first = 0;
    std::int64_t end = 0;

    bool operator== (const Span& other) const noexcept { return first == other.first && end == other.end; }
};

// Block length that keeps the cache at most maxPeakCount values long: max (1, ceil (N / 131072)).
int samplesPerPeakFor (std::int64_t sourceSamples) noexcept;

// Number of blocks of samplesPerPeak samples that cover sourceSamples.
std::int64_t peakCountFor (std::int64_t sourceSamples, int samplesPerPeak) noexcept;

// The largest absolute sample over all channels of each block; a cleared buffer gives zeros.
std::vector<float> buildPeakCache (const juce::AudioBuffer<float>& buffer, int samplesPerPeak);

// Peaks that overview column i of n covers: [floor (iP/n), max (floor (iP/n) + 1, floor ((i+1)P/n))).
Span overviewColumnSpan (std::int64_t column, std::int64_t columns, std::int64_t peakCount) noexcept;

// One value per overview column: the largest peak of its span. Empty when columns < 1 or no peaks.
std::vector<float> buildOverviewColumns (const std::vector<float>& peaks, int columns);

// Peaks under pixel column m, with g peaks per pixel and e the first visible peak:
// [c, clamp (ceil ((m+1) g + e), c + 1, P)) where c = clamp (int (m g + e), 0, P - 1).
Span peakSpanForColumn (int column, double peaksPerPixel, double firstPeak, std::int64_t peakCount) noexcept;

// Samples under pixel column m, with q samples per pixel and f the first visible sample:
// [k, clamp (ceil ((m+1) q + f), k + 1, N)) where k = clamp (floor (q m + f), 0, N - 1).
Span sampleSpanForColumn (int column, double samplesPerPixel, double firstSample, std::int64_t sampleCount) noexcept;

// Largest value of peaks within the span (0 for an empty span).
float largestPeak (const std::vector<float>& peaks, Span span) noexcept;

// Largest absolute sample over all channels within the span.
float largestMagnitude (const juce::AudioBuffer<float>& buffer, Span span) noexcept;
} // namespace waveform
