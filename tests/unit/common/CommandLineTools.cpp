/*
 * Looks a program up on PATH and runs it to its end, turning each way this can go wrong into an
 * assertion failure with its own message.
 */
#include "tests/unit/common/CommandLineTools.h"

namespace quimber::test
{
juce::File findTool (const juce::String& name)
{
    for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
    {
        // A relative or empty PATH entry yields an empty file, which does not exist and is passed
        // over.
        const auto candidate = juce::File::isAbsolutePath (folder) ? juce::File (folder).getChildFile (name) : juce::File();
        if (candidate.existsAsFile())
            return candidate;
    }
    return {};
}

::testing::AssertionResult runTool (const juce::String& name, juce::StringArray args)
{
    const auto tool = findTool (name);
    if (tool == juce::File())
        return ::testing::AssertionFailure() << name << " is not installed; scripts/setup.sh installs it";

    args.insert (0, tool.getFullPathName());
    juce::ChildProcess process;
    if (! process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return ::testing::AssertionFailure() << "cannot start " << args.joinIntoString (" ");

    // Output is drained before waiting, since a tool that filled the pipe would otherwise block;
    // the 60 seconds therefore start only once the output has ended.
    const auto output = process.readAllProcessOutput();
    if (! process.waitForProcessToFinish (60000) || process.getExitCode() != 0)
        return ::testing::AssertionFailure() << args.joinIntoString (" ") << " failed: " << output;

    return ::testing::AssertionSuccess();
}
} // namespace quimber::test
