#pragma once

#include "platform/SharedFile.h"

#include <juce_core/juce_core.h>

namespace tremwick::release
{
// The support schedule as one editor sees it: reads and updates the shared state file under its
// lock and holds "support-visible.lock" while this instance's card is on screen, so that at most
// one card shows across every instance and process. Message thread only; never waits for a lock.
class SupportStateStore
{
public:
    // folder: the maker's shared folder; empty when unusable (the card then never shows).
    explicit SupportStateStore (const juce::File& folder);

    // True when this instance may show the card now; it then holds the visible lock.
    bool tryShow (juce::int64 now);

    // Records an answer to the card this instance shows: "Don't show again" when disable is set,
    // else a new period from now. False when the update was due but did not happen (a lock, the
    // read or the write failed); true when it was written or nothing was to be written.
    bool recordAnswer (juce::int64 now, bool disable);

    bool holdsVisibleLock() const noexcept { return visibleLock.isValid(); }
    void releaseVisibleLock() noexcept { visibleLock.close(); }

private:
    juce::File folder;
    SharedFile::LockHandle visibleLock;

    JUCE_DECLARE_NON_COPYABLE (SupportStateStore)
};
}
