/*
 * Defines pthread_create for the test program: it answers EAGAIN while a ScopedThreadStartFailure
 * lives and otherwise forwards to the next definition, looked up once with dlsym.
 */
#include "tests/unit/common/ThreadStartFailure.h"
#include "tests/unit/common/SanitizerBuild.h"

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <pthread.h>


namespace
{
// A count, not a flag, so scopes can nest: after two begin and one ends, it is 1 and thread starts
// still fail, on every thread.
std::atomic<int> failing { 0 };
} // namespace

#if ! OSTREL_SANITIZER_RUNTIME
extern "C" int pthread_create (pthread_t* thread, const pthread_attr_t* attributes, void* (*start) (void*), void* argument)
{
    using Create = int (*) (pthread_t*, const pthread_attr_t*, void* (*) (void*), void*);
    static const auto real = reinterpret_cast<Create> (::dlsym (RTLD_NEXT, "pthread_create"));
    if (failing.load() > 0 || real == nullptr)
        return EAGAIN;
    return real (thread, attributes, start, argument);
}
#endif

namespace quimber::test
{
ScopedThreadStartFailure::ScopedThreadStartFailure() { ++failing; }
ScopedThreadStartFailure::~ScopedThreadStartFailure() { --failing; }

bool ScopedThreadStartFailure::available() noexcept
{
#if OSTREL_SANITIZER_RUNTIME
    return false;
#else
    return true;
#endif
}
} // namespace quimber::test
