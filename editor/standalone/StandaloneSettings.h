#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The stand-alone app's settings file (the session, the audio device, the window's place). One that
// exists but cannot be read or parsed is never written over: it is moved aside with a dated name
// and the app starts empty; when it cannot be moved, nothing is saved for the whole session.
namespace standalone
{
// Where the framework's own stand-alone app kept its settings, so that earlier sessions are found.
juce::PropertiesFile::Options settingsOptions();

// The name beside the settings file that an unreadable one is moved to: its name, "-unreadable-"
// and the local date and time, then its extension ("Ostrel-unreadable-2024-05-01-183012.settings").
juce::File asideFile (const juce::File& settingsFile, juce::Time when);

struct SettingsOpening
{
    std::unique_ptr<juce::PropertiesFile> settings; // never null
    juce::File movedTo;    // where an unreadable file went, else none
    bool saving = true;    // false: an unreadable file stayed in place and is never written
    juce::String message;  // for the user, once; empty when the file read fine or did not exist
};

// Opens the settings at `file` (its folder need not exist). A file that reads fine, or no file,
// opens as the framework opens it.
SettingsOpening openSettings (const juce::File& file, const juce::PropertiesFile::Options& options, juce::Time now);

extern const char* const unreadableSettingsTitle;
juce::String movedAsideMessage (const juce::File& movedTo);
juce::String keptInPlaceMessage (const juce::File& settingsFile);
} // namespace standalone
