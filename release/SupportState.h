#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <limits>

namespace tremwick::release
{
// The support reminder's schedule, shared by every product of the maker for this user.
// Times are milliseconds since the Unix epoch; all zero means the card was never seen.
struct SupportState
{
    juce::int64 firstSeen = 0;
    juce::int64 nextShow = 0;
    juce::int64 lastSeen = 0; // a clock earlier than this makes every check fail
    bool disabled = false;

    bool operator== (const SupportState& other) const noexcept
    {
        return firstSeen == other.firstSeen && nextShow == other.nextShow && lastSeen == other.lastSeen
            && disabled == other.disabled;
    }
};

inline constexpr juce::int64 supportReminderPeriodMs = 604800000; // 7 days
// The latest time the schedule accepts, so that a time plus one period never overflows.
inline constexpr juce::int64 latestSupportTimeMs = std::numeric_limits<juce::int64>::max() - supportReminderPeriodMs;

inline constexpr const char* supportStateFileName = "support-v1.txt";
inline constexpr const char* supportStateLockName = "support-state.lock";
inline constexpr const char* supportVisibleLockName = "support-visible.lock";

// Reads folder/"support-v1.txt" into state (which the caller passes all zero). True with the
// state unchanged when there is no file; false for a link, an unreadable or malformed file.
bool readState (const juce::File& folder, SupportState& state);

// Replaces folder/"support-v1.txt" with the state through a temporary file and one atomic,
// durable move. False when the file is read-only or anything fails; the old file is then intact.
bool writeState (const juce::File& folder, const SupportState& state);

// writeState with its final move replaced (tests stop a writer between the write and the move).
using StateFileMove = std::function<bool (const juce::File& temporary, const juce::File& target)>;
bool writeState (const juce::File& folder, const SupportState& state, const StateFileMove& move);
}
