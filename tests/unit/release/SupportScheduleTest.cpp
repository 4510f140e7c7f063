// POSIX only: files, processes and the environment as Linux and macOS have them.
#ifndef _WIN32

#include "platform/SharedFile.h"
#include "release/SupportState.h"
#include "release/SupportStateStore.h"

#include "../common/ChildStep.h"

#include <gtest/gtest.h>

using tremwick::release::SupportState;
using tremwick::release::SupportStateStore;

namespace
{
constexpr juce::int64 period = 604800000;
constexpr juce::int64 t0 = 1700000000000;

class SupportScheduleTest : public ::testing::Test
{
protected:
    juce::TemporaryFile folderHolder;
    juce::File root, shared;

    void SetUp() override
    {
        root = folderHolder.getFile();
        ASSERT_TRUE (root.createDirectory());
        shared = root.getChildFile ("TREMWICK/Shared"); // created by the first check
    }

    void TearDown() override { root.deleteRecursively(); }

    SupportState state() const
    {
        SupportState s;
        EXPECT_TRUE (tremwick::release::readState (shared, s));
        return s;
    }

    juce::String rawState() const { return shared.getChildFile ("support-v1.txt").loadFileAsString(); }

    void writeDueState() const
    {
        ASSERT_TRUE (shared.createDirectory());
        ASSERT_TRUE (tremwick::release::writeState (shared, { t0, t0 + period, t0, false }));
    }
};

// Another process's instance: 1 when it may show the card at the given time; it keeps the card up
// until the process ends.
const ChildStep::Registration showCard ("SupportSchedule.showCard", [] (const juce::StringArray& arguments)
{
    return (new SupportStateStore (juce::File (arguments[0])))->tryShow (arguments[1].getLargeIntValue()) ? 1 : 0;
});
}

TEST_F (SupportScheduleTest, FirstCheckStartsTheClockThenTheCardComesDueAndAnswersRestartIt)
{
    SupportStateStore store (shared);

    // First sighting: only starts the clock (and creates the folder).
    EXPECT_FALSE (store.tryShow (t0));
    EXPECT_EQ (state(), (SupportState { t0, t0 + period, t0, false }));

    // Not yet due: records the check only.
    EXPECT_FALSE (store.tryShow (t0 + period - 1));
    EXPECT_EQ (state(), (SupportState { t0, t0 + period, t0 + period - 1, false }));

    // Due: shown, and this store now holds the card.
    EXPECT_TRUE (store.tryShow (t0 + period));
    EXPECT_TRUE (store.holdsVisibleLock());
    EXPECT_EQ (state(), (SupportState { t0, t0 + period, t0 + period, false }));
    const auto whileShown = rawState();
    EXPECT_FALSE (store.tryShow (t0 + period + 1)); // already shown: no second check
    EXPECT_EQ (rawState(), whileShown);

    // "Not now" (and the close button, and Support) at t1: due again one period later.
    const auto t1 = t0 + period + 5000;
    EXPECT_TRUE (store.recordAnswer (t1, false));
    EXPECT_EQ (state(), (SupportState { t0, t1 + period, t1, false }));
    store.releaseVisibleLock();
    EXPECT_FALSE (store.tryShow (t1 + period - 1));
    EXPECT_TRUE (store.tryShow (t1 + period));

    // "Don't show again": silent for good, and no later check writes anything.
    const auto t2 = t1 + period + 10;
    EXPECT_TRUE (store.recordAnswer (t2, true));
    EXPECT_EQ (state(), (SupportState { t0, t1 + period, t2, true }));
    store.releaseVisibleLock();
    const auto disabled = rawState();
    for (auto later : { t2 + 1, t2 + 100 * period })
        EXPECT_FALSE (store.tryShow (later));
    EXPECT_EQ (rawState(), disabled);

    // Answering again after that changes nothing.
    EXPECT_TRUE (store.recordAnswer (t2 + 5, false));
    EXPECT_EQ (rawState(), disabled);
}

