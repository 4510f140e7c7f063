#pragma once

#include <juce_core/juce_core.h>

namespace quimber
{
// The plug-in's temporary folder, private to the user: on POSIX "Ostrel-<uid>" in the system's
// temporary folder (else "Ostrel" in the user's runtime folder), created with mode 0700 and used
// only while it is a real directory (never a link) owned by the user with no access for others;
// on Windows "Ostrel" in the user's own temporary folder. An empty File when none is usable:
// then nothing is written, registered or read there.
juce::File privateTemporaryFolder();

// Tests keep the real folder untouched: with a parent set, the folder is made only inside it.
// An empty File goes back to the system's folders.
void setTemporaryFolderParentForTesting (const juce::File& parent);
} // namespace quimber
