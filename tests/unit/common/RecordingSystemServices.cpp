/*
 * Puts each request into the list for its kind and, with a prefix, into the shared log, which
 * alone keeps the order between kinds. Launches are recorded even when launchesSucceed makes them
 * answer false.
 */
#include "RecordingSystemServices.h"

RecordingSystemServices::RecordingSystemServices() = default;

void RecordingSystemServices::copyTextToClipboard (const juce::String& text)
{
    clipboardTexts.add (text);
    log.add ("clipboard: " + text);
}

bool RecordingSystemServices::openWebPage (const juce::String& address)
{
    webPages.add (address);
    log.add ("page: " + address);
    return launchesSucceed;
}

bool RecordingSystemServices::openMailLink (const juce::String& link)
{
    mailLinks.add (link);
    log.add ("mail: " + link);
    return launchesSucceed;
}

juce::String RecordingSystemServices::getOperatingSystemName()
{
    return operatingSystemName;
}
