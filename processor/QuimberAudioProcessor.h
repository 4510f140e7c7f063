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
#include <set>
#include <thread>
#include <vector>

class RemixAudioProcessor;
namespace quimber { struct RenderedTake; }

// The plug-in instance: plays the current take, auditions and MIDI performances, keeps the host
// state chunk and regenerates headlessly while no window is open. Its state is private; the window
// and the host reach it through the operations below, grouped by who uses them.
class QuimberAudioProcessor : public juce::AudioProcessor
{
public:
    QuimberAudioProcessor();
    ~QuimberAudioProcessor() override;

    //==============================================================================================
    // The framework's plug-in interface (host threads).
    const juce::String getName() const override { return "Ostrel"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;         // the double-precision forms stay the framework's
    using juce::AudioProcessor::processBlockBypassed;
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
    // False for a chunk that setStateInformation would refuse whole (not this plug-in's state, or
    // unreadable), so that a caller holding it can keep it instead of writing over it.
    static bool isRestorableState (const void* data, int sizeInBytes);
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================================
    // The window: attach and detach, and the UI state document (message thread).

    // Attaches the main component (null detaches). The old one is first brought to rest through its
    // EditorLink (curve drag reverted, live render finished, state captured).
    void setMainComponent (juce::Component* component);
    // Asks the attached window for its UI document, unless a restored one still waits for it.
    void captureEditorState();
    // Moves a queued UI document (restore, or the stored one on attach) into out; false when none waits.
    bool takePendingEditorState (juce::MemoryBlock& out);
    // A copy of the stored UI document.
    juce::MemoryBlock getMainComponentState() const;

    //==============================================================================================
    // Host parameters "bpm", "gain", "pattern" and "remixTrigger" (message thread).

    // Writes "bpm", "gain" or "pattern" as one host gesture; any other id or a non-finite value is ignored.
    void setParameterFromEditor (const juce::String& id, float value);
    // The parameter's current plain value ("remixTrigger": 0 or 1); 0 for any other id.
    float getParameterValue (const juce::String& id) const;
    // True once for each rise of "Remix Trigger" seen by the audio thread; consumes the request.
    bool takeRegenerateRequest() noexcept;

    //==============================================================================================
    // Transport: the host as the audio thread last saw it, and the flags the window writes.
    // Single atomic loads and stores; the audio thread reads the flags once per block.

    double getHostBpm() const noexcept;       // the last valid host tempo (120 before any)
    bool isHostBpmValid() const noexcept;     // the host gave a usable tempo in the last block
    bool isHostPlaying() const noexcept;

    void setHostSync (bool on) noexcept;      // follow the host's musical position
    bool isHostSync() const noexcept;
    void setMidiEnabled (bool on) noexcept;   // MIDI Trigger flag alone (the window writes it every tick)
    bool isMidiEnabled() const noexcept;
    // Host Sync and MIDI Trigger as the last state restore set them: what a restored UI document
    // without flags of its own stands for (the window's ticks overwrite the live flags).
    bool wasHostSyncRestored() const noexcept;
    bool wasMidiEnabledRestored() const noexcept;
    void setPreviewPlaying (bool on) noexcept; // PLAY: the take plays free-running
    bool isPreviewPlaying() const noexcept;
    void setDawMode (bool on) noexcept;       // silent: ignore the host transport and MIDI Trigger
    bool isDawMode() const noexcept;
    void setAutoDawHandoff (bool on) noexcept; // DAW Mode by itself after an export or a drag
    bool isAutoDawHandoff() const noexcept;

    // Arming or disarming MIDI Trigger by the user: stops the audition, PLAY and every voice;
    // armed: DAW Mode off, then MIDI on; disarmed: MIDI off, then DAW Mode on.
    void switchMidiTrigger (bool armed) noexcept;
    // After an export or the start of a drag to the host: stops the audition; with automatic
    // hand-off on, also DAW Mode on, MIDI Trigger off, every voice and PLAY stopped. True when it did.
    bool handOffToDaw() noexcept;

    bool hasTake() const noexcept;                 // the main player has a loop
    // The rate the players and the performance engine run at: the host's prepared rate when it is
    // usable, else 44,100 (also before the host prepares). Renders for the device are made at it.
    double getDeviceRate() const noexcept;
    double getPlayheadPosition() const noexcept;   // fraction 0..1 of the take's loop, -1 while silent

    //==============================================================================================
    // Audition of a source selection (message thread).

    // Loops audio (at sampleRate, converted to the device rate) for source 0 or 1: PLAY off, DAW Mode on,
    // then the audition starts. False, with nothing changed, when the audio cannot be loaded.
    bool startAudition (int source, const juce::AudioBuffer<float>& audio, double sampleRate);
    void stopAudition() noexcept;
    int getAuditionSource() const noexcept;              // -1 while none is auditioned
    double getAuditionPlayheadPosition() const noexcept; // fraction 0..1 of the audition loop, -1 while silent

    //==============================================================================================
    // MIDI performance.

    // The engine's control block (base note, channel, page, Slice Gate, stop, status, pad queue).
    quimber::PerformanceControls& getPerformanceControls() noexcept;
    // Hands a new asset set to the engine (any thread but the audio thread).
    void installPerformanceAssets (const quimber::MidiPerformance::AssetSet& set);
    // Frees asset sets the audio thread handed back; the one road to the engine's returned queue.
    void freeReturnedPerformanceSets();
    // A copy of the asset set last installed.
    quimber::MidiPerformance::AssetSet getAssetSet() const;

    //==============================================================================================
    // The current take (any thread but the audio thread).

    // Decodes a rendered WAV, converts it to the device rate and installs it into the main player.
    // False, with nothing changed, when the WAV or tempo is refused.
    bool installRenderedWav (const juce::MemoryBlock& wav, double bpm);
    // A live re-render at the device rate: continues at the same place with a short crossfade.
    void installLiveRender (const juce::MemoryBlock& wav, std::unique_ptr<PlayerBuffer> buffer);
    juce::MemoryBlock getRenderWav() const;
    double getRenderBpm() const;
    // Advanced whenever the current render changes (install, live render, restore).
    uint64_t getRenderRevision() const;

    //==============================================================================================
    // Temporary files, deleted with the processor; only files inside the private temporary folder qualify.
    void registerTemporaryFile (const juce::File& file);
    void unregisterTemporaryFile (const juce::File& file);
    std::vector<juce::File> getTemporaryFiles();
    static juce::File temporaryFolder(); // empty when no private folder is usable (TemporaryFolder.h)

    //==============================================================================================
    // The stored UI document: limits and the two helpers that save and restore share.

    // Largest stored blocks a state chunk may carry (decoding limits on restore, kept on save).
    static constexpr std::size_t maxUiStateBytes = 268435456;
    static constexpr std::size_t maxRenderWavBytes = 201326592;
    static constexpr int64_t maxLegacyRenderFileBytes = 67108864;

    // The UI state document ("QuimberFullState") parsed through the checked parser; null when the
    // bytes are empty, do not parse or hold another root.
    static std::unique_ptr<juce::XmlElement> parseUiDocument (const juce::MemoryBlock& document);
    static std::unique_ptr<juce::XmlElement> parseUiDocument (const juce::String& document);

    // The UI document as saved: when it is larger than limit, whole takes are shed (the copy of
    // the last render, then V4..V1, then the current take), each logged, so that restore accepts it.
    static juce::MemoryBlock fitUiStateForSave (const juce::MemoryBlock& document, std::size_t limit = maxUiStateBytes);

    // The bytes of a render file named by a stored document ("lastRemixPath"): only a
    // "quimber_render_" file directly inside temporaryFolder, not a link, non-empty and smaller than
    // maxLegacyRenderFileBytes; empty otherwise.
    static juce::MemoryBlock readOwnRenderFile (const juce::String& path);

private:
    friend struct ProcessorTestAccess; // tests only (tests/unit/common/ProcessorTestAccess.h)

    // The same install, but only while the current render is still the one of the given revision:
    // a copy taken earlier must not replace a take installed since (restore, regeneration).
    bool installRenderedWavAtRevision (const juce::MemoryBlock& wav, double bpm, uint64_t expectedRevision);
    bool installRendered (const juce::MemoryBlock& wav, double bpm, const uint64_t* expectedRevision);

    // Headless regeneration from the stored UI state (no editor attached).
    void refreshAutoRegenerate();
    void applyAutoRegenerate (const juce::ValueTree& document); // refreshAutoRegenerate with the document parsed
    bool regenerateHeadless();
    // Its steps: the document's sources (reloaded only when changed on disk; each source's part of
    // the source key as it is now is returned), the tempo (the host's while following it) and the seed.
    std::array<juce::String, 2> loadHeadlessSources (const juce::ValueTree& document, std::array<bool, 2>& loaded);
    double headlessTempo() const;
    uint32_t headlessSeed (const juce::ValueTree& workflow, bool request);
    // Installs the take, its asset and the updated document, unless a restore or an opened editor
    // came first (the state generation moved since startGeneration).
    bool installHeadlessTake (const std::shared_ptr<const quimber::RenderedTake>& take, double tempo,
                              const juce::String& updatedDocument, const std::set<int64_t>& selected,
                              uint64_t startGeneration);
    void rebuildPerformanceAssets (const juce::MemoryBlock& document);
    void rebuildPerformanceAssets (const juce::ValueTree& document); // parsed; invalid counts as unparsable
    void runAutoRegenerate();

    EditorLink* attachedLink() const;
    juce::MemoryBlock recoverLegacyRender (const juce::XmlElement& document) const;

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
    std::atomic<bool> restoredHostSync { true }, restoredMidiEnabled { false };
    std::atomic<uint64_t> stateGeneration { 0 };

    // Recursive: state blocks, the asset set and every install from outside the audio thread.
    juce::CriticalSection stateLock;

    bool lastTriggerHigh = false;
    int baselinePattern = 0;
    float baselineBpm = 120.0f;

    // The stored UI document and the one waiting for the window, as UTF-8 text: holders share one copy.
    juce::String mainComponentState, pendingEditorState;
    juce::MemoryBlock renderWav;
    double renderBpm = 120.0;
    uint64_t renderRevision = 0;
    quimber::MidiPerformance::AssetSet assetSet;

    std::mutex temporaryFilesLock;
    std::vector<juce::File> temporaryFiles;

    std::mutex workerLock;
    std::recursive_mutex regenerateLock; // a save holds it to wait for a running regeneration, then may run one
    std::condition_variable workerWake;
    std::thread workerThread;
    bool workerStop = false;
    std::atomic<bool> closing { false }; // abandons a source read in progress when the processor goes

    juce::Component::SafePointer<juce::Component> mainComponent;
    std::unique_ptr<RemixAudioProcessor> headlessEngine;
    std::array<juce::String, 2> loadedSourceKeys;
    juce::Random seedRandom;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuimberAudioProcessor)
};
