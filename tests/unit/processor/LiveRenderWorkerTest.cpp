#include <gtest/gtest.h>

#include "processor/LiveRenderWorker.h"
#include "tests/unit/common/PerformanceTestData.h"
#include "tests/unit/common/TestAudio.h"

#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

using quimber::LiveCurves;
using quimber::RenderedTake;

namespace
{
// A one-shot signal between threads.
class Gate
{
public:
    void open()
    {
        {
            std::lock_guard<std::mutex> guard (mutex);
            isOpen = true;
        }
        cv.notify_all();
    }

    void wait()
    {
        std::unique_lock<std::mutex> guard (mutex);
        cv.wait (guard, [this] { return isOpen; });
    }

    bool opened()
    {
        std::lock_guard<std::mutex> guard (mutex);
        return isOpen;
    }

private:
    std::mutex mutex;
    std::condition_variable cv;
    bool isOpen = false;
};

enum class Failure
{
    none,
    standardException,
    outOfMemory,
    foreignException
};

// A render step the tests steer. A job's tag travels in its timingMax. Each call records its tag,
// opens started[tag], waits for proceed[tag] when the tag is held, fails as told, and opens
// finished[tag] when it returns normally. Configure before the first submit.
struct ScriptedRender
{
    static constexpr int tags = 8;

    std::array<bool, tags> held {};
    std::array<Failure, tags> failure {};
    std::array<Gate, tags> started, proceed, finished;

    std::mutex callsMutex;
    std::vector<int> calls;

    std::vector<int> callsSoFar()
    {
        std::lock_guard<std::mutex> guard (callsMutex);
        return calls;
    }

