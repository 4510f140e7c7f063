/*
 * Small stateless decisions for the timer; the caller keeps the scheduled time, the last seen
 * values and the last signature, and passes them in. Negative playhead positions mean silent on
 * the way in and hidden on the way out.
 */
#include "editor/main/TransportRules.h"

#include <cmath>

namespace transport
{
double regenerationTime (double nowMs)
{
    return nowMs + regenerateDelayMs;
}

bool regenerationDue (double scheduledAtMs, double nowMs)
{
    // A time of 0 means nothing is scheduled; without the first test it would count as long
    // overdue.
    return scheduledAtMs > 0.0 && scheduledAtMs <= nowMs;
}

bool followsHostTempo (bool hostSyncEnabled, bool hostBpmValid, float shownBpm, double hostBpm)
{
    return hostSyncEnabled && hostBpmValid && std::abs ((double) shownBpm - hostBpm) > hostTempoThreshold;
}

bool bpmParameterMoved (float lastSeen, float value)
{
    return std::abs ((double) value - (double) lastSeen) > bpmParameterThreshold;
}

int patternIndex (float parameterValue)
{
    // 2.5 becomes 2 and 3.5 becomes 4.
    return (int) std::nearbyint (parameterValue); // the default rounding mode: halves to even
}

bool hostPlayingShown (bool hostSyncEnabled, bool midiTriggerEnabled, bool dawMode, bool hostIsPlaying, bool hasTake)
{
    return hostSyncEnabled && ! midiTriggerEnabled && ! dawMode && hostIsPlaying && hasTake;
}

double sourcePlayhead (double auditionPosition, double rangeStart, double rangeEnd)
{
    // Written as a negation so that NaN, which fails each comparison, hides the playhead too.
    if (! (auditionPosition >= 0.0))
        return -1.0;
    // With a range of 0.2 to 0.6, position 0.5 lies at 0.2 + 0.5 x 0.4 = 0.4 of the source.
    return rangeStart + auditionPosition * (rangeEnd - rangeStart);
}

double takePlayhead (bool sourceAuditioned, double mainPosition, double performancePosition)
{
    if (sourceAuditioned)
        return -1.0;
    return mainPosition < 0.0 ? performancePosition : mainPosition;
}

juce::String stateSignature (const juce::String& controlsXml, std::uint64_t sourceGeneration, std::int64_t takeCounter,
                             bool hostSyncEnabled, bool midiTriggerEnabled, bool autoRemix)
{
    juce::String s;
    s.preallocateBytes ((size_t) controlsXml.getNumBytesAsUTF8() + 48);
    // The colon keeps the two numbers apart: without it, 1 and 23 would give the same text as 12
    // and 3.
    s << controlsXml << juce::String ((juce::uint64) sourceGeneration) << ":" << juce::String ((juce::int64) takeCounter)
      << (hostSyncEnabled ? "H" : "h") << (midiTriggerEnabled ? "M" : "m") << (autoRemix ? "A" : "a");
    return s;
}
} // namespace transport
