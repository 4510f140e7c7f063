#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Points HOME and the XDG variables at a fresh temporary folder for as long as it lives, so that
// settings and data-folder tests never touch the real user's folders. The folder is removed and
// the variables restored at the end.
class SandboxHome
{
public:
    // withConfigFolder: create HOME/.config, the application-data folder on Linux.
    explicit SandboxHome (bool withConfigFolder = true);
    ~SandboxHome();

    juce::File getHome() const { return home; }
    juce::File getConfigFolder() const { return home.getChildFile (".config"); }

private:
    struct Saved
    {
        const char* name;
        std::optional<std::string> value;
    };

    juce::File root, home;
    std::vector<Saved> saved;

    JUCE_DECLARE_NON_COPYABLE (SandboxHome)
};
