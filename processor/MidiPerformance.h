#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace quimber
{
struct Arrangement;

// Silent stand-in for the MIDI performance engine: the interface the processor calls, no sound yet.
class MidiPerformance
{
public:
    struct Asset
    {
        juce::AudioBuffer<float> buffer;
        double sampleRate = 44100.0;
        std::shared_ptr<const Arrangement> arrangement;
        std::vector<int> padEvents;
        std::vector<juce::AudioBuffer<float>> eventAudio;
        std::shared_ptr<const Asset> source;
    };

    struct AssetSet
    {
        std::array<std::shared_ptr<const Asset>, 5> assets;
        std::array<std::vector<int>, 4> groups;
        uint32_t seed = 1;

        void rebuildSliceGroups (const std::set<int64_t>& selectedIds);
    };

    MidiPerformance();
    ~MidiPerformance();

    // Control block shared with the editor.
    std::atomic<int> performanceBase { 60 };
    std::atomic<int> performanceChannel { 0 };
    std::atomic<int> performancePage { 0 };
    std::atomic<bool> sliceGate { false };
    std::atomic<bool> stopRequested { false };
    std::atomic<int> lastNote { -1 };
    std::atomic<int> lastChannel { 0 };
    std::atomic<int> lastVelocity { 0 };
    std::atomic<int> statusCode { 0 };
    std::atomic<int> activeVoices { 0 };
    std::atomic<int64_t> noteOnCount { 0 };
    std::atomic<double> position { -1.0 };
    bool triggeredThisBlock = false;

    // Device rate and the gain ramp of floor(rate x 0.005) samples; the gain jumps to its target.
    void prepare (double deviceRate);

    void process (juce::AudioBuffer<float>& out, const juce::MidiBuffer& midi, bool active, float gain);
    void install (const AssetSet& set);
    void resetVoices();
    void freeReturnedSets();

    int getTailRemaining() const noexcept { return 0; }

    static std::shared_ptr<const Asset> buildAsset (const juce::MemoryBlock& wav,
                                                    std::shared_ptr<const Arrangement> arrangement,
                                                    double deviceRate);
    static std::shared_ptr<const Asset> prepareAsset (std::shared_ptr<const Asset> asset, double rate);

private:
    double deviceRate = 44100.0;
};
} // namespace quimber
