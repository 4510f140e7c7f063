#include "processor/LiveRenderWorker.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <exception>
#include <new>
#include <system_error>
#include <utility>

namespace
{
constexpr double rateTolerance = 0.01;
}

LiveRenderWorker::LiveRenderWorker (RenderFunction renderStep, JobEndedFunction jobEnded)
    : renderFunction (renderStep ? std::move (renderStep) : RenderFunction (applyLiveCurves)),
      jobEndedFunction (std::move (jobEnded))
{
}

LiveRenderWorker::~LiveRenderWorker()
{
    stop();
}

std::int64_t LiveRenderWorker::submit (LiveRenderJob job)
{
    // Declared before the guard, so what they hold is freed after the lock is released.
    AsideOutputs released;
    std::unique_ptr<LiveRenderOutput> discarded;
    std::lock_guard<std::mutex> guard (lock);
    released = takeAsideLocked();

    if (stopping)
        return 0;

    if (! thread.joinable())
    {
        try
        {
            thread = std::thread ([this] { run(); });
        }
        catch (const std::system_error&)
        {
            juce::Logger::writeToLog ("Live render: the worker thread could not be started");
            return 0;
        }
    }

    job.generation = (std::int64_t) ++generation;
    std::swap (pendingJob, job); // a replaced job leaves with the parameter, after the lock
    hasPendingJob = true;
    discarded = std::move (result);
    wake.notify_all();
    return pendingJob.generation;
}

void LiveRenderWorker::cancel()
{
    AsideOutputs released;
    std::optional<LiveRenderJob> dropped;
    std::unique_ptr<LiveRenderOutput> discarded;
    std::lock_guard<std::mutex> guard (lock);
    released = takeAsideLocked();

    ++generation;
    dropped = dropPendingLocked();
    discarded = std::move (result);
    wake.notify_all();
}

std::unique_ptr<LiveRenderOutput> LiveRenderWorker::takeResult (bool waitForResult)
{
    AsideOutputs released;
    std::unique_lock<std::mutex> guard (lock);

    if (waitForResult)
        wake.wait (guard, [this] { return result != nullptr || (! hasPendingJob && ! busy); });

    released = takeAsideLocked();
    return std::move (result);
}

bool LiveRenderWorker::isBusy()
{
    AsideOutputs released;
    std::lock_guard<std::mutex> guard (lock);
    released = takeAsideLocked();
    return busy || hasPendingJob || result != nullptr;
}

void LiveRenderWorker::stop()
{
    {
        AsideOutputs released;
        std::optional<LiveRenderJob> dropped;
        std::lock_guard<std::mutex> guard (lock);
        stopping = true;
        released = takeAsideLocked();
        dropped = dropPendingLocked();
        wake.notify_all();
    }

    // stop runs on the owner's thread, never on the worker, so joining cannot deadlock on itself.
    if (thread.joinable())
        thread.join();

    AsideOutputs released;
    std::unique_ptr<LiveRenderOutput> discarded;
    std::lock_guard<std::mutex> guard (lock);
    released = takeAsideLocked();
    discarded = std::move (result);
}

LiveRenderWorker::AsideOutputs LiveRenderWorker::takeAsideLocked() noexcept
{
    AsideOutputs taken;

    for (int i = 0; i < asideCount; ++i)
        taken[(size_t) i] = std::move (aside[(size_t) i]);

    asideCount = 0;
    return taken;
}

std::optional<LiveRenderJob> LiveRenderWorker::dropPendingLocked() noexcept
{
    if (! hasPendingJob)
        return std::nullopt;

    hasPendingJob = false;
    return std::optional<LiveRenderJob> (std::move (pendingJob));
}

void LiveRenderWorker::render (LiveRenderOutput& output) const
{
    const auto& job = output.job;
    output.result = renderFunction (job.take, job.curves, job.timingMin, job.timingMax);

    if (output.result.arrangement == nullptr)
        return;

    auto asset = quimber::MidiPerformance::buildAsset (output.result.wav, output.result.arrangement, job.deviceRate);

    // With an unusable device rate the asset keeps the file's rate; installing it would play at the
    // wrong speed, so it counts as a failed render.
    if (asset == nullptr || ! (std::abs (asset->sampleRate - job.deviceRate) < rateTolerance))
        return;

    auto buffer = makePlayerBuffer();
    buffer->audio.makeCopyOf (asset->buffer);
    buffer->sampleRate = asset->sampleRate;
    buffer->bpm = output.result.arrangement->bpm;
    buffer->keepPosition = false; // the processor sets it when it installs the buffer

    output.asset = std::move (asset);
    output.playerBuffer = std::move (buffer);
}

void LiveRenderWorker::run()
{
    for (;;)
    {
        std::unique_ptr<LiveRenderOutput> output;
        {
            std::unique_lock<std::mutex> guard (lock);
            wake.wait (guard, [this] { return stopping || hasPendingJob; });

            if (stopping)
                return;

            hasPendingJob = false;

            try
            {
                output = std::make_unique<LiveRenderOutput>();
            }
            catch (const std::bad_alloc&)
            {
                // The job stays behind in pendingJob (freed by the message thread) and never runs.
                wake.notify_all();
                continue;
            }

            output->job = std::move (pendingJob);
            busy = true;
        }

        // The render runs unlocked on the job's own copies; the take is shared read-only.
        bool rendered = false;

        try
        {
            render (*output);
            rendered = true;
        }
        catch (const std::exception& e)
        {
            juce::Logger::writeToLog ("Live render failed: " + juce::String (e.what()));
        }
        catch (...)
        {
            juce::Logger::writeToLog ("Live render failed");
        }

        // Used only if the aside slots were full, which the callers' pattern rules out.
        std::unique_ptr<LiveRenderOutput> lastResort;
        {
            std::lock_guard<std::mutex> guard (lock);
            busy = false;

            if (rendered && output->job.generation == (std::int64_t) generation)
                std::swap (result, output); // output now holds the older untaken result, if any

            // Whatever this thread drops may hold the last reference to a take, whose value trees
            // the message thread owns: it is freed there.
            if (output != nullptr)
            {
                if (asideCount < asideSlots)
                    aside[(size_t) asideCount++] = std::move (output);
                else
                    lastResort = std::move (output);
            }

            wake.notify_all();
        }

        if (jobEndedFunction)
        {
            try
            {
                jobEndedFunction();
            }
            catch (...)
            {
            }
        }
    }
}
