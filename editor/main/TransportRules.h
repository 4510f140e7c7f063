#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// The timer's decisions: when a regeneration runs, which host tempo and parameter moves count,
// what the play button and playheads show, and when the UI state has changed.
namespace transport
{
constexpr double regenerateDelayMs = 180.0;
constexpr double hostTempoThreshold = 0.1;     // BPM
constexpr double bpmParameterThreshold = 0.01; // BPM

// A change now moves the scheduled regeneration to now + 180 ms.
double regenerationTime (double nowMs);
// True when a regeneration is scheduled (above 0) and its time has come.
bool regenerationDue (double scheduledAtMs, double nowMs);

// The shown tempo follows the host only with Host Sync on, a usable host tempo and a move above 0.1 BPM.
bool followsHostTempo (bool hostSyncEnabled, bool hostBpmValid, float shownBpm, double hostBpm);
// The host "bpm" parameter counts as moved above 0.01 BPM.
bool bpmParameterMoved (float lastSeen, float value);
// The host "pattern" parameter as a style index: nearest integer, halves to even.
int patternIndex (float parameterValue);

// The host transport drives playback (PLAY reads "HOST PLAYING").
bool hostPlayingShown (bool hostSyncEnabled, bool midiTriggerEnabled, bool dawMode, bool hostIsPlaying, bool hasTake);

// Source view playhead inside the auditioned range; -1 (hidden) while the audition player is silent.
double sourcePlayhead (double auditionPosition, double rangeStart, double rangeEnd);
// Rendered view and curve editor: hidden while a source is auditioned, else the take's position,
// or the MIDI performance's while the take player is silent.
double takePlayhead (bool sourceAuditioned, double mainPosition, double performancePosition);

// What a UI state store depends on; a different text means the state changed.
juce::String stateSignature (const juce::String& controlsXml, std::uint64_t sourceGeneration, std::int64_t takeCounter,
                             bool hostSyncEnabled, bool midiTriggerEnabled, bool autoRemix);
} // namespace transport
