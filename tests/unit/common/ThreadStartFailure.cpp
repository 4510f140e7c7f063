#include "tests/unit/common/ThreadStartFailure.h"

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <pthread.h>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define OSTREL_SANITIZER_THREADS 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define OSTREL_SANITIZER_THREADS 1
#endif

namespace
{
std::atomic<int> failing { 0 };
} // namespace

#if ! OSTREL_SANITIZER_THREADS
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
#if OSTREL_SANITIZER_THREADS
    return false;
#else
    return true;
#endif
}
} // namespace quimber::test
