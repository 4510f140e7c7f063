/*
 * Builds rendered takes for workflow tests: a filled-in one, by value or behind a shared_ptr, and
 * one that only occupies a chosen number of WAV bytes.
 */
#include "tests/unit/common/WorkflowTestTakes.h"

#include "tests/unit/common/RecordsTestData.h"
#include "tests/unit/common/TestAudio.h"

#include <cmath>

namespace quimber::test
{
RenderedTake makeWorkflowTake (const juce::String& label, float level, double bpm)
{
    RenderedTake take;
    // 2205 frames at 44100 Hz last 50 ms. The level drops to 0.3 in alternate blocks of 200
    // frames: 0 to 199 are loud, 200 to 399 quiet. The channel index shifts the phase, so the two
    // channels differ.
    const auto audio = makeAudio (2, 2205, [level] (int c, int i)
                                  { return level * std::sin (0.05f * (float) i + (float) c) * ((i / 200) % 2 == 0 ? 1.0f : 0.3f); });
    take.wav = makeWav (audio, 44100.0);
    take.styleName = label;
    take.controls.setProperty ("bpm", bpm, nullptr);
    take.arrangement = makeValidArrangement (2, 32);
    take.slices[0] = { makeSlice (0, 100, 0), makeSlice (100, 250, 0) };
    take.slices[1] = { makeSlice (10, 90, 1) };
    take.pattern = "1020102010201020";
    take.seed = 77;
    return take;
}

std::shared_ptr<RenderedTake> makeSharedWorkflowTake (const juce::String& label, float level)
{
    return std::make_shared<RenderedTake> (makeWorkflowTake (label, level));
}

std::shared_ptr<RenderedTake> makeTakeOfSize (std::uint64_t bytes)
{
    auto take = std::make_shared<RenderedTake>();
    take->wav.setSize ((std::size_t) bytes, false);
    return take;
}
} // namespace quimber::test
