// Loading a 20-minute stereo 44.1 kHz MP3 (lame, 192 kbit/s, with its tag) as a source, side by
// side with Debian's mpg123 decoding the same file as a whole process (`mpg123 -q -w /dev/null`:
// every frame decoded and written as 16-bit WAV to nowhere). Ours is the loader alone (the scan of
// every frame, the decode into float audio in a fresh buffer of 423 MB, whose pages the system must
// zero, and its checks), and then the whole loadSource with transient detection.
// The MP3 is encoded once into bench-cache/ next to the benchmark program and kept for later runs.

#include <benchmark/benchmark.h>

#include "engine/audio/WavEncoding.h"
#include "engine/audio/WorkerThreads.h"
#include "engine/generation/RemixAudioProcessor.h"
#include "engine/generation/SourceSlots.h"

#include "BenchSignals.h"
#include "BenchTiming.h"

#include <juce_core/juce_core.h>

#include <sys/resource.h>


namespace
{
constexpr double mp3Rate = 44100.0;
constexpr int mp3Frames = 44100 * 60 * 20;

bool runProcess (const juce::StringArray& args, juce::String& output)
{
    juce::ChildProcess process;
    if (! process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return false;
    output = process.readAllProcessOutput();
    return process.waitForProcessToFinish (600000) && process.getExitCode() == 0;
}

// The cached MP3, encoded on first use; an empty file with the reason when that fails.
const juce::File& mp3File (juce::String& failure)
{
    static juce::String why;
    static const juce::File file = []
    {
        const auto cache = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("bench-cache");
        const auto mp3 = cache.getChildFile ("drums-20min-stereo-44k-192k.mp3");
        if (mp3.existsAsFile())
            return mp3;

        if (! cache.createDirectory().wasOk())
        {
            why = "cannot create " + cache.getFullPathName();
            return juce::File();
        }
        const juce::TemporaryFile wav (".wav");
        const auto audio = benchDrumSource (mp3Rate, mp3Frames, 124.0, 0x1357bdfu);
        quimber::writeWavFile (wav.getFile(), audio, mp3Rate, 16);

        const juce::TemporaryFile encoded (mp3);
        juce::String output;
        if (! runProcess ({ "lame", "--quiet", "-b", "192", wav.getFile().getFullPathName(), encoded.getFile().getFullPathName() }, output)
            || ! encoded.overwriteTargetFileWithTemporary())
        {
            why = "lame failed (scripts/setup.sh installs it): " + output;
            return juce::File();
        }
        return mp3;
    }();
    failure = why;
    return file;
}

double childrenCpuSeconds() noexcept
{
    rusage usage {};
    getrusage (RUSAGE_CHILDREN, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_stime.tv_sec
           + ((double) usage.ru_utime.tv_usec + (double) usage.ru_stime.tv_usec) * 1e-6;
}

void BM_DecodeMp3AgainstMpg123 (benchmark::State& state)
{
    juce::String failure;
    const auto& file = mp3File (failure);
    if (file == juce::File())
    {
        state.SkipWithError (failure.toRawUTF8());
        return;
    }

    benchtiming::SideBySide totals;
    for (auto _ : state)
    {
        benchtiming::SideBySide run;
        bool loaded = false;
        run.ours = benchtiming::withWorkers ([&]
        {
            SourceSlots slots;
            loaded = slots.loadFile (file, 0) == SourceSlots::LoadResult::ok && slots.getBuffer (0)->getNumSamples() == mp3Frames;
        });
        run.oursOneThread = run.ours; // CPU time of every thread: the decode's and the finite check's

        juce::String output;
        bool decoded = false;
        const double childCpu = childrenCpuSeconds();
        const double wall = benchtiming::wallSeconds();
        decoded = runProcess ({ "mpg123", "-q", "-w", "/dev/null", file.getFullPathName() }, output);
        run.reference = { benchtiming::wallSeconds() - wall, childrenCpuSeconds() - childCpu };

        if (! loaded || ! decoded)
        {
            state.SkipWithError (! loaded ? "the MP3 was refused or not whole" : "mpg123 failed (scripts/setup.sh installs it)");
            return;
        }
        totals.add (run);
    }

    // One thread decodes; only the check for non-finite samples spreads over the cores (at most 8).
    totals.oursThreads = juce::jlimit (1, 8, quimber::usableCpuCount());
    benchtiming::reportSideBySide (state, totals);
    state.counters["MB"] = (double) file.getSize() / 1.0e6;
}

void BM_LoadMp3Source (benchmark::State& state)
{
    juce::String failure;
    const auto& file = mp3File (failure);
    if (file == juce::File())
    {
        state.SkipWithError (failure.toRawUTF8());
        return;
    }

    double cpu = 0.0;
    size_t slices = 0;
    for (auto _ : state)
    {
        RemixAudioProcessor engine;
        const auto run = benchtiming::withWorkers ([&] { slices = engine.loadSource (file, 0) ? engine.getSlices (0).size() : 0; });
        if (slices == 0)
        {
            state.SkipWithError ("the MP3 was refused");
            return;
        }
        cpu += run.cpu;
    }
    state.counters["slices"] = (double) slices;
    state.counters["cpu_s"] = cpu / (double) state.iterations();
}
} // namespace

BENCHMARK (BM_DecodeMp3AgainstMpg123)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (1)->Repetitions (3)->DisplayAggregatesOnly (true);
BENCHMARK (BM_LoadMp3Source)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (1)->Repetitions (3)->DisplayAggregatesOnly (true);
