/*
 * Converts whole audio buffers from one sample rate to another. resampleBuffer checks the
 * arguments and the memory budget, fetches the calling thread's filter table and hands both
 * buffers to convertAll, which splits the output into ranges for worker threads. The table is
 * finished before any worker starts and is only read afterwards, so the workers share it without a
 * lock. resampledLength sets the output length, and a negative result from it makes resampleBuffer
 * return false.
 */
#include "engine/audio/SampleRateConverter.h"

#include "engine/audio/HugePages.h"
#include "engine/audio/ResamplerKernels.h"
#include "engine/audio/WorkerThreads.h"

#include <atomic>
#include <cmath>
#include <new>
#include <vector>

namespace
{
using quimber::resampler::KernelTable;

// Output samples below which one more thread costs more than it saves.
constexpr int minChunk = 1 << 16;

bool rateUsable (double r) { return quimber::isUsableSampleRate (r); }

// One table per calling thread, kept between calls so that repeating the last ratio costs no
// rebuild. Workers must be passed the caller's table, since calling this from another thread gives
// that thread's own.
KernelTable& threadTable()
{
    thread_local KernelTable table;
    return table;
}

// Output ranges are independent: large conversions are spread over threads. Every output
// sample is computed the same way whatever the split.
void convertAll (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, double ratio,
                 const KernelTable& table, int threads)
{
    const int channels = input.getNumChannels();
    const int64_t inLength = input.getNumSamples();
    const int64_t outLength = output.getNumSamples();

    const int workers = threads > 0 ? threads : quimber::resamplerThreadCount (outLength);
    // 200,000 output samples hold three full chunks of 65,536, so at most three are made; below
    // one full chunk the limit raises 0 to 1.
    const int chunks = (int) juce::jlimit<int64_t> (1, workers, outLength / minChunk);
    const auto kernel = quimber::resampler::widestKernel();

    // Channel pointers are taken here, once: getWritePointer also marks the buffer as not clear,
    // which the worker threads must not do concurrently.
    std::vector<const float*> inputs ((size_t) channels);
    std::vector<float*> outputs ((size_t) channels);
    for (int c = 0; c < channels; ++c)
    {
        inputs[(size_t) c] = input.getReadPointer (c);
        outputs[(size_t) c] = output.getWritePointer (c);
    }

    std::atomic<int> next { 0 };
    quimber::runWorkers (chunks, [&] (int)
    {
        // Each fetch_add hands a chunk number out once. Neighbouring ranges share the same
        // boundary expression, so nothing is skipped or written twice: 200,000 samples in three
        // chunks split at 66,666 and 133,333.
        for (int chunk = next.fetch_add (1); chunk < chunks; chunk = next.fetch_add (1))
            quimber::resampler::convertRange (kernel, inputs.data(), inLength, outputs.data(), channels,
                                              outLength * chunk / chunks, outLength * (chunk + 1) / chunks, ratio, table);
    });
}
} // namespace

namespace quimber
{
int64_t resampledLength (int64_t sourceLength, double sourceRate, double targetRate)
{
    if (! rateUsable (sourceRate) || ! rateUsable (targetRate) || sourceLength < 1)
        return -1;
    if (std::abs (sourceRate - targetRate) < 0.01)
        return sourceLength;
    const double ratio = sourceRate / targetRate;
    // Rounded up so that the last part of the source is covered: 1,000 samples from 48,000 to
    // 44,100 Hz give 918.75, hence 919.
    const double length = std::ceil ((double) sourceLength / ratio);
    // Buffers count samples in an int; the negated test also turns away NaN.
    if (! (length <= 2147483647.0))
        return -1;
    return (int64_t) length;
}

// Gives 0 for an unusable rate, and 46 for 48,000 to 44,100 Hz.
int resamplerTapCount (double sourceRate, double targetRate)
{
    if (! rateUsable (sourceRate) || ! rateUsable (targetRate))
        return 0;
    return 2 * quimber::resampler::halfWidthFor (sourceRate / targetRate);
}

int resamplerThreadCount (int64_t outputFrames)
{
    return (int) juce::jlimit<int64_t> (1, quimber::usableCpuCount(), outputFrames / minChunk);
}
} // namespace quimber

bool resampleBuffer (const juce::AudioBuffer<float>& source, double sourceRate, double targetRate,
                     juce::AudioBuffer<float>& destination, int threads)
{
    if (! rateUsable (sourceRate) || ! rateUsable (targetRate))
        return false;
    const int channels = source.getNumChannels();
    const int inLength = source.getNumSamples();
    if (channels < 1 || inLength < 1)
        return false;

    const bool inPlace = (&source == &destination);

    try
    {
        if (std::abs (sourceRate - targetRate) < 0.01)
        {
            if (! inPlace)
            {
                if ((int64_t) channels * inLength * (int64_t) sizeof (float) > quimber::maxAudioBufferBytes)
                    return false;
                destination.makeCopyOf (source);
            }
            return true;
        }

        const int64_t outLength64 = quimber::resampledLength (inLength, sourceRate, targetRate);
        if (outLength64 < 0)
            return false;

        // Budget every allocation before touching anything: the result plus the copy of an in-place source.
        const int64_t outBytes = (int64_t) channels * outLength64 * (int64_t) sizeof (float);
        const int64_t copyBytes = inPlace ? (int64_t) channels * inLength * (int64_t) sizeof (float) : 0;
        if (outBytes > quimber::maxAudioBufferBytes || outBytes + copyBytes > 2 * quimber::maxAudioBufferBytes)
            return false;

        const double ratio = sourceRate / targetRate;
        KernelTable& table = threadTable();
        if (! table.build (ratio))
            return false;

        const int outLength = (int) outLength64;

        // The result is built aside and moved in, so a failure leaves the destination as it was.
        juce::AudioBuffer<float> result;
        const juce::AudioBuffer<float>* input = &source;
        juce::AudioBuffer<float> inputCopy;
        if (inPlace)
        {
            // The filter reads samples on both sides of each position, so writing over its own
            // input would spoil later reads. That could happen when close rates leave the length
            // unchanged and the result goes straight into the destination.
            inputCopy.makeCopyOf (source);
            input = &inputCopy;
        }

        if (destination.getNumChannels() == channels && destination.getNumSamples() == outLength)
        {
            convertAll (*input, destination, ratio, table, threads);
            return true;
        }

        // Left uncleared, because convertAll writes every sample.
        result.setSize (channels, outLength, false, false, false);
        quimber::adviseHugePages (result);
        convertAll (*input, result, ratio, table, threads);

        destination = std::move (result);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}
