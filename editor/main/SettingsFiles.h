#pragma once

#include <juce_core/juce_core.h>

// The two settings files the window reads to choose where its Load choosers start: the remembered
// folder file and, as a fallback, the framework's properties file. The window writes only the first.
namespace quimber::settingsfiles
{
constexpr const char* rememberedFolderFileName = "LastSampleFolder.txt";
constexpr const char* legacyKeyA = "lastLoadDirectoryA";
constexpr const char* legacyKeyB = "lastLoadDirectoryB";

// Settings files are a folder path or a few keys: anything larger is not one of ours.
constexpr juce::int64 maxSettingsFileBytes = 1 << 20;

// The framework's properties file as its options name it, or none when the folder meant to hold its
// settings folder is missing or is a root (an empty HOME would put it at "/Ostrel").
juce::File usablePropertiesFile (const juce::File& defaultFile);

// Where the remembered folder is kept: next to the properties file when a file of that name exists
// there, else in the maker's data folder for the product; without a usable maker's data folder (a
// new account without an application-data folder yet), next to the properties file all the same,
// its folder made on the first write. None when neither is known.
juce::File rememberedFolderFile (const juce::File& propertiesFile, const juce::File& makerFolder);

// The folder path the file holds: its text as strict UTF-8, a line end after it dropped; empty
// when the file is missing, larger than maxSettingsFileBytes or not UTF-8.
juce::String readRememberedFolder (const juce::File& file);

// The value of key in a properties file of the framework's XML form ("PROPERTIES" with "VALUE"
// children whose "name" matches the key in any case); empty when there is none. Parsed with the
// checked parser.
juce::String readPropertiesValue (const juce::File& propertiesFile, const juce::String& key);

// The folder text when it is an absolute path of an existing folder; else the first existing of
// music and documents; else home.
juce::File chooseStartFolder (const juce::String& folderText, const juce::File& music, const juce::File& documents,
                              const juce::File& home);

// chooseStartFolder with the user's own Music, Documents and home folders: where the Load and
// export dialogs start.
juce::File userStartFolder (const juce::String& folderText = {});
} // namespace quimber::settingsfiles
