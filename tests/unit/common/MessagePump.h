#pragma once

namespace quimber::test
{
// Runs the messages waiting on the message thread's queue (posted callAsync calls and the
// like), at most limit of them, without blocking; returns how many ran.
int dispatchPendingMessages (int limit = 1000);
} // namespace quimber::test
