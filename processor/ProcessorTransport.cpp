// What the window reads and writes on the transport: the host as the audio thread saw it, the host
// parameters, the main player's flags, the source audition and the performance control block.
// Every write is a single atomic store that the audio thread reads once per block.
#include "processor/QuimberAudioProcessor.h"

// The result alone cannot show whether the id exists: an unknown id gives 0, and so does "pattern"
// when it stands at 0.
float QuimberAudioProcessor::getParameterValue (const juce::String& id) const
{
    if (id == "bpm")
        return bpmParameter->get();
    if (id == "gain")
        return gainParameter->get();
    if (id == "pattern")
        return (float) patternParameter->get();
    if (id == "remixTrigger")
        return remixTriggerParameter->get() ? 1.0f : 0.0f;
    return 0.0f;
}

// Reading and clearing are one atomic step, so a rise stored by processBlock between them cannot
// be lost. Several rises before the next call count as one.
bool QuimberAudioProcessor::takeRegenerateRequest() noexcept { return regenerateRequested.exchange (false); }

// processBlock writes hostBpm only for a finite, positive tempo but hostBpmValid in every block.
// If a host reports 128 and then no tempo, this still returns 128 while isHostBpmValid turns
// false.
double QuimberAudioProcessor::getHostBpm() const noexcept { return hostBpm.load(); }
bool QuimberAudioProcessor::isHostBpmValid() const noexcept { return hostBpmValid.load(); }
bool QuimberAudioProcessor::isHostPlaying() const noexcept { return hostIsPlaying.load(); }

void QuimberAudioProcessor::setHostSync (bool on) noexcept { mainPlayer.hostSync = on; }
bool QuimberAudioProcessor::isHostSync() const noexcept { return mainPlayer.hostSync.load(); }
void QuimberAudioProcessor::setMidiEnabled (bool on) noexcept { mainPlayer.midiEnabled = on; }
bool QuimberAudioProcessor::isMidiEnabled() const noexcept { return mainPlayer.midiEnabled.load(); }
bool QuimberAudioProcessor::wasHostSyncRestored() const noexcept { return restoredHostSync.load(); }
bool QuimberAudioProcessor::wasMidiEnabledRestored() const noexcept { return restoredMidiEnabled.load(); }
void QuimberAudioProcessor::setPreviewPlaying (bool on) noexcept { mainPlayer.previewPlaying = on; }
bool QuimberAudioProcessor::isPreviewPlaying() const noexcept { return mainPlayer.previewPlaying.load(); }
void QuimberAudioProcessor::setDawMode (bool on) noexcept { mainPlayer.dawMode = on; }
bool QuimberAudioProcessor::isDawMode() const noexcept { return mainPlayer.dawMode.load(); }
void QuimberAudioProcessor::setAutoDawHandoff (bool on) noexcept { autoDawHandoff = on; }
bool QuimberAudioProcessor::isAutoDawHandoff() const noexcept { return autoDawHandoff.load(); }

bool QuimberAudioProcessor::hasTake() const noexcept { return mainPlayer.hasBuffer.load(); }
double QuimberAudioProcessor::getDeviceRate() const noexcept { return mainPlayer.preparedRate.load(); }
double QuimberAudioProcessor::getPlayheadPosition() const noexcept { return mainPlayer.playheadPosition.load(); }

void QuimberAudioProcessor::switchMidiTrigger (bool armed) noexcept
{
    stopAudition();
    mainPlayer.previewPlaying = false;
    performance.stopRequested = true;
    // DAW Mode is cleared before MIDI is armed, and set only after it is disarmed: no block sees both on.
    if (armed)
    {
        mainPlayer.dawMode = false;
        mainPlayer.midiEnabled = true;
    }
    else
    {
        mainPlayer.midiEnabled = false;
        mainPlayer.dawMode = true;
    }
}

bool QuimberAudioProcessor::handOffToDaw() noexcept
{
    // The audition stops even when automatic hand-off is off and the method returns false.
    stopAudition();
    if (! autoDawHandoff.load())
        return false;
    // processBlock treats MIDI as active only while DAW Mode is off, so this store alone already
    // ends MIDI playing, whatever midiEnabled holds until the next line.
    mainPlayer.dawMode = true;
    mainPlayer.midiEnabled = false;
    performance.stopRequested = true;
    mainPlayer.previewPlaying = false;
    return true;
}

bool QuimberAudioProcessor::startAudition (int source, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    if (source != 0 && source != 1)
        return false;
    // Loading comes before any flag is touched, so a refusal leaves PLAY, DAW Mode and
    // auditionSource as they were.
    if (! auditionPlayer.loadAudio (audio, sampleRate, 120.0))
        return false;
    mainPlayer.previewPlaying = false;
    // DAW Mode must be on before the audition's previewPlaying is set: a block that finds MIDI
    // Trigger active clears that flag and auditionSource, which would end the audition as it
    // starts.
    mainPlayer.dawMode = true;
    auditionPlayer.playheadPosition = -1.0;
    auditionPlayer.previewPlaying = true;
    auditionSource = source;
    return true;
}

// Undoes only part of startAudition: DAW Mode stays on and PLAY stays off until a caller sets
// them.
void QuimberAudioProcessor::stopAudition() noexcept
{
    auditionPlayer.previewPlaying = false;
    auditionSource = -1;
}

int QuimberAudioProcessor::getAuditionSource() const noexcept { return auditionSource.load(); }
double QuimberAudioProcessor::getAuditionPlayheadPosition() const noexcept { return auditionPlayer.playheadPosition.load(); }

// Hands out the live engine object, not a copy, so a write through the reference reaches the
// object processBlock is using. The reference is valid only as long as the processor.
quimber::PerformanceControls& QuimberAudioProcessor::getPerformanceControls() noexcept { return performance; }
