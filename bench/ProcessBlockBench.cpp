// processBlock with a take playing: CPU time of one 64-sample block at 48 kHz. Argument: 0 PLAY
// (free-running), 1 following a playing host that gives exact ppq, 2 one that gives ppq in ticks
// (rounded down to 1/1920 beat).
// Counter realtime_pct: that time as a share of the block's real-time length (1.333 ms).
#include <benchmark/benchmark.h>

#include "engine/audio/WavEncoding.h"
#include "processor/QuimberAudioProcessor.h"

#include <chrono>
#include <cmath>

namespace
{
juce::MemoryBlock fourBarWav (double rate)
{
    const int frames = (int) (rate * 8.0); // 4 bars at 120 BPM
    juce::AudioBuffer<float> audio (2, frames);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            audio.setSample (c, i, 0.5f * (float) std::sin (0.02 * i + c));
    return quimber::encodeWav (audio, rate, 24);
}

class BenchPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

void BM_ProcessBlockTakePlaying (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 64;
    const bool followHost = state.range (0) != 0;
    const bool ticks = state.range (0) == 2;

    QuimberAudioProcessor processor;
    BenchPlayHead playHead;
    playHead.info.setBpm (128.0);
    playHead.info.setIsPlaying (followHost);
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (rate, blockSize);
    if (! processor.installRenderedWav (fourBarWav (44100.0), 120.0)) // converted to the device rate
        state.SkipWithError ("install failed");
    processor.setPreviewPlaying (! followHost);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double ppq = 0.0;
    int64_t time = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        playHead.info.setPpqPosition (ticks ? std::floor (ppq * 1920.0) / 1920.0 : ppq);
        playHead.info.setTimeInSamples (time);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        ppq += blockSize / rate * 128.0 / 60.0;
        time += blockSize;
    }
    const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    state.counters["realtime_pct"] = 100.0 * elapsed / ((double) state.iterations() * blockSize / rate);
}
} // namespace

BENCHMARK (BM_ProcessBlockTakePlaying)->Arg (0)->Arg (1)->Arg (2);
