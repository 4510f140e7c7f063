/*
 * Renders a slice of a source buffer into an event's own stereo audio, with gain, velocity and
 * fades applied. The slice bounds are checked first, then the fade length is fitted to the audible
 * part, and both channels are written as fade-in, constant middle and fade-out. The envelope
 * function supplies the value for each of these regions.
 */
#include "engine/EventRendering.h"

#include "engine/GenerationDraws.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace quimber
{
namespace
{
constexpr double halfPi = 1.570796326794896619231321691639751442;
} // namespace

float fadeEnvelope (std::int64_t i, std::int64_t audible, std::int64_t fadeFrames, int fadeMode, float fadeAmount) noexcept
{
    // With fadeFrames 4 the fade-in runs 0, 0.25, 0.5, 0.75 and the fade-out 0.75, 0.5, 0.25, 0.
    // With fadeFrames 0 neither branch is taken inside the audible range, so nothing divides by
    // zero.
    float e = 1.0f;
    if (i < fadeFrames)
        e = (float) i / (float) fadeFrames;
    else if (i >= audible - fadeFrames)
        e = (float) (audible - 1 - i) / (float) fadeFrames;

    if (fadeMode == 0)
        return e;

    float shaped = e;
    if (fadeMode == 1)
        shaped = sinFloat ((double) e * halfPi);
    else if (fadeMode == 2)
        shaped = e * e * (3.0f - 2.0f * e);
    else if (fadeMode == 3)
        shaped = e * e;

    // fadeAmount blends from linear to shaped: e 0.5 in mode 3 with amount 0.5 gives 0.375.
    return std::clamp ((shaped - e) * fadeAmount + e, 0.0f, 1.0f);
}

bool renderEventSamples (const juce::AudioBuffer<float>& source, Event& event)
{
    const std::int64_t n = source.getNumSamples();
    const int channels = source.getNumChannels();
    const std::int64_t in = event.in, out = event.out, length = event.length;

    if (channels < 1 || in < 0 || out > n || in >= out || length < 1 || length > Arrangement::maxFrames)
        return false;

    std::vector<float> audio;

    try
    {
        audio.assign ((size_t) (2 * length), 0.0f);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }

    // When length exceeds the slice, the remaining frames keep the zeros from the allocation.
    const std::int64_t audible = std::min (out - in, length);
    // A fade takes at most a quarter of the audible part, but may be one frame: 100 audible frames
    // with fade 64 give 25.
    const std::int64_t fadeFrames = std::min<std::int64_t> (std::max<std::int64_t> (audible / 4, 1), event.fade);
    const float gain = event.gain;
    const float velocity = event.velocity;

    // Between the fades the envelope is the same for every frame.
    const std::int64_t middleFrom = std::min (fadeFrames, audible);
    const std::int64_t middleTo = std::max (middleFrom, audible - fadeFrames);
    const float middle = middleFrom < middleTo ? fadeEnvelope (middleFrom, audible, fadeFrames, event.fadeMode, event.fadeAmount) : 0.0f;

    for (int c = 0; c < 2; ++c)
    {
        // A mono source feeds both sides; the output holds all left frames, then all right frames.
        const float* src = source.getReadPointer (std::min (c, channels - 1)) + in;
        float* dst = audio.data() + (size_t) c * (size_t) length;

        auto put = [&] (std::int64_t i, float e)
        {
            const float sample = gain * src[i] * velocity * e;
            dst[i] = std::isfinite (sample) ? sample : 0.0f;
        };

        for (std::int64_t i = 0; i < middleFrom; ++i)
            put (i, fadeEnvelope (i, audible, fadeFrames, event.fadeMode, event.fadeAmount));

        for (std::int64_t i = middleFrom; i < middleTo; ++i)
            put (i, middle);

        for (std::int64_t i = middleTo; i < audible; ++i)
            put (i, fadeEnvelope (i, audible, fadeFrames, event.fadeMode, event.fadeAmount));
    }

    // Stored only at the end, so a false return leaves the event untouched.
    event.audio = std::move (audio);
    return true;
}
} // namespace quimber