    LiveRenderWorker::RenderFunction function()
    {
        return [this] (const std::shared_ptr<const RenderedTake>&, const LiveCurves&, double, double timingMax)
        {
            const auto tag = (int) timingMax;
            {
                std::lock_guard<std::mutex> guard (callsMutex);
                calls.push_back (tag);
            }
            started[(size_t) tag].open();

            if (held[(size_t) tag])
                proceed[(size_t) tag].wait();

            switch (failure[(size_t) tag])
            {
                case Failure::standardException: throw std::runtime_error ("render failed on purpose");
                case Failure::outOfMemory:       throw std::bad_alloc();
                case Failure::foreignException:  throw 42;
                case Failure::none:              break;
            }

            finished[(size_t) tag].open();
            return LiveRenderResult {};
        };
    }
};

LiveRenderJob taggedJob (int tag, std::shared_ptr<const RenderedTake> take = std::make_shared<RenderedTake>())
{
    LiveRenderJob job;
    job.take = std::move (take);
    job.timingMax = tag;
    job.deviceRate = 48000.0;
    return job;
}

int tagOf (const LiveRenderOutput& output)
{
    return (int) output.job.timingMax;
}

// A take whose last owner runs onReleased after deleting it.
std::shared_ptr<const RenderedTake> watchedTake (std::function<void()> onReleased)
{
    return std::shared_ptr<const RenderedTake> (new RenderedTake(), [onReleased] (const RenderedTake* take)
                                                {
                                                    delete take;
                                                    onReleased();
                                                });
}

TEST (LiveRenderWorkerConcurrency, NewestJobReplacesTheWaitingOneAndAloneIsPublished)
{
    ScriptedRender script;
    script.held[1] = true;
    LiveRenderWorker worker (script.function());

    const auto first = worker.submit (taggedJob (1));
    script.started[1].wait();
    const auto second = worker.submit (taggedJob (2));
    const auto third = worker.submit (taggedJob (3));

    EXPECT_LT (0, first);
    EXPECT_LT (first, second);
    EXPECT_LT (second, third);
    EXPECT_TRUE (worker.isBusy());

    script.proceed[1].open();
    auto output = worker.takeResult (true);

    ASSERT_NE (output, nullptr);
    EXPECT_EQ (tagOf (*output), 3);
    EXPECT_EQ (output->job.generation, third);
    EXPECT_EQ (script.callsSoFar(), (std::vector<int> { 1, 3 }));
    EXPECT_EQ (worker.takeResult (false), nullptr);
    EXPECT_FALSE (worker.isBusy());
}

TEST (LiveRenderWorkerConcurrency, CancelDuringRenderDiscardsItsOutput)
{
    ScriptedRender script;
    script.held[1] = true;
    LiveRenderWorker worker (script.function());

    worker.submit (taggedJob (1));
    script.started[1].wait();
    worker.cancel();
    EXPECT_TRUE (worker.isBusy()); // the render still runs

    script.proceed[1].open();
    EXPECT_EQ (worker.takeResult (true), nullptr);
    EXPECT_TRUE (script.finished[1].opened()); // the wait lasted until the render ended
    EXPECT_FALSE (worker.isBusy());

    // The worker goes on with later jobs.
    const auto next = worker.submit (taggedJob (2));
    auto output = worker.takeResult (true);
    ASSERT_NE (output, nullptr);
    EXPECT_EQ (output->job.generation, next);
    EXPECT_EQ (script.callsSoFar(), (std::vector<int> { 1, 2 }));
}

TEST (LiveRenderWorkerConcurrency, ExceptionInRenderEndsTheJobWithoutOutput)
{
    for (auto failure : { Failure::standardException, Failure::outOfMemory, Failure::foreignException })
    {
        SCOPED_TRACE ((int) failure);
        ScriptedRender script;
        script.failure[1] = failure;
        LiveRenderWorker worker (script.function());

        worker.submit (taggedJob (1));
        EXPECT_EQ (worker.takeResult (true), nullptr); // returns: the job ended
        EXPECT_FALSE (worker.isBusy());

        // The thread survived the exception.
        worker.submit (taggedJob (2));
        auto output = worker.takeResult (true);
        ASSERT_NE (output, nullptr);
        EXPECT_EQ (tagOf (*output), 2);
        EXPECT_EQ (script.callsSoFar(), (std::vector<int> { 1, 2 }));
    }
}

TEST (LiveRenderWorkerConcurrency, TakeResultWaitsForTheRunningRender)
{
    ScriptedRender script;
    script.held[1] = true;
    LiveRenderWorker worker (script.function());

    const auto generation = worker.submit (taggedJob (1));
    script.started[1].wait();
    EXPECT_EQ (worker.takeResult (false), nullptr);
    EXPECT_TRUE (worker.isBusy());

    std::thread releaser ([&script] { script.proceed[1].open(); });
    auto output = worker.takeResult (true);
    releaser.join();

    ASSERT_NE (output, nullptr);
    EXPECT_EQ (output->job.generation, generation);
    EXPECT_TRUE (script.finished[1].opened());
    EXPECT_FALSE (worker.isBusy());
}

TEST (LiveRenderWorkerConcurrency, SubmitDiscardsAnUntakenResult)
{
    ScriptedRender script;
    script.held[2] = true;
    Gate firstJobEnded;
    std::atomic<int> jobsEnded { 0 };
    LiveRenderWorker worker (script.function(), [&]
                             {
                                 if (++jobsEnded == 1)
                                     firstJobEnded.open();
                             });
    bool firstTakeReleased = false;

    worker.submit (taggedJob (1, watchedTake ([&firstTakeReleased] { firstTakeReleased = true; })));
    firstJobEnded.wait();
    EXPECT_TRUE (worker.isBusy()); // its output waits, untaken
    EXPECT_FALSE (firstTakeReleased);

    const auto second = worker.submit (taggedJob (2));
    EXPECT_TRUE (firstTakeReleased); // the untaken output went with the submit
    script.started[2].wait();
    EXPECT_EQ (worker.takeResult (false), nullptr);

    script.proceed[2].open();
    auto output = worker.takeResult (true);
    ASSERT_NE (output, nullptr);
    EXPECT_EQ (output->job.generation, second);
}

TEST (LiveRenderWorkerConcurrency, StopDropsThePendingJobAndLetsTheRunningOneFinish)
{
    ScriptedRender script;
    script.held[1] = true;
    LiveRenderWorker worker (script.function());
    Gate pendingReleased;

    worker.submit (taggedJob (1));
    script.started[1].wait();
    worker.submit (taggedJob (2, watchedTake ([&pendingReleased] { pendingReleased.open(); })));

    // stop blocks until the render ends; the render is let go once stop has dropped the pending job.
    std::thread owner ([&worker] { worker.stop(); });
    pendingReleased.wait();
    script.proceed[1].open();
    owner.join();

    EXPECT_TRUE (script.finished[1].opened());
    EXPECT_EQ (script.callsSoFar(), std::vector<int> { 1 });
    EXPECT_EQ (worker.takeResult (false), nullptr);
    EXPECT_FALSE (worker.isBusy());

    // After stop nothing runs, nothing is waited for, and stopping again is harmless.
    EXPECT_EQ (worker.submit (taggedJob (3)), 0);
    EXPECT_FALSE (worker.isBusy());
    EXPECT_EQ (worker.takeResult (true), nullptr);
    worker.stop();
    EXPECT_EQ (script.callsSoFar(), std::vector<int> { 1 });
}

TEST (LiveRenderWorkerConcurrency, DestructorStopsAndJoinsWhenTheOwnerDidNot)
{
    ScriptedRender script;
    script.held[1] = true;
    auto worker = std::make_unique<LiveRenderWorker> (script.function());
    Gate pendingReleased;

    worker->submit (taggedJob (1));
    script.started[1].wait();
    worker->submit (taggedJob (2, watchedTake ([&pendingReleased] { pendingReleased.open(); })));

    std::thread owner ([&worker] { worker.reset(); });
    pendingReleased.wait();
    script.proceed[1].open();
    owner.join();

    EXPECT_TRUE (script.finished[1].opened());
    EXPECT_EQ (script.callsSoFar(), std::vector<int> { 1 });

    // Destroying a stopped worker and one that never ran are both fine.
    LiveRenderWorker stopped (script.function());
    stopped.submit (taggedJob (3));
    EXPECT_NE (stopped.takeResult (true), nullptr);
    stopped.stop();
    LiveRenderWorker unused (script.function());
}

// A take whose "Controls" tree has a child the message thread listens to: when the take is freed,
// the child hears of its parent's loss on the thread that freed it.
struct ListenedTake : juce::ValueTree::Listener
{
    std::shared_ptr<RenderedTake> take = std::make_shared<RenderedTake>();
    juce::ValueTree child { "EventCurves" };
    std::thread::id freedOn;

