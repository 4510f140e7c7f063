#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/MidiPerformance.h"
#include "processor/TakePlayer.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class QuimberAudioProcessor : public juce::AudioProcessor
{
public:
    QuimberAudioProcessor();
    ~QuimberAudioProcessor() override;

    const juce::String getName() const override { return "Ostrel"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Decodes a rendered WAV, converts it to the device rate and installs it into the main player.
    // Any thread but the audio thread. False, with nothing changed, when the WAV or tempo is refused.
    bool installRenderedWav (const juce::MemoryBlock& wav, double bpm);

    TakePlayer mainPlayer;
    TakePlayer auditionPlayer;
    quimber::MidiPerformance performance;

    std::atomic<int> auditionSource { -1 };
    std::atomic<bool> autoDawHandoff { true };

    juce::AudioParameterFloat* bpmParameter = nullptr;
    juce::AudioParameterFloat* gainParameter = nullptr;
    juce::AudioParameterInt* patternParameter = nullptr;
    juce::AudioParameterBool* remixTriggerParameter = nullptr;

    std::atomic<double> hostBpm { 120.0 };
    std::atomic<bool> hostIsPlaying { false };
    std::atomic<bool> hostBpmValid { false };
    std::atomic<bool> regenerateRequested { false };
    std::atomic<bool> editorAttached { false };
    std::atomic<bool> sampleFilesPresent { false };
    std::atomic<bool> autoRegenerateOnChange { false };
    std::atomic<bool> stateDirty { false };
    std::atomic<bool> resetChangeBaseline { true };
    std::atomic<uint64_t> stateGeneration { 0 };

    juce::CriticalSection stateLock;

    // Copies of the current take, guarded by stateLock.
    juce::MemoryBlock getRenderWav() const;
    double getRenderBpm() const;

private:
    bool lastTriggerHigh = false;
    int baselinePattern = 0;
    float baselineBpm = 120.0f;

    juce::MemoryBlock mainComponentState, pendingEditorState, renderWav;
    double renderBpm = 120.0;
    quimber::MidiPerformance::AssetSet assetSet;

    std::mutex temporaryFilesLock;
    std::vector<juce::File> temporaryFiles;

    std::mutex workerLock, regenerateLock;
    std::condition_variable workerWake;
    std::thread workerThread;
    bool workerStop = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuimberAudioProcessor)
};
