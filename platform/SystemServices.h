#pragma once

#include <juce_core/juce_core.h>

// What the window asks of the operating system besides files: the clipboard, the default browser,
// the mail program and the system's name. The framework serves them by default; tests install a
// recording fake so that no program is ever launched.
class SystemServices
{
public:
    virtual ~SystemServices() = default;

    virtual void copyTextToClipboard (const juce::String& text) = 0;

    // Opens a web page in the default browser; false when the browser could not be started or the
    // address holds characters that no encoded address has (quotes, "$", "`", "\\", controls).
    virtual bool openWebPage (const juce::String& address) = 0;

    // Hands a "mailto:" link, taken as it stands, to the user's mail program; false when it could
    // not be handed over or is not a "mailto:" link.
    virtual bool openMailLink (const juce::String& link) = 0;

    virtual juce::String getOperatingSystemName() = 0;

    // The services in use: the installed ones, else the framework's.
    static SystemServices& current();

    // Replaces the services for as long as it lives (tests).
    class ScopedOverride
    {
    public:
        explicit ScopedOverride (SystemServices& services);
        ~ScopedOverride();

    private:
        SystemServices* previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedOverride)
    };
};
