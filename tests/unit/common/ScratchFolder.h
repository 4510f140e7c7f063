#pragma once

#include <juce_core/juce_core.h>

namespace quimber::test
{
// A new empty folder in the temporary folder, deleted with everything in it when this goes.
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();

    const juce::File& get() const { return folder; }

private:
    juce::TemporaryFile temporary;
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (ScratchFolder)
};
} // namespace quimber::test