TEST_F (SupportScheduleTest, AClockBeforeTheLastCheckFailsEveryCheckAndWritesNothing)
{
    writeDueState();
    SupportStateStore store (shared);
    ASSERT_TRUE (store.tryShow (t0 + 2 * period));
    const auto shown = rawState();

    // An answer other than "Don't show again" with the clock turned back writes nothing...
    EXPECT_TRUE (store.recordAnswer (t0 + period, false));
    EXPECT_EQ (rawState(), shown);
    store.releaseVisibleLock();

    // ...and no check passes until the clock catches up.
    EXPECT_FALSE (store.tryShow (t0 + 2 * period - 1));
    EXPECT_EQ (rawState(), shown);
    EXPECT_TRUE (store.tryShow (t0 + 2 * period));

    // "Don't show again" with the clock turned back is still recorded; the last check stays.
    EXPECT_TRUE (store.recordAnswer (t0, true));
    EXPECT_EQ (state(), (SupportState { t0, t0 + period, t0 + 2 * period, true }));
}

TEST_F (SupportScheduleTest, TimesOutsideTheUsableRangeAndAnEmptyFolderShowNothingAndCreateNothing)
{
    for (auto now : { juce::int64 (0), juce::int64 (-5), tremwick::release::latestSupportTimeMs + 1,
                      std::numeric_limits<juce::int64>::max(), std::numeric_limits<juce::int64>::min() })
    {
        SupportStateStore store (shared);
        EXPECT_FALSE (store.tryShow (now)) << now;
    }
    EXPECT_FALSE (shared.exists());

    SupportStateStore unusable { juce::File() };
    EXPECT_FALSE (unusable.tryShow (t0));
    EXPECT_FALSE (unusable.recordAnswer (t0, true));

    // The latest usable time still works: its period ends exactly at the largest value.
    SupportStateStore store (shared);
    EXPECT_FALSE (store.tryShow (tremwick::release::latestSupportTimeMs));
    EXPECT_EQ (state().nextShow, std::numeric_limits<juce::int64>::max());
}

TEST_F (SupportScheduleTest, AHeldStateLockRefusesTheCheckAndTheAnswer)
{
    writeDueState();
    SupportStateStore store (shared);
    const auto before = rawState();
    {
        const auto busy = SharedFile::acquireLockFile (shared.getChildFile ("support-state.lock"));
        ASSERT_TRUE (busy.isValid());
        EXPECT_FALSE (store.tryShow (t0 + period));
        EXPECT_EQ (rawState(), before);
    }
    ASSERT_TRUE (store.tryShow (t0 + period));
    {
        const auto busy = SharedFile::acquireLockFile (shared.getChildFile ("support-state.lock"));
        EXPECT_FALSE (store.recordAnswer (t0 + period + 1, true));
    }
    EXPECT_FALSE (state().disabled);
}

TEST_F (SupportScheduleTest, TwoStoresInOneProcessShowOneCard)
{
    writeDueState();
    SupportStateStore first (shared), second (shared);

    EXPECT_TRUE (first.tryShow (t0 + period));
    const auto shown = rawState();
    EXPECT_FALSE (second.tryShow (t0 + period + 1));
    EXPECT_FALSE (second.holdsVisibleLock());
    EXPECT_EQ (rawState(), shown); // the refused instance writes nothing

    // The card closes with its editor (no answer): the other instance may show it at once.
    first.releaseVisibleLock();
    EXPECT_TRUE (second.tryShow (t0 + period + 2));
    EXPECT_FALSE (first.tryShow (t0 + period + 3));
}

TEST_F (SupportScheduleTest, AnotherProcessCannotShowTheCardWhileOneIsShown)
{
    writeDueState();

    // Another process shows the card first and keeps it up.
    {
        const auto folder = shared.getFullPathName();
        ChildStep other (showCard, { folder, juce::String (t0 + period) });
        ASSERT_EQ (other.result(), 1);
        const auto shown = rawState();

        SupportStateStore here (shared);
        EXPECT_FALSE (here.tryShow (t0 + period + 1));
        EXPECT_EQ (rawState(), shown);

        other.release(); // that process ends: its lock goes with it
        EXPECT_TRUE (here.tryShow (t0 + period + 2));

        // Now this process shows it, and a new process is refused.
        const auto nowShown = rawState();
        ChildStep third (showCard, { folder, juce::String (t0 + period + 3) });
        EXPECT_EQ (third.result(), 0);
        third.release();
        EXPECT_EQ (rawState(), nowShown);
    }
}

#endif
