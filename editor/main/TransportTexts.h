#pragma once

#include <juce_core/juce_core.h>

// The texts, tooltips and enablement the timer gives the transport controls and the status line.
namespace transport
{
// What the status line reports.
struct StatusState
{
    int auditionSource = -1; // 0 or 1 while a source selection is auditioned
    float bpm = 120.0f;
    bool hasRenderedTake = false;
    bool previewPlaying = false;
    bool dawMode = false;
    bool midiTriggerEnabled = false;
    bool hostSyncEnabled = true;
    bool hostIsPlaying = false;
    bool autoRemix = false;
    bool audioOutputMissing = false; // the stand-alone app's output device does not run
};

juce::String statusLineText (const StatusState& state);

// A tempo as the tempo field, the Set BPM dialog and the status line show it: one decimal, with a
// point whatever the host's locale.
juce::String tempoText (double bpm);

// A source file that holds less audio than it states, for its load notice and the status line:
// "loop.mp3 is cut short: 7.97 of 16.00 s loaded" (two decimals, a point whatever the locale).
juce::String cutShortText (const juce::String& fileName, double loadedSeconds, double statedSeconds);

struct ButtonLook
{
    juce::String text;
    juce::String tooltip;
    bool enabled = false;
};

// PLAY: disabled while the host transport drives playback; "STOP MIDI" while voices sound.
ButtonLook playButtonLook (bool hasRenderedTake, bool hostPlayingShown, int activeVoices, bool previewPlaying);
juce::String playStopText (bool previewPlaying);

juce::String createButtonText (bool keepChoices);
ButtonLook fillEmptyButtonLook (bool createEnabled, int emptySlots);

// A source view's Full/Part button for its zoom and selected range.
ButtonLook fullViewButtonLook (double zoom, double rangeStart, double rangeEnd);
ButtonLook sourcePlayButtonLook (bool loaded, bool auditioned);

extern const char* const fillsTooltip;
// Why nothing plays in the stand-alone app, and where to mend it.
extern const char* const noAudioOutputText;
} // namespace transport
