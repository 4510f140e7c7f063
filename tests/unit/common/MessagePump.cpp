#include "tests/unit/common/MessagePump.h"

namespace juce
{
// The framework's own single step of its dispatch loop (Linux and Windows); the public loop is
// compiled out because modal loops are not permitted.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace quimber::test
{
int dispatchPendingMessages (int limit)
{
    int ran = 0;
    while (ran < limit && juce::dispatchNextMessageOnSystemQueue (true))
        ++ran;
    return ran;
}
} // namespace quimber::test
