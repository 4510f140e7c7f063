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

// One pad press or release from the MIDI map.
struct PadEvent
{
    int note = 0;
    int velocity = 127;
    bool noteOn = true;
};

// Outcome of the last note-on, published in statusCode.
enum class PerformanceStatus : int
{
    none = 0,
    triggered = 1,    // a voice started, or the stop note
    notMapped = 2,    // the note is not mapped
    noAsset = 3,      // no asset in the addressed slot (or no asset set)
    noSlice = 4,      // no slice for that pad or group (or no asset set)
    inactive = 5,     // MIDI Trigger off or DAW Mode on
    otherChannel = 6  // the note came on another channel than performanceChannel
};

// The control block the window and its MIDI map share with the audio thread: the settings they
// write, what the engine reports back after each block, and the producer side of the pad queue.
// Every field is an atomic; nothing here locks or allocates.
class PerformanceControls
{
public:
    static constexpr int padQueueSlots = 64;

    // Written by the window, read by the audio thread.
    std::atomic<int> performanceBase { 60 };
    std::atomic<int> performanceChannel { 0 };
    std::atomic<int> performancePage { 0 };
    std::atomic<bool> sliceGate { false };
    std::atomic<bool> stopRequested { false };
    std::atomic<bool> flushPadQueue { false };

    // Written by the audio thread, read by the window.
    std::atomic<int> lastNote { -1 };
    std::atomic<int> lastChannel { 0 };
    std::atomic<int> lastVelocity { 0 };
    std::atomic<int> statusCode { 0 };
    std::atomic<int> activeVoices { 0 };
    std::atomic<int64_t> noteOnCount { 0 };
    std::atomic<double> position { -1.0 };

    // Producer side of the pad queue (one producer: the MIDI map): writes the event when there is
    // room; when the queue is full it asks the audio thread to drop the queue and stop every voice
    // instead, and returns false.
    bool pushPadEvent (const PadEvent& event) noexcept;

    // Pad events written and not yet consumed by the audio thread.
    int getQueuedPadEvents() const noexcept { return padQueue.getNumReady(); }

protected:
    PerformanceControls() = default;
    ~PerformanceControls() = default;

    juce::AbstractFifo padQueue { padQueueSlots };
    std::array<PadEvent, padQueueSlots> padQueueEvents {};

private:
    JUCE_DECLARE_NON_COPYABLE (PerformanceControls)
};

// Plays takes, variations and single slices from incoming MIDI notes (and the pad queue of its
// control block) on the audio thread.
// Voice 0 plays loops, voices 1..8 play slices. Asset sets arrive by atomic exchange and go back
// through a lock-free queue; the audio thread never locks, allocates or frees.
class MidiPerformance : public PerformanceControls
{
public:
    // One playable take at one rate; never changed once built (see PerformanceAssets.cpp).
    struct Asset
    {
        juce::AudioBuffer<float> buffer;
        double sampleRate = 44100.0;
        std::shared_ptr<const Arrangement> arrangement;
        std::vector<int> padEvents;                     // audible events, by (start, id)
        std::vector<juce::AudioBuffer<float>> eventAudio; // empty, or one entry per event (pads filled)
        std::shared_ptr<const Asset> source;            // unconverted asset this one came from
    };

    // The five playable takes (current take, V1..V4), the four random slice groups and the picker's seed.
    struct AssetSet
    {
        std::array<std::shared_ptr<const Asset>, 5> assets;
        std::array<std::vector<int>, 4> groups; // all pads, Source A, Source B, selected events
        uint32_t seed = 1;

        void rebuildSliceGroups (const std::set<int64_t>& selectedIds);
    };

    static constexpr int voiceCount = 9;
    static constexpr int returnedSlots = 32;

    MidiPerformance();
    ~MidiPerformance();

    bool triggeredThisBlock = false; // audio thread only

    // Called while the audio thread is stopped (prepareToPlay): device rate, 2 ms fades, a gain ramp of
    // floor(rate x 0.005) samples with the gain at its target, and every voice cleared.
    void prepare (double deviceRate);

    // Audio thread, once per block. Clears out and stays silent while not active.
    void process (juce::AudioBuffer<float>& out, const juce::MidiBuffer& midi, bool active, float gain);

