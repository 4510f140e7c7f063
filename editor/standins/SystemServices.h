/*
 * Gives callers one access point for clipboard, browser, mail and system name calls. Each request
 * for the current services looks at a shared pointer: an installed override wins, otherwise a
 * framework-backed object answers. Overrides last for a scope and put back the one before them, so
 * they must end in reverse order.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Stand-in for the system services until they land: the same interface (clipboard, browser, mail
// link, system name), served by the framework unless a test installs its own.
class SystemServices
{
public:
    virtual ~SystemServices() = default;

    virtual void copyTextToClipboard (const juce::String& text) = 0;
    virtual bool openWebPage (const juce::String& address) = 0;
    virtual bool openMailLink (const juce::String& link) = 0;
    virtual juce::String getOperatingSystemName() = 0;

    static SystemServices& current();

    class ScopedOverride
    {
    public:
        explicit ScopedOverride (SystemServices& services) : previous (installed()) { installed() = &services; }
        ~ScopedOverride() { installed() = previous; }

    private:
        SystemServices* previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedOverride)
    };

private:
    // Returns a reference to the pointer itself, so the scoped override can assign through it.
    static SystemServices*& installed()
    {
        static SystemServices* services = nullptr;
        return services;
    }
};

namespace standin_detail
{
struct FrameworkSystemServices final : SystemServices
{
    void copyTextToClipboard (const juce::String& text) override { juce::SystemClipboard::copyTextToClipboard (text); }
    bool openWebPage (const juce::String& address) override { return juce::URL (address).launchInDefaultBrowser(); }
    bool openMailLink (const juce::String& link) override
    {
        // Other schemes are refused before anything is launched, and the link is passed on without
        // being parsed as a web address.
        return link.startsWithIgnoreCase ("mailto:") && juce::URL::createWithoutParsing (link).launchInDefaultBrowser();
    }
    juce::String getOperatingSystemName() override { return juce::SystemStats::getOperatingSystemName(); }
};
} // namespace standin_detail

inline SystemServices& SystemServices::current()
{
    // Built on the first call and kept until the program ends.
    static standin_detail::FrameworkSystemServices framework;
    return installed() != nullptr ? *installed() : framework;
}
