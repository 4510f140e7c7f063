/*
 * Decides whether the card may show and records the answer, each as one read, change and write of
 * the state file under the state lock, which is held until the method returns. The visible lock is
 * taken inside that section and moves into the object, so it outlasts the call and keeps other
 * instances from showing their card until it is released.
 */
#include "release/SupportStateStore.h"

#include "release/SupportState.h"

namespace tremwick::release
{
SupportStateStore::SupportStateStore (const juce::File& sharedFolder) : folder (sharedFolder) {}

bool SupportStateStore::tryShow (juce::int64 now)
{
    if (visibleLock.isValid() || folder == juce::File() || now < 1 || now > latestSupportTimeMs)
        return false;
    if (! folder.isDirectory() && ! folder.createDirectory())
        return false;

    const auto stateLock = SharedFile::acquireLockFile (folder.getChildFile (supportStateLockName));
    if (! stateLock.isValid())
        return false;

    // A file that cannot be read is never rewritten: the card stays hidden for good.
    SupportState state;
    if (! readState (folder, state) || state.disabled || now < state.lastSeen)
        return false;

    state.lastSeen = now;
    if (state.firstSeen == 0)
    {
        // The first sighting just starts the period: at 1000 the card becomes due at 604801000.
        state.firstSeen = now;
        state.nextShow = now + supportReminderPeriodMs;
        state.disabled = false;
        writeState (folder, state);
        return false;
    }
    if (now < state.nextShow)
    {
        // An early check still writes, so that lastSeen follows the clock.
        writeState (folder, state);
        return false;
    }

    auto shown = SharedFile::acquireLockFile (folder.getChildFile (supportVisibleLockName));
    // Showing leaves nextShow alone, so a card that goes away unanswered is still due.
    if (! shown.isValid() || ! writeState (folder, state))
        return false;

    visibleLock = std::move (shown);
    return true;
}

bool SupportStateStore::recordAnswer (juce::int64 now, bool disable)
{
    if (folder == juce::File())
        return false;

    const auto stateLock = SharedFile::acquireLockFile (folder.getChildFile (supportStateLockName));
    SupportState state;
    if (! stateLock.isValid() || ! readState (folder, state) || state.firstSeen == 0)
        return false;

    if (state.disabled)
        return true;
    if (! disable)
    {
        // "Not now" under an unusable clock changes nothing, whereas a disable is recorded
        // whatever the clock says.
        if (now < state.lastSeen || now > latestSupportTimeMs)
            return true;
        state.nextShow = now + supportReminderPeriodMs;
    }
    // Keeps lastSeen from moving back when a disable arrives under an earlier clock.
    state.lastSeen = std::max (state.lastSeen, now);
    state.disabled = disable;
    return writeState (folder, state);
}
}
