#include "platform/QuitSignals.h"

#include "../common/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <csignal>

namespace
{
std::atomic<int> outsideHangups { 0 };

void countOutsideHangup (int)
{
    ++outsideHangups;
}

void setDisposition (int signal, void (*handler) (int), struct sigaction* previous)
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset (&action.sa_mask);
    sigaction (signal, &action, previous);
}

void (*dispositionOf (int signal)) (int)
{
    struct sigaction current {};
    sigaction (signal, nullptr, &current);
    return current.sa_handler;
}

// While it lives, no quit signal that a watch lets through can end the test run, and the test can
// see these dispositions come back when a watch ends: SIGINT and SIGTERM are ignored (a script's
// background job starts with SIGINT ignored, and the watch takes it all the same), SIGHUP has a
// handler that counts (an ignored hang-up is left alone, see below).
class OutsideDispositions
{
public:
    OutsideDispositions()
    {
        setDisposition (SIGINT, SIG_IGN, &previousInt);
        setDisposition (SIGTERM, SIG_IGN, &previousTerm);
        setDisposition (SIGHUP, countOutsideHangup, &previousHup);
        outsideHangups = 0;
    }

    ~OutsideDispositions()
    {
        sigaction (SIGINT, &previousInt, nullptr);
        sigaction (SIGTERM, &previousTerm, nullptr);
        sigaction (SIGHUP, &previousHup, nullptr);
    }

    static bool inPlace()
    {
        return dispositionOf (SIGINT) == SIG_IGN && dispositionOf (SIGTERM) == SIG_IGN
               && dispositionOf (SIGHUP) == countOutsideHangup;
    }

private:
    struct sigaction previousInt {}, previousTerm {}, previousHup {};
};
} // namespace

TEST (QuitSignals, SignalsBecomeRequestsOnTheMessageThreadAndTheOldHandlersComeBack)
{
    OutsideDispositions outside;
    {
        int requests = 0;
        bool allOnMessageThread = true;
        QuitSignals watch ([&]
        {
            ++requests;
            allOnMessageThread = allOnMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        });
        ASSERT_TRUE (watch.isWatching());
        EXPECT_NE (dispositionOf (SIGINT), SIG_IGN);
        EXPECT_NE (dispositionOf (SIGTERM), SIG_IGN);
        EXPECT_NE (dispositionOf (SIGHUP), countOutsideHangup) << "the hang-up is not watched";

        // The handler is process-wide: a second watch would take it from the first.
        QuitSignals second ([] { ADD_FAILURE() << "a second watch was called"; });
        EXPECT_FALSE (second.isWatching());

        // Ctrl+C, kill, the terminal closed.
        for (int signal : { SIGINT, SIGTERM, SIGHUP, SIGINT })
        {
            requests = 0;
            std::raise (signal);
            std::raise (signal);
            EXPECT_EQ (requests, 0) << "the request ran inside the signal handler";
            EXPECT_TRUE (quimber::test::pumpUntil ([&] { return requests > 0; }, 5000)) << "signal " << signal;
        }
        EXPECT_TRUE (allOnMessageThread);
        EXPECT_EQ (outsideHangups.load(), 0) << "the hang-up went past the watch";
    }
    EXPECT_TRUE (OutsideDispositions::inPlace());

    // A new watch after the first ended works the same.
    int requests = 0;
    QuitSignals again ([&] { ++requests; });
    ASSERT_TRUE (again.isWatching());
    std::raise (SIGTERM);
    EXPECT_TRUE (quimber::test::pumpUntil ([&] { return requests > 0; }, 5000));
    requests = 0;
    std::raise (SIGHUP);
    EXPECT_TRUE (quimber::test::pumpUntil ([&] { return requests > 0; }, 5000)) << "SIGHUP";
}

// Started with the hang-up ignored (`nohup`), the app is meant to outlive its terminal: the watch
// leaves SIGHUP ignored and still takes the other two.
TEST (QuitSignals, AHangUpIgnoredWhenTheWatchStartsStaysIgnored)
{
    OutsideDispositions outside;
    struct sigaction hangUpBefore {};
    setDisposition (SIGHUP, SIG_IGN, &hangUpBefore);
    {
        int requests = 0;
        QuitSignals watch ([&] { ++requests; });
        ASSERT_TRUE (watch.isWatching());
        EXPECT_EQ (dispositionOf (SIGHUP), SIG_IGN);

        std::raise (SIGHUP);
        quimber::test::pumpMessages (200);
        EXPECT_EQ (requests, 0) << "an ignored hang-up became a quit request";

        std::raise (SIGTERM);
        EXPECT_TRUE (quimber::test::pumpUntil ([&] { return requests > 0; }, 5000));
    }
    EXPECT_EQ (dispositionOf (SIGHUP), SIG_IGN);
    sigaction (SIGHUP, &hangUpBefore, nullptr);
}
