#include "FakeFileChoosers.h"
#include "RecordingSystemServices.h"
#include "WindowManagerAtoms.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The framework's message manager and singletons live for the whole test run.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    createWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juce;
    // No test ever reaches the real clipboard, browser or mail program, even one that forgets to
    // install its own recorder.
    RecordingSystemServices noLaunching;
    // Nor opens a file dialog: every chooser that a test did not prepare answers with a cancel.
    FakeFileChoosers noDialogs;
    return RUN_ALL_TESTS();
}
