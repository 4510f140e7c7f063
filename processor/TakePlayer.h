#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>

// One playable loop at the device rate, handed to a TakePlayer from outside the audio thread.
struct PlayerBuffer
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 44100.0;
    double bpm = 120.0;
    bool keepPosition = false; // on adoption carry the position over and crossfade from the old loop
};

std::unique_ptr<PlayerBuffer> makePlayerBuffer();

// Loops one rendered take (or an audition range) on the audio thread, free-running while PLAY is on
// or locked to the host's musical position. New loops arrive through a lock-free hand-over.
class TakePlayer
{
public:
    TakePlayer();
    ~TakePlayer();

    std::atomic<bool> hostSync { true };
    std::atomic<bool> midiEnabled { false };
    std::atomic<bool> previewPlaying { false };
    std::atomic<bool> dawMode { false };
    std::atomic<bool> silenced { false };
    std::atomic<double> playheadPosition { -1.0 };
    std::atomic<bool> hasBuffer { false };
    std::atomic<double> preparedRate { 44100.0 };

    void prepare (double rate);

    // What one audio block tells the player: the host's transport, as far as the host reports it,
    // and the output gain. The defaults are a block without a host transport, at unity gain.
    struct Block
    {
        bool hostPlaying = false;
        double ppq = 0.0;
        bool ppqValid = false;
        int64_t timeInSamples = 0;
        bool timeValid = false;
        double hostBpm = 0.0; // 0 when the host gives no usable tempo
        float gain = 1.0f;
    };

    // Audio thread: adopts a pending loop and renders one block of it (or silence) into out.
    void process (juce::AudioBuffer<float>& out, const Block& block);

    // Outside the audio thread; installs into one player never overlap.
    void install (std::unique_ptr<PlayerBuffer> buffer);

    bool loadAudio (const juce::AudioBuffer<float>& source, double sourceRate, double bpm);

    // Forgets the host's timeline and hides the playhead (transport stopped, bypass, resources released).
    void resetTransport() noexcept;

    static double wrapPosition (double position, double length);
    static double beatsPerLoop (int lengthSamples, double rate, double bpm);

    // Playback state for tests and the editor's display; audio-thread owned, read only when it is idle.
    double getReadPosition() const noexcept { return readPosition; }
    bool isCrossfading() const noexcept { return fadingBuffer != nullptr; }

private:
    static constexpr int retiredSlots = 32;

    bool retire (PlayerBuffer* buffer) noexcept;
    int retiredFreeSlots() const noexcept { return retiredFifo.getFreeSpace(); }
    void freeRetired();
    void adoptPending() noexcept;
    void dropFade() noexcept;

    std::atomic<PlayerBuffer*> pendingBuffer { nullptr };
    juce::AbstractFifo retiredFifo { retiredSlots };
    std::array<PlayerBuffer*, retiredSlots> retiredBuffers {};

    PlayerBuffer* currentBuffer = nullptr;
    PlayerBuffer* fadingBuffer = nullptr;
    int fadeCounter = 0;
    int fadeLength = 1;

    double deviceRate = 44100.0;
    double readPosition = 0.0;

    std::atomic<bool> timeContinuity { false };
    int64_t lastHostTime = 0;
    int lastBlockLength = 0;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gain { 1.0f };

    JUCE_DECLARE_NON_COPYABLE (TakePlayer)
};
