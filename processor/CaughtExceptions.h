#pragma once

// Logs the exception being handled, with where it was caught; never throws. Call it only from
// inside a catch block: host-called entry points and worker threads catch everything, log it
// and leave the state as it was, since an exception escaping them ends the host.
void logCaughtException (const char* where) noexcept;
