// The UI state document ("QuimberFullState") and the settings files.
#include "editor/main/FullMainComponent.h"

void FullMainComponent::saveFullState (juce::MemoryBlock& destination)
{
    destination.reset(); // Missing: the UI document (state work).
}

void FullMainComponent::loadFullState (const void*, int)
{
    // Missing: applying a UI document (state work).
}

juce::ValueTree FullMainComponent::createControlsTree() const
{
    return juce::ValueTree ("Controls"); // Missing: the controls' properties (state work).
}

void FullMainComponent::applyControlsTree (const juce::ValueTree&)
{
    // Missing: applying a "Controls" tree (state work).
}

juce::File FullMainComponent::lastSampleFolderFile() const
{
    return {}; // Missing: where the last source folder is kept (state work).
}

juce::File FullMainComponent::initialBrowseFolder (int) const
{
    return {}; // Missing: the chooser's start folder (state work).
}
