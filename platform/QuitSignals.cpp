#include "platform/QuitSignals.h"

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/juce_events.h>

 #include <atomic>
 #include <cerrno>
 #include <csignal>
 #include <iterator>
 #include <fcntl.h>
 #include <unistd.h>

namespace
{
// Ctrl+C in the terminal, kill (logout, shutdown), the terminal closed.
constexpr int watchedSignals[] = { SIGINT, SIGTERM, SIGHUP };
constexpr std::size_t numWatched = std::size (watchedSignals);

// Started with the hang-up ignored (nohup), the process is meant to outlive its terminal. Ignoring
// it loses nothing: the app keeps running, and its session is saved when it ends another way.
bool leftAlone (int signal)
{
    if (signal != SIGHUP)
        return false;
    struct sigaction current {};
    return sigaction (signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// Both ends of the wake-up pipe stay open for the life of the process: a handler still running on
// another thread as a watch ends must never write into a descriptor that was closed and reused.
std::atomic<int> wakeReadEnd { -1 };
std::atomic<int> wakeWriteEnd { -1 };
static_assert (std::atomic<int>::is_always_lock_free, "read inside a signal handler");

std::atomic<bool> watching { false };

// Runs on whichever thread the signal lands on: only async-signal-safe calls.
void wakeMessageLoop (int)
{
    const auto savedErrno = errno;
    const char byte = 'q';
    // When the pipe is full a wake-up is already waiting, so a failed write loses nothing.
    [[maybe_unused]] const auto written = ::write (wakeWriteEnd.load(), &byte, 1);
    errno = savedErrno;
}

bool openWakePipe()
{
    if (wakeReadEnd.load() >= 0)
        return true;

    int ends[2];
    if (::pipe2 (ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    wakeReadEnd = ends[0];
    wakeWriteEnd = ends[1];
    return true;
}

void drainWakePipe()
{
    char bytes[64];
    while (::read (wakeReadEnd.load(), bytes, sizeof (bytes)) > 0)
    {
    }
}
} // namespace

struct QuitSignals::Watch
{
    struct sigaction previous[numWatched] {};
    bool taken[numWatched] {};
};

QuitSignals::QuitSignals (std::function<void()> onQuitRequested)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Without a message loop nobody would ever act on a signal that no longer ends the process.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr || watching.exchange (true))
        return;

    if (! openWakePipe())
    {
        watching = false;
        return;
    }

    // A wake-up left from an earlier watch is no request to this one.
    drainWakePipe();

    watch = std::make_unique<Watch>();
    juce::LinuxEventLoop::registerFdCallback (wakeReadEnd.load(), [request = std::move (onQuitRequested)] (int)
    {
        drainWakePipe();
        if (request)
            request();
    });

    struct sigaction action {};
    action.sa_handler = wakeMessageLoop;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < numWatched; ++i)
        if (! leftAlone (watchedSignals[i]))
            watch->taken[i] = sigaction (watchedSignals[i], &action, &watch->previous[i]) == 0;
}

QuitSignals::~QuitSignals()
{
    if (watch == nullptr)
        return;

    for (std::size_t i = 0; i < numWatched; ++i)
        if (watch->taken[i])
            sigaction (watchedSignals[i], &watch->previous[i], nullptr);
    juce::LinuxEventLoop::unregisterFdCallback (wakeReadEnd.load());
    watch.reset();
    watching = false;
}

#else

struct QuitSignals::Watch
{
};

QuitSignals::QuitSignals (std::function<void()>) {}

QuitSignals::~QuitSignals() = default;

#endif

bool QuitSignals::isWatching() const noexcept
{
    return watch != nullptr;
}
