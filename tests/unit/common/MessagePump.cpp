/*
 * Runs the message queue from within a test, one message at a time, until a condition holds or the
 * time is up. The clock is read between messages, so a slow one can overrun the limit.
 */
#include "tests/unit/common/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
// The framework's own single-step dispatcher; what its modal loops call.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace quimber::test
{
bool pumpUntil (const std::function<bool()>& done, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    // Asked once more, so a condition met by the last message still counts.
    return done();
}

void pumpMessages (int milliseconds)
{
    pumpUntil ([] { return false; }, milliseconds);
}

bool haveDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}
} // namespace quimber::test
