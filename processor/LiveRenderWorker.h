#pragma once

#include "engine/curves/LiveCurveApplication.h"
#include "engine/curves/LiveCurves.h"
#include "engine/records/RenderedTake.h"
#include "processor/MidiPerformance.h"
#include "processor/TakePlayer.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// One re-render request, copied into the worker.
struct LiveRenderJob
{
    std::shared_ptr<const quimber::RenderedTake> take;
    quimber::LiveCurves curves;  // their bypass flag decides; snap plays no part
    double timingMin = 0.0;      // milliseconds
    double timingMax = 0.0;
    double deviceRate = 44100.0; // the rate the asset and the player buffer are made for
    std::int64_t generation = 0; // set by LiveRenderWorker::submit
};

// What the worker publishes. Complete only when both playerBuffer and asset are present; an output
// lacking either is a failed render.
struct LiveRenderOutput
{
    LiveRenderJob job;
    LiveRenderResult result;
    std::unique_ptr<PlayerBuffer> playerBuffer; // the take's audio at the device rate, keepPosition false
    std::shared_ptr<const quimber::MidiPerformance::Asset> asset;
};

// Re-renders a take with its live curves on one background thread. Holds at most one waiting job
// (a newer submit replaces it) and publishes only the output of the newest job.
//
// Every member function is for the message thread. The render reads only the take's arrangement
// and WAV; the take's value trees belong to the message thread, so everything the worker is done
// with that still holds a take is put aside and freed by the next call from the message thread
// rather than on the worker.
class LiveRenderWorker
{
public:
    // The re-render step; applyLiveCurves unless a test puts something else in.
    using RenderFunction = std::function<LiveRenderResult (const std::shared_ptr<const quimber::RenderedTake>& take,
                                                           const quimber::LiveCurves& curves,
                                                           double timingMinMs,
                                                           double timingMaxMs)>;

    // Called on the worker thread, outside the lock, after each job has ended (published or not);
    // lets tests order their calls after the worker's.
    using JobEndedFunction = std::function<void()>;

    explicit LiveRenderWorker (RenderFunction renderStep = {}, JobEndedFunction jobEnded = {});
    ~LiveRenderWorker(); // stops and joins the thread when the owner has not

    LiveRenderWorker (const LiveRenderWorker&) = delete;
    LiveRenderWorker& operator= (const LiveRenderWorker&) = delete;

    // Replaces the waiting job, discards an untaken result and starts the thread on first use.
    // Returns the job's generation, or 0 when the job will never run (stopped, or no thread).
    std::int64_t submit (LiveRenderJob job);

    // Drops the waiting job and an untaken result; a render in progress is discarded when it ends.
    void cancel();

    // With waitForResult, first waits while no result exists and a job is waiting or rendering.
    // Null when there is no result.
    std::unique_ptr<LiveRenderOutput> takeResult (bool waitForResult);

    // A job rendering or waiting, or a result not yet taken.
    bool isBusy();

    // Drops the waiting job, lets a running render finish, joins the thread and discards the result.
    // After it no job runs. Safe to call more than once.
    void stop();

private:
    static constexpr int asideSlots = 4;
    using AsideOutputs = std::array<std::unique_ptr<LiveRenderOutput>, asideSlots>;

    void run();
    void render (LiveRenderOutput& output) const;

    AsideOutputs takeAsideLocked() noexcept;
    std::optional<LiveRenderJob> dropPendingLocked() noexcept;

    const RenderFunction renderFunction;
    const JobEndedFunction jobEndedFunction;

    std::mutex lock;
    std::condition_variable wake;

    LiveRenderJob pendingJob;
    bool hasPendingJob = false;
    std::unique_ptr<LiveRenderOutput> result;
    std::thread thread;
    bool stopping = false;
    bool busy = false;
    std::uint64_t generation = 0;

    // Outputs the worker discarded, waiting to be freed on the message thread. The worker discards
    // at most two outputs between two calls (the one it was rendering and the one that was waiting),
    // so the slots never run out; if they did, the worker would free the output itself.
    AsideOutputs aside;
    int asideCount = 0;
};
