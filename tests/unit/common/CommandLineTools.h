#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace quimber::test
{
// The program of that name on PATH, or an empty file.
juce::File findTool (const juce::String& name);

// Runs a command-line tool (sox, lame, ...) to its end; fails with the tool's output when it does
// not succeed, and says that scripts/setup.sh installs it when it is missing.
::testing::AssertionResult runTool (const juce::String& name, juce::StringArray args);
} // namespace quimber::test
