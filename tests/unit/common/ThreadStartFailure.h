#pragma once

namespace quimber::test
{
// While alive, starting a thread fails as it does when the system is out of threads
// (pthread_create returns EAGAIN, so std::thread throws std::system_error). The test binary
// replaces pthread_create for this; a sanitizer build, whose runtime owns pthread_create,
// cannot, and available() is false there.
class ScopedThreadStartFailure
{
public:
    ScopedThreadStartFailure();
    ~ScopedThreadStartFailure();

    static bool available() noexcept;
};
} // namespace quimber::test
