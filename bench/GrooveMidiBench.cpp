// The groove MIDI file of the largest take (4,096 events, groups of 16 on one tick, the case that
// searches furthest for a channel's next note), and the MIDI handle's idle file written whole to
// the temporary folder as the window does after every take (the write includes its sync to disk).
#include <benchmark/benchmark.h>

#include "editor/export/GrooveMidiFile.h"
#include "editor/export/WholeFileWriter.h"

namespace
{
quimber::Arrangement largestTake()
{
    quimber::Arrangement a;
    a.rate = 48000.0;
    a.bpm = 120.0;
    a.frames = 4096 / 16 * 3000;
    for (int i = 0; i < quimber::Arrangement::maxEvents; ++i)
    {
        quimber::Event e;
        e.id = i + 1;
        e.start = (i / 16) * 3000;
        e.length = 64;
        e.in = 0;
        e.out = 64;
        e.velocity = (float) (i % 127) / 127.0f;
        e.gain = 1.0f;
        e.audio.assign (128, 0.0f);
        e.audio[127] = 0.5f;
        a.events.push_back (std::move (e));
    }
    return a;
}

void BM_GrooveMidiFileLargestTake (benchmark::State& state)
{
    const auto a = largestTake();
    juce::MemoryBlock out;
    for (auto _ : state)
        benchmark::DoNotOptimize (createGrooveMidiFile (a, out, 60).getSize());
    state.counters["bytes"] = (double) out.getSize();
}
BENCHMARK (BM_GrooveMidiFileLargestTake)->Unit (benchmark::kMillisecond);

void BM_GrooveIdleFileWrittenWhole (benchmark::State& state)
{
    juce::MemoryBlock bytes;
    createGrooveMidiFile (largestTake(), bytes, 60);
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ostrel-bench-groove");
    for (auto _ : state)
    {
        const auto f = writeUniqueFile (folder, "Ostrel_groove_", "mid", bytes);
        state.PauseTiming();
        f.deleteFile();
        state.ResumeTiming();
    }
    folder.deleteRecursively();
}
BENCHMARK (BM_GrooveIdleFileWrittenWhole)->Unit (benchmark::kMillisecond);
} // namespace
