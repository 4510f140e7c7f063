#include "editor/main/StatusMessageHold.h"

bool StatusMessageHold::keepsMessage (const juce::String& shownText, double nowMs)
{
    if (shownText.isEmpty() || (haveWritten && shownText == lastWritten))
    {
        message.clear();
        return false;
    }

    if (shownText != message)
    {
        message = shownText;
        messageSinceMs = nowMs;
    }
    // A clock that went backwards ends the hold rather than stretching it.
    return nowMs >= messageSinceMs && nowMs - messageSinceMs < holdMs;
}

void StatusMessageHold::wrote (const juce::String& text)
{
    lastWritten = text;
    haveWritten = true;
    message.clear(); // the same message written again later is held again
}
