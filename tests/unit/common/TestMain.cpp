#include "ChildStep.h"
#include "FakeFileChoosers.h"
#include "RecordingSystemServices.h"
#include "WindowManagerAtoms.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "processor/TemporaryFolder.h"

#include <cstdlib>

// The framework's message manager and singletons live for the whole test run. The processor's
// temporary folder lives inside a private folder of the run's own, never in the real one.
int main (int argc, char** argv)
{
    // A test's step in a process of its own: nothing of the test run is set up for it.
    ChildStep::runIfAsked (argc, argv);

    ::testing::InitGoogleTest (&argc, argv);
    createWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juce;
    // No test ever reaches the real clipboard, browser or mail program, even one that forgets to
    // install its own recorder.
    RecordingSystemServices noLaunching;
    // Nor opens a file dialog: every chooser that a test did not prepare answers with a cancel.
    FakeFileChoosers noDialogs;

    char pattern[] = "/tmp/ostrel-tests-XXXXXX";
    const char* made = ::mkdtemp (pattern);
    if (made == nullptr)
        return 2;
    const juce::File parent (made);
    quimber::setTemporaryFolderParentForTesting (parent);

    const int result = RUN_ALL_TESTS();
    parent.deleteRecursively();
    return result;
}