    // Installer side of the asset-set hand-over. The returned-set queue has a single consumer: call
    // install and freeReturnedSets only under the processor's stateLock, never from two threads at once.
    // install frees what the audio thread returned, then exchanges a heap copy of the set into the
    // pending slot (a set still pending is freed). False when the copy cannot be made.
    bool install (const AssetSet& set);
    void freeReturnedSets();

    // Clears all voices, the sustain flags and the declick tail at once (no fade).
    void resetVoices() noexcept;

    // Remaining samples of the declick tail (audio thread).
    int getTailRemaining() const noexcept { return tailRemaining; }

    // Builds an asset from WAV bytes and an optional arrangement, converted to deviceRate when usable.
    static std::shared_ptr<const Asset> buildAsset (const juce::MemoryBlock& wav,
                                                    std::shared_ptr<const Arrangement> arrangement,
                                                    double deviceRate);

    // The asset at another rate, always converted from its unconverted source; null on failure.
    static std::shared_ptr<const Asset> prepareAsset (std::shared_ptr<const Asset> asset, double rate);

    // What one voice is doing; for tests and displays, read only while the audio thread is idle.
    struct VoiceView
    {
        bool sounding = false;
        int slot = 0;
        int eventIndex = -1;
        int note = -1;
        int channel = 0;
        int64_t eventId = 0;
        double position = 0.0;
        bool releasing = false;
        bool sustained = false;
        bool crossfading = false;
    };
    VoiceView getVoice (int index) const noexcept;
    int getFadeLength() const noexcept { return fadeLength; }

private:
    struct Voice
    {
        const Asset* asset = nullptr; // null = idle
        int slot = 0;
        int eventIndex = -1;          // -1 for a loop
        int note = -1;
        int channel = 0;
        int64_t eventId = 0;
        uint64_t startOrder = 0;
        double position = 0.0;
        float velocityGain = 0.0f;
        int releaseRemaining = -1;    // -1 = not releasing
        int attackCount = 0;
        float crossfadeL = 0.0f, crossfadeR = 0.0f;
        int crossfadeRemaining = 0;
        bool sustained = false;
    };

    // Where a voice reads: two channel pointers, length, rate and whether it loops.
    struct Source
    {
        const float* left = nullptr;
        const float* right = nullptr;
        int length = 0;
        double rate = 0.0;
        bool loop = false;
    };

    Source sourceFor (const Asset* asset, int eventIndex) const noexcept;
    Source sourceFor (const Voice& v) const noexcept { return sourceFor (v.asset, v.eventIndex); }
    static void readAt (const Source& s, double pos, float& l, float& r) noexcept;
    bool preEnvelopeOutput (const Voice& v, const Source& s, float& l, float& r) const noexcept;
    float envelopeOf (const Voice& v) const noexcept;

    void stopWithDeclick (Voice& v) noexcept;
    void startRelease (Voice& v) noexcept;
    void adopt (AssetSet* incoming) noexcept;
    bool returnSet (AssetSet* set) noexcept;

    void handleMessage (int status, int d1, int d2, bool active) noexcept;
    void handleNoteOn (int note, int channel, int velocity) noexcept;
    void startVoice (int slot, int eventIndex, int note, int channel, int velocity) noexcept;
    void render (juce::AudioBuffer<float>& out, int start, int end) noexcept;
    void publish() noexcept;
    void setStatus (PerformanceStatus s) noexcept { statusCode.store ((int) s); }

    std::array<Voice, voiceCount> voices {};
    std::array<bool, 16> sustainHeld {};
    std::array<int64_t, 4> lastPickedEventId {};
    float tailL = 0.0f, tailR = 0.0f;
    int tailRemaining = 0;

    std::atomic<AssetSet*> pendingSet { nullptr };
    AssetSet* currentSet = nullptr;
    juce::AbstractFifo returnedFifo { returnedSlots };
    std::array<AssetSet*, returnedSlots> returnedSets {};
    std::atomic<bool> consumerBusy { false }; // catches a second consumer in debug builds

    double deviceRate = 44100.0;
    int fadeLength = 88;
    uint32_t randomState = 1;
    uint64_t startCounter = 0;
    int previousChannel = 0;
    int previousBase = 60;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gain { 1.0f };

    JUCE_DECLARE_NON_COPYABLE (MidiPerformance)
};
} // namespace quimber
