#pragma once

#include <juce_core/juce_core.h>

// What CREATE, NEW TAKE SELECTED and the delivery of a take write on the window.
namespace creation
{
extern const char* const renderFailedStatus;       // no buffer from generation
extern const char* const encodeFailedStatus;       // the WAV writer failed
extern const char* const installFailedStatus;      // the processor refused the WAV
extern const char* const sourcesChangedStatus;     // NEW TAKE SELECTED on a take of older sources
extern const char* const noAlternateStatus;        // no selected event could change
extern const char* const spliceFailedStatus;       // the take's WAV is not 24-bit stereo of its length
extern const char* const noAudibleChangeStatus;    // every change was inaudible

// The take view's line after a delivery, with the WAV's own rate.
juce::String renderedAtText (double sampleRate);

// NEW TAKE SELECTED with the number of selected events, when there are any.
juce::String selectedTakeButtonText (int selected);

// The take view's line while events are selected, or the hint when none is.
juce::String selectionInfoText (int selected);
} // namespace creation
