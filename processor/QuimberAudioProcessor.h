#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/EditorLink.h"
#include "processor/MidiPerformance.h"
#include "processor/TakePlayer.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class RemixAudioProcessor;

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

    // The same, but only while the current render is still the one of the given revision: a
    // copy taken earlier must not replace a take installed since (restore, regeneration).
    bool installRenderedWavAtRevision (const juce::MemoryBlock& wav, double bpm, uint64_t expectedRevision);

    // Advanced whenever the current render changes (install, live render, restore).
    uint64_t getRenderRevision() const;

    // Editor coupling (message thread unless noted).
    void setMainComponent (juce::Component* component);
    void captureEditorState();
    bool takePendingEditorState (juce::MemoryBlock& out);
    void setParameterFromEditor (const juce::String& id, float value);
    void installPerformanceAssets (const quimber::MidiPerformance::AssetSet& set);
    void installLiveRender (const juce::MemoryBlock& wav, std::unique_ptr<PlayerBuffer> buffer);
    // Frees asset sets the audio thread handed back; the one road to the engine's returned queue.
    void freeReturnedPerformanceSets();

    // Temporary files deleted with the processor; only files inside the temporary folder "Ostrel" qualify.
    void registerTemporaryFile (const juce::File& file);
    void unregisterTemporaryFile (const juce::File& file);
    std::vector<juce::File> getTemporaryFiles();
    static juce::File temporaryFolder();

    // Headless regeneration from the stored UI state (no editor attached).
    void refreshAutoRegenerate();
    bool regenerateHeadless();
    void rebuildPerformanceAssets (const juce::MemoryBlock& document);

    // Copies for the editor and tests, taken under stateLock.
    juce::MemoryBlock getMainComponentState() const;
    quimber::MidiPerformance::AssetSet getAssetSet() const;

    // Largest stored blocks a state chunk may carry (decoding limits on restore, kept on save).
    static constexpr std::size_t maxUiStateBytes = 268435456;
    static constexpr std::size_t maxRenderWavBytes = 201326592;
    static constexpr int64_t maxLegacyRenderFileBytes = 67108864;

    // The UI state document ("QuimberFullState") parsed through the checked parser; null when the
    // bytes are empty, do not parse or hold another root.
    static std::unique_ptr<juce::XmlElement> parseUiDocument (const juce::MemoryBlock& document);

    // The UI document as saved: when it is larger than limit, whole takes are shed (the copy of
    // the last render, then V4..V1, then the current take), each logged, so that restore accepts it.
    static juce::MemoryBlock fitUiStateForSave (const juce::MemoryBlock& document, std::size_t limit = maxUiStateBytes);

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
    bool installRendered (const juce::MemoryBlock& wav, double bpm, const uint64_t* expectedRevision);
    void runAutoRegenerate();
    EditorLink* attachedLink() const;
    juce::MemoryBlock recoverLegacyRender (const juce::XmlElement& document) const;

    bool lastTriggerHigh = false;
    int baselinePattern = 0;
    float baselineBpm = 120.0f;

    juce::MemoryBlock mainComponentState, pendingEditorState, renderWav;
    double renderBpm = 120.0;
    uint64_t renderRevision = 0;
    quimber::MidiPerformance::AssetSet assetSet;

    std::mutex temporaryFilesLock;
    std::vector<juce::File> temporaryFiles;

    std::mutex workerLock, regenerateLock;
    std::condition_variable workerWake;
    std::thread workerThread;
    bool workerStop = false;

    juce::Component::SafePointer<juce::Component> mainComponent;
    std::unique_ptr<RemixAudioProcessor> headlessEngine;
    std::array<juce::String, 2> loadedSourceKeys;
    juce::Random seedRandom;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuimberAudioProcessor)
};
