#pragma once

#include <functional>

namespace quimber::test
{
// Delivers the message thread's pending messages (async updates, timers, modal callbacks) for
// about the given time; works with modal loops switched off.
void pumpMessages (int milliseconds);

// Pumps until done() is true or the time is up; returns done().
bool pumpUntil (const std::function<bool()>& done, int timeoutMilliseconds);

// A display exists (Xvfb or a desktop): windows, focus and modal state can be tested.
bool haveDisplay();
} // namespace quimber::test
