#include "platform/SystemServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// On Linux the framework hands the address to "/bin/sh -c" inside double quotes, where these
// characters would still be interpreted; no well-formed, encoded address contains them.
bool isSafeToLaunch (const juce::String& address)
{
    for (auto c : address)
        if (c < 0x20 || c == 0x7f || c == '"' || c == '`' || c == '$' || c == '\\')
            return false;
    return address.isNotEmpty();
}

class FrameworkSystemServices final : public SystemServices
{
public:
    void copyTextToClipboard (const juce::String& text) override
    {
        juce::SystemClipboard::copyTextToClipboard (text);
    }

    bool openWebPage (const juce::String& address) override
    {
        return isSafeToLaunch (address) && juce::URL (address).launchInDefaultBrowser();
    }

    bool openMailLink (const juce::String& link) override
    {
        if (! link.startsWithIgnoreCase ("mailto:") || ! isSafeToLaunch (link))
            return false;
        // Parsing would re-encode the query the caller has already encoded.
        return juce::URL::createWithoutParsing (link).launchInDefaultBrowser();
    }

    juce::String getOperatingSystemName() override
    {
        return juce::SystemStats::getOperatingSystemName();
    }
};

SystemServices* installedServices = nullptr;
}

SystemServices& SystemServices::current()
{
    static FrameworkSystemServices framework;
    return installedServices != nullptr ? *installedServices : framework;
}

SystemServices::ScopedOverride::ScopedOverride (SystemServices& services)
    : previous (installedServices)
{
    installedServices = &services;
}

SystemServices::ScopedOverride::~ScopedOverride()
{
    installedServices = previous;
}
