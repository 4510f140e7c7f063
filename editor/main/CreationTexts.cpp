/*
 * Holds the wording that take creation shows, as fixed status lines and as texts built from a rate
 * or a selection count.
 */
#include "editor/main/CreationTexts.h"

namespace creation
{
// Constants at namespace scope are private to their source file by default; the extern
// declarations in the header make these visible elsewhere, so the include must stay.
const char* const renderFailedStatus = "Could not render - check source audio and tempo";
const char* const encodeFailedStatus = "Could not encode the rendered WAV";
const char* const installFailedStatus = "Could not prepare audio for the host sample rate";
const char* const sourcesChangedStatus = "Sources changed - use NEW TAKE ALL before editing slices";
const char* const noAlternateStatus = "No alternate slices in the saved source range";
const char* const spliceFailedStatus = "Could not preserve the original WAV intervals";
const char* const noAudibleChangeStatus = "No audible alternate slice in the saved source range";

juce::String renderedAtText (double sampleRate)
{
    return "Rendered at " + juce::String (sampleRate) + " Hz - drag to your DAW";
}

juce::String selectedTakeButtonText (int selected)
{
    return selected > 0 ? "NEW TAKE SELECTED (" + juce::String (selected) + ")" : juce::String ("NEW TAKE SELECTED");
}

juce::String selectionInfoText (int selected)
{
    if (selected <= 0)
        return "Click slices to select / drag waveform for audio";
    // The number becomes a juce::String first so that + joins text: 1 gives "1 slice selected", 3
    // gives "3 slices selected".
    return juce::String (selected) + (selected == 1 ? " slice selected" : " slices selected");
}
} // namespace creation
