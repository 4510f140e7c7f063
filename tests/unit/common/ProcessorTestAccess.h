#pragma once

#include "processor/QuimberAudioProcessor.h"

// Tests reach the processor's private state here, and only here. Window code uses the processor's
// public operations.
struct ProcessorTestAccess
{
    using P = QuimberAudioProcessor;

    static TakePlayer& mainPlayer (P& p) { return p.mainPlayer; }
    static TakePlayer& auditionPlayer (P& p) { return p.auditionPlayer; }
    static quimber::MidiPerformance& performance (P& p) { return p.performance; }
    static juce::CriticalSection& stateLock (P& p) { return p.stateLock; }

    static std::atomic<int>& auditionSource (P& p) { return p.auditionSource; }
    static std::atomic<double>& hostBpm (P& p) { return p.hostBpm; }
    static std::atomic<bool>& hostBpmValid (P& p) { return p.hostBpmValid; }
    static std::atomic<bool>& hostIsPlaying (P& p) { return p.hostIsPlaying; }
    static std::atomic<bool>& regenerateRequested (P& p) { return p.regenerateRequested; }
    static std::atomic<bool>& editorAttached (P& p) { return p.editorAttached; }
    static std::atomic<bool>& sampleFilesPresent (P& p) { return p.sampleFilesPresent; }
    static std::atomic<bool>& autoRegenerateOnChange (P& p) { return p.autoRegenerateOnChange; }
    static std::atomic<bool>& stateDirty (P& p) { return p.stateDirty; }
    static std::atomic<bool>& resetChangeBaseline (P& p) { return p.resetChangeBaseline; }
    static std::atomic<uint64_t>& stateGeneration (P& p) { return p.stateGeneration; }

    static bool installRenderedWavAtRevision (P& p, const juce::MemoryBlock& wav, double bpm, uint64_t revision)
    {
        return p.installRenderedWavAtRevision (wav, bpm, revision);
    }
    // A host parameter by its ID, found the way a host finds it.
    static juce::RangedAudioParameter* parameter (P& p, const juce::String& id)
    {
        for (auto* candidate : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (candidate); ranged != nullptr && ranged->getParameterID() == id)
                return ranged;
        return nullptr;
    }

    static bool regenerateHeadless (P& p) { return p.regenerateHeadless(); }

    // The restore path calls it under the state lock; so do the tests.
    static void rebuildPerformanceAssets (P& p, const juce::MemoryBlock& document)
    {
        const juce::ScopedLock sl (p.stateLock);
        p.rebuildPerformanceAssets (document);
    }
};