    ListenedTake()
    {
        take->controls.appendChild (child, nullptr);
        child.addListener (this);
    }

    ~ListenedTake() override { child.removeListener (this); }

    void valueTreeParentChanged (juce::ValueTree&) override { freedOn = std::this_thread::get_id(); }
};

TEST (LiveRenderWorkerConcurrency, OutdatedOutputsAreFreedOnTheCallersThread)
{
    ScriptedRender script;
    script.held[1] = true;
    LiveRenderWorker worker (script.function());
    ListenedTake listened;
    const std::weak_ptr<RenderedTake> watched = listened.take;

    worker.submit (taggedJob (1, std::move (listened.take)));
    script.started[1].wait();
    worker.submit (taggedJob (2));
    script.proceed[1].open();
    script.started[2].wait(); // the first job has ended and been discarded by now

    EXPECT_FALSE (watched.expired()); // the worker did not free it
    EXPECT_NE (worker.takeResult (true), nullptr);
    EXPECT_TRUE (watched.expired());
    EXPECT_EQ (listened.freedOn, std::this_thread::get_id());
}

// A small real take: four events at 48 kHz, its WAV the mix of their audio.
std::shared_ptr<RenderedTake> makeSmallTake()
{
    constexpr int frames = 9600;
    std::vector<quimber::Event> events;

    for (int i = 0; i < 4; ++i)
        events.push_back (quimber::test::performanceEvent (i + 1, i * 2400, 400, i % 2, 0.1f * (float) (i + 1), -0.05f * (float) (i + 1)));

    auto arrangement = quimber::test::performanceArrangement (48000.0, frames, 7u, std::move (events));
    arrangement->bpm = 100.0;

    const auto mix = quimber::test::makeAudio (2, frames, [&arrangement] (int ch, int i)
                                               {
                                                   for (const auto& e : arrangement->events)
                                                       if (i >= e.start && i < e.start + e.length)
                                                           return e.audio[(size_t) (ch * e.length + i - e.start)];
                                                   return 0.0f;
                                               });

    auto take = std::make_shared<RenderedTake>();
    take->arrangement = *arrangement;
    take->wav = quimber::test::makeWav (mix, 48000.0);
    take->rate = 48000.0;
    take->seed = 7u;
    take->liveCurves = LiveCurves().toValueTree();
    return take;
}

LiveCurves halfAccent()
{
    LiveCurves curves;
    curves.curves[(size_t) quimber::Curve::accentType].points = { { 0.0, 0.5 }, { 1.0, 0.5 } };
    return curves;
}

TEST (LiveRenderWorkerConcurrency, RealRenderMakesAnOutputForTheDeviceRate)
{
    struct Case
    {
        const char* name;
        bool bypass;
        double deviceRate;
        bool brokenWav;
        bool complete;
        float firstVelocity;
    };

    const Case cases[] = {
        { "curves applied, converted", false, 44100.0, false, true, 0.5f },
        { "bypassed, same rate", true, 48000.0, false, true, 1.0f },
        { "unusable device rate", false, 0.0, false, false, 0.5f },
        { "damaged take WAV", false, 44100.0, true, false, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto take = makeSmallTake();
        if (c.brokenWav)
            take->wav.setSize (40);

        LiveRenderJob job;
        job.take = take;
        job.curves = halfAccent();
        job.curves.bypass = c.bypass;
        job.deviceRate = c.deviceRate;

        LiveRenderWorker worker;
        const auto generation = worker.submit (std::move (job));
        auto output = worker.takeResult (true);

        ASSERT_NE (output, nullptr); // failed renders are published too
        EXPECT_EQ (output->job.generation, generation);
        EXPECT_EQ (output->job.take, take);
        EXPECT_EQ (output->asset != nullptr, c.complete);
        EXPECT_EQ (output->playerBuffer != nullptr, c.complete);

        if (c.brokenWav)
        {
            EXPECT_EQ (output->result.arrangement, nullptr);
            continue;
        }

        ASSERT_NE (output->result.arrangement, nullptr);
        EXPECT_FALSE (output->result.wav.isEmpty());
        EXPECT_FLOAT_EQ (output->result.arrangement->events[0].velocity, c.firstVelocity);

        if (! c.complete)
            continue;

        const auto& asset = *output->asset;
        const auto& buffer = *output->playerBuffer;
        EXPECT_EQ (asset.sampleRate, c.deviceRate);
        EXPECT_EQ (asset.arrangement, output->result.arrangement);
        EXPECT_EQ (buffer.sampleRate, c.deviceRate);
        EXPECT_EQ (buffer.bpm, 100.0);
        EXPECT_FALSE (buffer.keepPosition);
        EXPECT_EQ (buffer.audio.getNumSamples(), (int) std::lround (9600 * c.deviceRate / 48000.0));
        ASSERT_EQ (buffer.audio.getNumChannels(), asset.buffer.getNumChannels());
        ASSERT_EQ (buffer.audio.getNumSamples(), asset.buffer.getNumSamples());

        for (int ch = 0; ch < buffer.audio.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.audio.getNumSamples(); ++i)
                ASSERT_EQ (buffer.audio.getSample (ch, i), asset.buffer.getSample (ch, i));
    }
}

TEST (LiveRenderWorkerConcurrency, RenderLeavesTheTakesTreesToTheMessageThread)
{
    // Run under the thread sanitizer: the message thread edits the take's value trees while the real
    // render works on the same take.
    auto take = makeSmallTake();
    Gate renderStarted;
    LiveRenderWorker worker ([&renderStarted] (const std::shared_ptr<const RenderedTake>& t, const LiveCurves& curves,
                                               double timingMin, double timingMax)
                             {
                                 renderStarted.open();
                                 return applyLiveCurves (t, curves, timingMin, timingMax);
                             });

    LiveRenderJob job;
    job.take = take;
    job.curves = halfAccent();
    job.deviceRate = 48000.0;
    worker.submit (std::move (job));
    renderStarted.wait();

    for (int i = 0; i < 50; ++i)
    {
        take->controls.setProperty ("bpm", 90 + i, nullptr);
        take->liveCurves = halfAccent().toValueTree();
        take->liveCurves.setProperty ("bypass", i % 2, nullptr);
    }

    auto output = worker.takeResult (true);
    ASSERT_NE (output, nullptr);
    EXPECT_NE (output->asset, nullptr);
    EXPECT_NE (output->playerBuffer, nullptr);
}
} // namespace
