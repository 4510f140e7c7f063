#include "engine/audio/SampleRateConverter.h"

#include "engine/audio/WorkerThreads.h"

#include <cmath>
#include <atomic>
#include <new>
#include <thread>
#include <vector>

namespace
{
constexpr int phaseCount = 1024;
constexpr double minRate = 8000.0;
constexpr double maxRate = 384000.0;

// Output samples below which one more thread costs more than it saves.
constexpr int minChunk = 1 << 16;

bool rateUsable (double r) { return std::isfinite (r) && r >= minRate && r <= maxRate; }

struct KernelTable
{
    std::vector<float> coefficients; // taps x (phaseCount + 1), row by row
    double ratio = 0.0;
    int halfWidth = 0;
    int taps = 0;
};

KernelTable& threadTable()
{
    thread_local KernelTable table;
    return table;
}

double cutoffFor (double ratio) { return 0.96 * std::min (1.0, 1.0 / ratio); }
int halfWidthFor (double ratio) { return (int) std::ceil (20.0 / cutoffFor (ratio)); }

bool buildTable (KernelTable& table, double ratio)
{
    if (table.ratio == ratio && ! table.coefficients.empty())
        return true;

    const double cutoff = cutoffFor (ratio);
    const int halfWidth = halfWidthFor (ratio);
    const int taps = 2 * halfWidth;

    try
    {
        table.coefficients.assign ((size_t) taps * (size_t) (phaseCount + 1), 0.0f);
    }
    catch (const std::bad_alloc&)
    {
        table = {};
        return false;
    }

    const double pi = juce::MathConstants<double>::pi;
    for (int p = 0; p <= phaseCount; ++p)
    {
        float* row = table.coefficients.data() + (size_t) p * (size_t) taps;
        for (int k = 0; k < taps; ++k)
        {
            const double t = (double) k - (double) halfWidth + 1.0 - (double) p / (double) phaseCount;
            const double w = 0.42 + 0.5 * std::cos (pi * t / halfWidth) + 0.08 * std::cos (2.0 * pi * t / halfWidth);
            const double x = cutoff * t;
            const double sinc = (x == 0.0) ? 1.0 : std::sin (pi * x) / (pi * x);
            row[k] = (float) (w * cutoff * sinc);
        }

        double sum = 0.0;
        for (int k = 0; k < taps; ++k)
            sum += (double) row[k];
        const float norm = (float) sum;
        for (int k = 0; k < taps; ++k)
            row[k] = row[k] / norm;
    }

    table.ratio = ratio;
    table.halfWidth = halfWidth;
    table.taps = taps;
    return true;
}

// Output samples [begin, end) of one channel. Taps outside the input are skipped. The sum runs
// in eight fixed lanes (so it vectorises) combined in a fixed order: the same result on every build.
void convertRange (const float* in, int inLength, float* out, int begin, int end, double ratio, const KernelTable& table)
{
    const int taps = table.taps;
    const int halfWidth = table.halfWidth;
    const float* coefficients = table.coefficients.data();

    for (int j = begin; j < end; ++j)
    {
        const double position = (double) j * ratio;
        const double baseD = std::floor (position);
        const int64_t base = (int64_t) baseD;
        int phase = (int) std::nearbyint ((position - baseD) * (double) phaseCount); // ties to even
        phase = juce::jlimit (0, phaseCount, phase);

        const int64_t first = base - halfWidth + 1;
        const float* row = coefficients + (size_t) phase * (size_t) taps;
        out[j] = quimber::sumTapsInsideInput (in, inLength, first, row, taps);
    }
}

// Channels and output ranges are independent: large conversions are spread over threads.
// Every output sample is computed the same way whatever the split.
void convertAll (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, double ratio,
                 const KernelTable& table, int threads)
{
    const int channels = input.getNumChannels();
    const int inLength = input.getNumSamples();
    const int outLength = output.getNumSamples();

    const int workers = threads > 0 ? threads : quimber::resamplerThreadCount (outLength);
    const int chunksPerChannel = juce::jlimit (1, workers, outLength / minChunk);
    const int jobs = channels * chunksPerChannel;

    // Channel pointers are taken here, once: getWritePointer also marks the buffer as not clear,
    // which the worker threads must not do concurrently.
    std::vector<const float*> inputs ((size_t) channels);
    std::vector<float*> outputs ((size_t) channels);
    for (int c = 0; c < channels; ++c)
    {
        inputs[(size_t) c] = input.getReadPointer (c);
        outputs[(size_t) c] = output.getWritePointer (c);
    }

    auto runJob = [&] (int job)
    {
        const int c = job / chunksPerChannel;
        const int chunk = job % chunksPerChannel;
        const int begin = (int) ((int64_t) outLength * chunk / chunksPerChannel);
        const int end = (int) ((int64_t) outLength * (chunk + 1) / chunksPerChannel);
        convertRange (inputs[(size_t) c], inLength, outputs[(size_t) c], begin, end, ratio, table);
    };

    std::atomic<int> next { 0 };
    quimber::runWorkers (juce::jmin (workers, jobs), [&] (int)
    {
        for (int job = next.fetch_add (1); job < jobs; job = next.fetch_add (1))
            runJob (job);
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
    const double length = std::ceil ((double) sourceLength / ratio);
    if (! (length <= 2147483647.0))
        return -1;
    return (int64_t) length;
}

int resamplerTapCount (double sourceRate, double targetRate)
{
    if (! rateUsable (sourceRate) || ! rateUsable (targetRate))
        return 0;
    return 2 * halfWidthFor (sourceRate / targetRate);
}

int resamplerThreadCount (int64_t outputFrames)
{
    const int hardware = (int) juce::jmax (1u, std::thread::hardware_concurrency());
    return (int) juce::jlimit<int64_t> (1, hardware, outputFrames / minChunk);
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
        if (! buildTable (table, ratio))
            return false;

        const int outLength = (int) outLength64;

        // The result is built aside and moved in, so a failure leaves the destination as it was.
        juce::AudioBuffer<float> result;
        const juce::AudioBuffer<float>* input = &source;
        juce::AudioBuffer<float> inputCopy;
        if (inPlace)
        {
            inputCopy.makeCopyOf (source);
            input = &inputCopy;
        }

        if (destination.getNumChannels() == channels && destination.getNumSamples() == outLength)
        {
            convertAll (*input, destination, ratio, table, threads);
            return true;
        }

        result.setSize (channels, outLength, false, false, false);
        convertAll (*input, result, ratio, table, threads);

        destination = std::move (result);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}
