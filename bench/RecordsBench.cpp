// Storing and reloading a take: 4 bars at 120 BPM and 48 kHz (384,000 frames) as a 24-bit
// stereo WAV, 64 events of one step each with their own stereo audio, and 5,000 or 65,536
// slices for each source. The round trip (tree written, then read back as a playable take) is
// the figure to watch; write, read, the same take without slices and the XML text round trip
// are shown for context.
#include <benchmark/benchmark.h>

#include "engine/records/RenderedTake.h"
#include "engine/records/TakeOverview.h"
#include "engine/audio/WavEncoding.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <map>
#include <memory>

namespace
{
// Builds synthetic takes that are the same on every run and times their conversion to a ValueTree,
// back from it, and through XML text. The four benchmarks get their take from bigTake, which
// builds one per slice count and keeps it, so building is not timed. Only the slice count changes
// between arguments; audio and events stay the same, and the difference against 0 slices is what
// the slices cost.
constexpr double rate = 48000.0;
constexpr int frames = 384000;
// frames must divide evenly by this: 384,000 / 64 gives 6,000 frames, a sixteenth note at 120 BPM.
// With a remainder the events would stop short of the take's end.
constexpr int steps = 64;


quimber::RenderedTake makeTake (int slicesPerSource)
{
    {
        quimber::RenderedTake t;
        juce::AudioBuffer<float> audio (2, frames);
        std::uint32_t state = 1;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
            {
                state = state * 1664525u + 1013904223u;
                // The top 24 bits fit a float exactly and give noise within ±0.05, so the peak
                // stays below 0.45. The generator runs on from the left channel into the right, so
                // the two share the sine but not the noise.
                audio.setSample (c, i, 0.4f * std::sin (0.003f * (float) i) + 0.1f * ((float) (state >> 8) / 16777216.0f - 0.5f));
            }

        t.wav = quimber::encodeWav (audio, rate, 24);
        t.rate = t.rateA = t.rateB = rate;
        t.pattern = "1020102011021202";
        t.styleName = "Bench";
        // The largest unsigned 32-bit value, which a signed 32-bit field could not hold.
        t.seed = 4294967295u;
        t.takeId = "0123456789abcdef0123456789abcdef";
        t.controls.setProperty ("groove", 35.0, nullptr);

        auto& a = t.arrangement;
        a.frames = frames;
        a.rate = rate;
        a.bpm = 120.0;
        a.seed = t.seed;
        a.profileId = "bench";
        const int step = frames / steps;

        for (int i = 0; i < steps; ++i)
        {
            quimber::Event e;
            e.id = 1 + i;
            e.start = i * step;
            e.length = step;
            e.source = i % 2;
            e.out = 1000000;
            e.fade = 64;
            e.velocity = 0.8f;
            e.gain = 1.0f;
            e.gridStep = i;
            // Copied from start and length, so these lines must follow the ones that set them. The
            // event therefore counts as unmoved, while its velocity of 0.8 differs from the base
            // 0.7.
            e.baseStart = e.editStart = e.start;
            e.baseLength = e.editLength = e.length;
            e.baseVelocity = 0.7f;
            // Planar layout: the left channel fills floats 0 to 5,999 and the right 6,000 to
            // 11,999. The last event reads from frame 378,000 up to the end of the audio.
            e.audio.resize (2 * (std::size_t) step);
            std::copy (audio.getReadPointer (0, e.start), audio.getReadPointer (0, e.start) + step, e.audio.begin());
            std::copy (audio.getReadPointer (1, e.start), audio.getReadPointer (1, e.start) + step, e.audio.begin() + step);
            a.events.push_back (std::move (e));
        }

        for (int s = 0; s < 2; ++s)
        {
            auto& list = t.slices[(std::size_t) s];
            list.resize ((std::size_t) slicesPerSource);

            for (std::size_t i = 0; i < list.size(); ++i)
            {
                auto& slice = list[i];
                // Slices lie end to end, 800 frames each. With 65,536 of them the last ends at
                // frame 52,428,800, far past the take's 384,000, so these positions must not be
                // used to index the take's audio.
                slice.start = (std::int64_t) i * 800;
                slice.end = slice.start + 800;
                slice.length = 800;
                slice.index = slice.source = s;
                slice.energy = 0.01f * (float) (i % 100);
                slice.strength = 0.3f;
                slice.density = 1200.0f + (float) i;
                slice.brightness = 0.4f;
                slice.crest = 3.5f;
                slice.low = 0.5f;
                slice.mid = 0.3f;
                slice.high = 0.2f;
            }
        }

        // Reads the encoded WAV, so it has to come after t.wav is filled.
        t.overview = computeTakeOverview (t.wav);
        return t;
    }
}

// The take with the argument's number of slices per source (0: none, to show what slices cost).
const quimber::RenderedTake& bigTake (const benchmark::State& state)
{
    // Map entries do not move when others are added, so references handed out earlier stay valid
    // until the program exits.
    static std::map<int, quimber::RenderedTake> takes;
    const auto slices = (int) state.range (0);
    auto it = takes.find (slices);
    if (it == takes.end())
        it = takes.emplace (slices, makeTake (slices)).first;
    return it->second;
}

void BM_TakeRoundTrip (benchmark::State& state)
{
    const auto& take = bigTake (state);

    for (auto _ : state)
    {
        const auto tree = quimber::RenderedTake::toValueTree (take);
        auto back = quimber::RenderedTake::fromValueTree (tree, false);

        // Comparing slice counts catches a reload that drops slices; for argument 0 both sides are
        // 0.
        if (back == nullptr || ! back->arrangement.isValid() || back->slices[1].size() != take.slices[1].size())
            state.SkipWithError ("the take did not reload whole");

        benchmark::DoNotOptimize (back);
    }
}

void BM_TakeWrite (benchmark::State& state)
{
    const auto& take = bigTake (state);

    for (auto _ : state)
    {
        // The tree is destroyed at the end of each pass, so freeing it is part of the measured
        // time.
        auto tree = quimber::RenderedTake::toValueTree (take);
        benchmark::DoNotOptimize (tree);
    }
}

void BM_TakeRead (benchmark::State& state)
{
    // Written once before the loop, so only reading is timed and each pass reads the same tree.
    const auto tree = quimber::RenderedTake::toValueTree (bigTake (state));

    for (auto _ : state)
    {
        auto back = quimber::RenderedTake::fromValueTree (tree, false);
        benchmark::DoNotOptimize (back);
    }
}

// Through XML text as the UI state stores it: every property becomes text and is parsed back.
void BM_TakeXmlRoundTrip (benchmark::State& state)
{
    const auto& take = bigTake (state);

    for (auto _ : state)
    {
        const auto text = quimber::RenderedTake::toValueTree (take).toXmlString();
        const auto xml = juce::parseXML (text);
        // parseXML returns null for text it cannot parse; passing that on as a null take lets the
        // check below report it.
        auto back = xml != nullptr ? quimber::RenderedTake::fromValueTree (juce::ValueTree::fromXml (*xml), false) : nullptr;

        if (back == nullptr || ! back->arrangement.isValid())
            state.SkipWithError ("the take did not reload whole");

        benchmark::DoNotOptimize (back);
    }
}
} // namespace

BENCHMARK (BM_TakeRoundTrip)->Unit (benchmark::kMillisecond)->Arg (5000)->Arg (quimber::maxSlicesPerSource)->Arg (0)->Repetitions (5)->DisplayAggregatesOnly (true);
BENCHMARK (BM_TakeWrite)->Unit (benchmark::kMillisecond)->Arg (quimber::maxSlicesPerSource)->Arg (0);
BENCHMARK (BM_TakeRead)->Unit (benchmark::kMillisecond)->Arg (quimber::maxSlicesPerSource)->Arg (0);
// A fixed three iterations, instead of letting the library repeat this long text conversion until
// its minimum time is reached.
BENCHMARK (BM_TakeXmlRoundTrip)->Unit (benchmark::kMillisecond)->Arg (quimber::maxSlicesPerSource)->Iterations (3);
