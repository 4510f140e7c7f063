// POSIX only: files, processes and the environment as Linux and macOS have them.
#ifndef _WIN32

#include "SandboxHome.h"

#include <cstdlib>

namespace
{
// Only the variables listed here are saved and restored, so one that the constructor changes must
// be in this list. Saved keeps just the name pointers, which stay valid because they are literals.
constexpr const char* sandboxedVariables[] = { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                               "XDG_STATE_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_DIRS" };
}

// The environment belongs to the whole process, so nested sandboxes must end in the reverse order
// of their creation.
SandboxHome::SandboxHome (bool withConfigFolder)
{
    // A random name: test processes may run side by side.
    root = juce::File::getSpecialLocation (juce::File::tempDirectory)
               .getChildFile ("ostrel-sandbox-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    home = root.getChildFile ("home");
    home.createDirectory();
    if (withConfigFolder)
        getConfigFolder().createDirectory();

    for (auto* name : sandboxedVariables)
    {
        // The value is copied before the first setenv, which may invalidate the pointer getenv
        // returned. An unset variable is stored as nullopt, which keeps it distinct from an empty
        // one, and the destructor unsets it again.
        const char* value = std::getenv (name);
        saved.push_back ({ name, value != nullptr ? std::optional<std::string> (value) : std::nullopt });
    }

    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", getConfigFolder().getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CACHE_HOME", home.getChildFile (".cache").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_STATE_HOME", home.getChildFile (".local/state").getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_CONFIG_DIRS");
    ::unsetenv ("XDG_DATA_DIRS");
}

SandboxHome::~SandboxHome()
{
    for (const auto& s : saved)
    {
        if (s.value)
            ::setenv (s.name, s.value->c_str(), 1);
        else
            ::unsetenv (s.name);
    }
    root.deleteRecursively();
}

#endif
