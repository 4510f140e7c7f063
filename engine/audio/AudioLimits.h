#pragma once

#include <cmath>
#include <cstdint>

// Limits checked by more than one part of the program; each is defined here and nowhere else.
namespace quimber
{
// Sample rates accepted anywhere: sources, takes, conversion and the device.
constexpr double minSampleRate = 8000.0;
constexpr double maxSampleRate = 384000.0;

inline bool isUsableSampleRate (double rate) noexcept
{
    return std::isfinite (rate) && rate >= minSampleRate && rate <= maxSampleRate;
}

// The device rate players and the performance engine run at: the host's when usable, else 44.1 kHz.
inline double usableDeviceRate (double rate) noexcept
{
    return isUsableSampleRate (rate) ? rate : 44100.0;
}

// The longest take, render or stored take WAV, in frames (one minute at the highest rate).
constexpr int maxTakeFrames = 23040000;

// Sources: at most 8 channels and 20 minutes; a stored WAV has no more channels than a source.
constexpr int maxSourceChannels = 8;
constexpr int maxSourceSeconds = 1200;

// Largest buffer one decode, conversion or install may allocate for one result, in bytes
// (channels x frames x 4). Above it the operation refuses instead of risking an allocation failure.
constexpr std::int64_t maxAudioBufferBytes = std::int64_t (1) << 31;
} // namespace quimber
