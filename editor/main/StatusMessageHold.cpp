#include "editor/main/StatusMessageHold.h"

bool StatusMessageHold::keepsMessage (const juce::String& shownText, double nowMs, int auditionSource)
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
        messageAudition = auditionSource;
    }
    // An audition that starts or stops is shown at once: the user hears it already. A clock that
    // went backwards ends the hold rather than stretching it.
    return auditionSource == messageAudition && nowMs >= messageSinceMs && nowMs - messageSinceMs < holdMs;
}

void StatusMessageHold::wrote (const juce::String& text)
{
    lastWritten = text;
    haveWritten = true;
    message.clear(); // the same message written again later is held again
}
