/*
 * Turns an event's span of source audio into its own stereo block with gain, velocity and fades
 * applied. renderEventSamples checks the span, tabulates fadeEnvelope once per fade position, then
 * writes each channel as fade-in, middle and fade-out. The event is changed only by the final
 * move, so each earlier exit, running out of memory included, leaves it as it was.
 */
#include "engine/generation/EventRendering.h"

#include "engine/generation/GenerationDraws.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace quimber
{
namespace
{
constexpr double halfPi = 1.570796326794896619231321691639751442;
} // namespace

// With fadeFrames 0 neither ramp is taken for frames in [0, audible), so nothing is divided by
// zero. fadeAmount blends from the linear ramp (0) to the curve (1): at e = 0.5 mode 3 gives 0.25,
// so an amount of 0.5 returns 0.375.
float fadeEnvelope (std::int64_t i, std::int64_t audible, std::int64_t fadeFrames, int fadeMode, float fadeAmount) noexcept
{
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

    const std::int64_t audible = std::min (out - in, length);
    // With 1000 audible frames and a fade of 400 this is min(250, 400) = 250, so the tail starts
    // at frame 750. A negative fade becomes 0.
    const std::int64_t fadeFrames = std::max<std::int64_t> (0, std::min<std::int64_t> (std::max<std::int64_t> (audible / 4, 1), event.fade));
    const float gain = event.gain;
    const float velocity = event.velocity;

    // Frame i < f of the fade-in and frame audible - 1 - i of the fade-out share one envelope
    // value (audible - f >= f always holds), and between the fades it is the same for every
    // frame; so the shaped envelope is computed once per fade position, not per frame and channel.
    std::vector<float> fadeTable;
    try
    {
        fadeTable.resize ((size_t) fadeFrames);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }

    for (std::int64_t i = 0; i < fadeFrames; ++i)
        fadeTable[(size_t) i] = fadeEnvelope (i, audible, fadeFrames, event.fadeMode, event.fadeAmount);

    const std::int64_t tailFrom = audible - fadeFrames;
    const float middle = fadeFrames < tailFrom ? fadeEnvelope (fadeFrames, audible, fadeFrames, event.fadeMode, event.fadeAmount) : 0.0f;

    for (int c = 0; c < 2; ++c)
    {
        // A mono source feeds its one channel to both sides; channels past the second are not
        // read.
        const float* src = source.getReadPointer (std::min (c, channels - 1)) + in;
        float* dst = audio.data() + (size_t) c * (size_t) length;

        auto put = [&] (std::int64_t i, float e)
        {
            const float sample = gain * src[i] * velocity * e;
            dst[i] = std::isfinite (sample) ? sample : 0.0f;
        };

        for (std::int64_t i = 0; i < std::min (fadeFrames, audible); ++i)
            put (i, fadeTable[(size_t) i]);

        for (std::int64_t i = fadeFrames; i < tailFrom; ++i)
            put (i, middle);

        // The table is read backwards here: in the example above, frame 750 takes entry 249 and
        // frame 999 takes entry 0.
        for (std::int64_t i = std::max (fadeFrames, tailFrom); i < audible; ++i)
            put (i, fadeTable[(size_t) (audible - 1 - i)]);
    }

    event.audio = std::move (audio);
    return true;
}
} // namespace quimber
