/*
 * Maps plain state values to the wording, tooltips and enablement of the transport controls,
 * without touching a control. Numbers pass through one locale-independent formatter, so the status
 * line and the tempo field agree on how a tempo reads. Where several states hold at once, the
 * order of the tests decides which one is shown.
 */
#include "editor/main/TransportTexts.h"

#include <charconv>

namespace transport
{
// The header's extern declaration gives these two constants external linkage; a const at namespace
// scope would otherwise be private to its source file.
const char* const fillsTooltip = "Add quiet fills into the selected style gaps. Imported exact rhythms keep their rests; "
                                 "Use selected style enables automatic fills.";
const char* const noAudioOutputText = "No audio output - choose a device in Options > Audio/MIDI Settings";

namespace
{
// Not juce::String (value, decimals): its stream takes the host's global C++ locale ("120,0"),
// which the tempo field would then read back as 120.
juce::String fixedText (double value, int decimals)
{
    // 64 characters hold ordinary tempos and durations. A value with more digits makes to_chars
    // report an error, and the result is then an empty text.
    char text[64];
    const auto [end, error] = std::to_chars (text, text + sizeof (text), value, std::chars_format::fixed, decimals);
    if (error != std::errc())
        return {};
    // to_chars writes no terminating zero, so the length must be passed along.
    return juce::String (text, (size_t) (end - text));
}
} // namespace

juce::String tempoText (double bpm)
{
    // Rounded to one decimal, so 99.96 reads "100.0".
    return fixedText (bpm, 1);
}

juce::String cutShortText (const juce::String& fileName, double loadedSeconds, double statedSeconds)
{
    return fileName + " is cut short: " + fixedText (loadedSeconds, 2) + " of " + fixedText (statedSeconds, 2) + " s loaded";
}

juce::String statusLineText (const StatusState& s)
{
    // Without an output nothing is claimed to sound.
    if (! s.audioOutputMissing && (s.auditionSource == 0 || s.auditionSource == 1))
        return juce::String (s.auditionSource == 0 ? "Source A" : "Source B")
               + " / Auditioning selection loop - P or Stop to finish";

    // Exactly one state phrase follows the tempo, the first whose test holds. A missing take
    // therefore outranks a missing output, and a running preview outranks DAW mode, MIDI and host
    // sync.
    juce::String text = tempoText (s.bpm) + " BPM / ";
    if (! s.hasRenderedTake)
        text << "Choose a Style, then NEW TAKE";
    else if (s.audioOutputMissing)
        text << noAudioOutputText;
    else if (s.previewPlaying)
        text << "Auditioning rendered take";
    else if (s.dawMode)
        text << "DAW Mode / Ostrel silent - PLAY to audition";
    else if (s.midiTriggerEnabled)
        text << "MIDI performance armed / MIDI MAP for keys and input";
    else if (s.hostSyncEnabled && s.hostIsPlaying)
        text << "Following DAW transport";
    else
        text << "Stopped / rendered take ready";

    // Added to whichever phrase was chosen, as in "120.0 BPM / Stopped / rendered take ready /
    // Auto Remix".
    if (s.autoRemix)
        text << " / Auto Remix";
    return text;
}

juce::String playStopText (bool previewPlaying)
{
    return previewPlaying ? "STOP" : "PLAY";
}

ButtonLook playButtonLook (bool hasRenderedTake, bool hostPlayingShown, int activeVoices, bool previewPlaying)
{
    ButtonLook look;
    look.enabled = hasRenderedTake && ! hostPlayingShown;
    // Host playback outranks sounding MIDI voices, and these outrank the preview, so "STOP MIDI"
    // can appear while a preview plays.
    if (hostPlayingShown)
        look.text = "HOST PLAYING";
    else if (activeVoices > 0)
        look.text = "STOP MIDI";
    else
        look.text = playStopText (previewPlaying);
    look.tooltip = hostPlayingShown ? "Transport follows your DAW. Stop the host transport to stop playback."
                                    : "Audition the rendered loop through the host audio output.";
    return look;
}

juce::String createButtonText (bool keepChoices)
{
    return keepChoices ? "UPDATE TAKE ALL" : "NEW TAKE ALL";
}

ButtonLook fillEmptyButtonLook (bool createEnabled, int emptySlots)
{
    ButtonLook look;
    // The count is tested as well as the flag, so the button that reads "4 takes saved" stays
    // disabled even when creating is allowed.
    look.enabled = createEnabled && emptySlots > 0;
    if (emptySlots > 0)
    {
        look.text = "Fill empty takes";
        look.tooltip = "Generate independent takes in free slots. Existing saved takes are kept.";
    }
    else
    {
        look.text = "4 takes saved";
        look.tooltip = "All slots are filled. Right-click a card to replace or clear it.";
    }
    return look;
}

ButtonLook fullViewButtonLook (double zoom, double rangeStart, double rangeEnd)
{
    // Exact comparison is enough: 0.0 and 1.0 are the untouched defaults and have exact
    // floating-point forms.
    const bool wholeRange = rangeStart == 0.0 && rangeEnd == 1.0;
    const bool zoomed = zoom > 1.0;
    ButtonLook look;
    // Zoom 2 gives "Full", enabled, for any range. Zoom 1 with range 0.25 to 0.5 gives "Part",
    // enabled. Zoom 1 with the whole range gives "Full", disabled, as there is nothing to widen.
    look.text = zoomed || wholeRange ? "Full" : "Part";
    look.enabled = ! (wholeRange && ! zoomed);
    return look;
}

ButtonLook sourcePlayButtonLook (bool loaded, bool auditioned)
{
    ButtonLook look;
    look.text = auditioned ? "Stop" : "Play";
    look.enabled = loaded;
    return look;
}
} // namespace transport
