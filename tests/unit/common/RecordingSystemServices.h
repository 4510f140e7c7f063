#pragma once

#include "platform/SystemServices.h"

#include <vector>

// A stand-in for the operating system's clipboard, browser and mail program: it records every
// request and launches nothing. It is installed for as long as it lives.
class RecordingSystemServices final : public SystemServices
{
public:
    RecordingSystemServices();

    void copyTextToClipboard (const juce::String& text) override;
    bool openWebPage (const juce::String& address) override;
    bool openMailLink (const juce::String& link) override;
    juce::String getOperatingSystemName() override;

    juce::StringArray clipboardTexts;  // every copied text, oldest first
    juce::StringArray webPages;        // every page asked for
    juce::StringArray mailLinks;       // every mail link asked for
    bool launchesSucceed = true;       // what openWebPage and openMailLink answer
    juce::String operatingSystemName { "Test OS 1.0" };

    // Every request of any kind, in order ("clipboard: ...", "page: ...", "mail: ...").
    juce::StringArray log;

private:
    SystemServices::ScopedOverride installed { *this };
};
