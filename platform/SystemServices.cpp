#include "platform/SystemServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
class FrameworkSystemServices final : public SystemServices
{
public:
    void copyTextToClipboard (const juce::String& text) override
    {
        juce::SystemClipboard::copyTextToClipboard (text);
    }

    bool openWebPage (const juce::String& address) override
    {
        return juce::URL (address).launchInDefaultBrowser();
    }

    bool openMailLink (const juce::String& link) override
    {
        if (! link.startsWithIgnoreCase ("mailto:"))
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
