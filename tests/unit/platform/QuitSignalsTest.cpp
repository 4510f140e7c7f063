#include "platform/QuitSignals.h"

#include "../common/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <csignal>

namespace
{
// Ignores SIGINT and SIGTERM while it lives, so that a watch that lets one through cannot end the
// test run, and so that the test can see these dispositions come back.
class IgnoredQuitSignals
{
public:
    IgnoredQuitSignals()
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset (&ignore.sa_mask);
        sigaction (SIGINT, &ignore, &previousInt);
        sigaction (SIGTERM, &ignore, &previousTerm);
    }

    ~IgnoredQuitSignals()
    {
        sigaction (SIGINT, &previousInt, nullptr);
        sigaction (SIGTERM, &previousTerm, nullptr);
    }

    static bool ignored (int signal)
    {
        struct sigaction current {};
        sigaction (signal, nullptr, &current);
        return current.sa_handler == SIG_IGN;
    }

private:
    struct sigaction previousInt {}, previousTerm {};
};
} // namespace

TEST (QuitSignals, SignalsBecomeRequestsOnTheMessageThreadAndTheOldHandlersComeBack)
{
    IgnoredQuitSignals ignoredOutside;
    {
        int requests = 0;
        bool allOnMessageThread = true;
        QuitSignals watch ([&]
        {
            ++requests;
            allOnMessageThread = allOnMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        });
        ASSERT_TRUE (watch.isWatching());
        EXPECT_FALSE (IgnoredQuitSignals::ignored (SIGINT));
        EXPECT_FALSE (IgnoredQuitSignals::ignored (SIGTERM));

        // The handler is process-wide: a second watch would take it from the first.
        QuitSignals second ([] { ADD_FAILURE() << "a second watch was called"; });
        EXPECT_FALSE (second.isWatching());

        for (int signal : { SIGINT, SIGTERM, SIGINT })
        {
            requests = 0;
            std::raise (signal);
            std::raise (signal);
            EXPECT_EQ (requests, 0) << "the request ran inside the signal handler";
            EXPECT_TRUE (quimber::test::pumpUntil ([&] { return requests > 0; }, 5000)) << "signal " << signal;
        }
        EXPECT_TRUE (allOnMessageThread);
    }
    EXPECT_TRUE (IgnoredQuitSignals::ignored (SIGINT));
    EXPECT_TRUE (IgnoredQuitSignals::ignored (SIGTERM));

    // A new watch after the first ended works the same.
    int requests = 0;
    QuitSignals again ([&] { ++requests; });
    ASSERT_TRUE (again.isWatching());
    std::raise (SIGTERM);
    EXPECT_TRUE (quimber::test::pumpUntil ([&] { return requests > 0; }, 5000));
}
