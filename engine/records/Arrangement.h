#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "engine/audio/AudioLimits.h"

#include <cstdint>
#include <vector>

namespace quimber
{
// One slice placement of a take; copied by value.
struct Event
{
    std::int64_t id = 0;          // never 0, unique within the arrangement
    std::int32_t revision = 0;    // how often the event got a new slice since generation
    std::int32_t start = 0;       // first frame in the take
    std::int32_t length = 0;      // frames covered in the take
    std::int32_t source = 0;      // 0 = Source A, 1 = Source B
    std::int32_t in = 0;          // first source sample played
    std::int32_t out = 0;         // end (exclusive) of the readable source region
    std::int32_t fade = 0;        // fade length in frames, 0..length
    float velocity = 0.0f;        // 0..1
    float gain = 0.0f;            // > 0
    float fadeAmount = 0.0f;      // 0..1
    std::int32_t fadeMode = 0;    // 0..3
    std::int32_t gridStep = -1;   // 0..63 or -1
    std::int32_t baseStart = -1;  // planned position before the timing curve, or -1
    std::int32_t baseLength = 0;
    std::int32_t editStart = -1;  // window inside which live timing may move the event, or -1
    std::int32_t editLength = 0;
    float baseVelocity = -1.0f;   // velocity before the accent curve, or -1
    bool ghost = false;           // sits on a rest step (a fill)
    std::vector<float> audio;     // length samples left, then length samples right
};

// The plan of one take. Shared as std::shared_ptr<const Arrangement> once complete.
struct Arrangement
{
    std::int32_t version = 1;
    std::int32_t frames = 0;
    double rate = 44100.0;
    double bpm = 120.0;
    std::uint32_t seed = 0;
    juce::String profileId;
    std::vector<Event> events;

    static constexpr int maxEvents = 4096;
    static constexpr int maxFrames = maxTakeFrames;
    static constexpr std::int64_t maxTotalAudioBytes = 134217728;

    juce::ValueTree toValueTree() const;

    // The arrangement in the tree, or the default arrangement (which is not valid)
    // when the tree is not acceptable.
    static Arrangement fromValueTree (const juce::ValueTree& tree);

    bool isValid() const;
};
} // namespace quimber
