#pragma once

#include <juce_core/juce_core.h>

// Keeps a message that an operation wrote into the status line readable for a few seconds before
// the timer's state text replaces it. A message is any text the line shows that the window's own
// status refresh did not write.
class StatusMessageHold
{
public:
    static constexpr double holdMs = 4000.0;

    // shownText is what the line shows now, auditionSource the source auditioned now (-1: none).
    // True while a message written by someone else is younger than holdMs and no source audition
    // started or stopped since it appeared: the timer leaves the line alone.
    bool keepsMessage (const juce::String& shownText, double nowMs, int auditionSource);

    // The status refresh wrote its own text (a later different text is a new message).
    void wrote (const juce::String& text);

private:
    juce::String lastWritten, message;
    double messageSinceMs = 0.0;
    int messageAudition = -1;
    bool haveWritten = false;
};
