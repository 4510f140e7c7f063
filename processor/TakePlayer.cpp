/*
 * Plays one loop on the audio thread while loops are prepared and freed on another. install puts a
 * buffer in pendingBuffer with an atomic exchange; process adopts it at the start of a block,
 * places readPosition from the host or lets it run on, then renders with linear interpolation.
 * Buffers the audio thread has finished with go through retiredFifo, and the next install or the
 * destructor deletes them, so process itself never frees memory. A replacement that keeps the
 * position is crossfaded over 3 ms if the player was sounding, and no further loop is adopted
 * until that fade is gone.
 */
#include "processor/TakePlayer.h"

#include "engine/audio/SampleRateConverter.h"
#include "processor/FifoSlots.h"

#include <cmath>

namespace
{
bool isEmpty (const PlayerBuffer& b) { return b.audio.getNumChannels() < 1 || b.audio.getNumSamples() < 1; }

// Linear interpolation of one channel at a wrapped position; the neighbour wraps around the loop.
struct ReadPoint
{
    int i0 = 0, i1 = 0;
    float t = 0.0f;

    ReadPoint (double position, int length)
    {
        // The last sample blends into the first: with length 10, position 9.25 gives i0 = 9, i1 =
        // 0, t = 0.25. Length must be at least 1, or the modulo divides by zero.
        i0 = juce::jlimit (0, length - 1, (int) position);
        i1 = (i0 + 1) % length;
        t = (float) juce::jlimit (0.0, 1.0, position - (double) i0);
    }

    float read (const float* data) const noexcept { return data[i0] + t * (data[i1] - data[i0]); }
};

// How far the host's musical position may stray from where the loop ran on before the player
// re-places it: a tick of a host that counts 960 per beat, twice the rounding of one that counts 1920.
constexpr double hostSyncToleranceBeats = 1.0 / 960.0;

// Whether the position the host's ppq gives lies within the tolerance of the one the loop ran on to,
// measured the short way round the loop.
bool agreesWithHost (double target, double position, double length, double beats)
{
    // Shifting by half a loop before wrapping gives the signed short way: length 1000, target 5
    // and position 995 give 510 - 500 = 10, not -990. With 4 beats in 96000 samples the tolerance
    // is 25 samples.
    const double drift = TakePlayer::wrapPosition (target - position + 0.5 * length, length) - 0.5 * length;
    return std::abs (drift) <= hostSyncToleranceBeats / beats * length;
}

float loopValue (const juce::AudioBuffer<float>& audio, const ReadPoint& p, int outChannel, int outChannels)
{
    const int channels = audio.getNumChannels();
    // A mono output gets the average of the first two channels. Otherwise an output channel beyond
    // the loop's last one repeats that last one, so a mono loop fills both sides.
    if (outChannels == 1 && channels >= 2)
        return 0.5f * (p.read (audio.getReadPointer (0)) + p.read (audio.getReadPointer (1)));
    return p.read (audio.getReadPointer (juce::jmin (outChannel, channels - 1)));
}
} // namespace

std::unique_ptr<PlayerBuffer> makePlayerBuffer()
{
    return std::make_unique<PlayerBuffer>();
}

TakePlayer::TakePlayer() = default;

TakePlayer::~TakePlayer()
{
    // The four places that can own a buffer are emptied here; process must no longer be running.
    delete pendingBuffer.exchange (nullptr);
    freeRetired();
    delete currentBuffer;
    delete fadingBuffer;
}

double TakePlayer::wrapPosition (double position, double length)
{
    if (! std::isfinite (position) || ! std::isfinite (length) || length <= 0.0)
        return 0.0;
    double r = std::fmod (position, length);
    if (r < 0.0)
        r += length;
    // A tiny negative remainder plus length can round up to length itself, so the range is checked
    // again; callers rely on a result below length.
    return (std::isfinite (r) && r >= 0.0 && r < length) ? r : 0.0;
}

double TakePlayer::beatsPerLoop (int lengthSamples, double rate, double bpm)
{
    // Whole bars of four beats, never fewer than one: 96000 samples at 48 kHz and 120 bpm last 2
    // s, which is 4 beats or 1 bar. A quarter bar rounds to 0 and is raised to 4 beats.
    const double bars = (double) lengthSamples / rate * bpm / 60.0 * 0.25;
    if (! std::isfinite (bars))
        return 4.0;
    return (double) juce::jmax<long long> (4, 4 * std::llround (bars));
}

void TakePlayer::prepare (double rate)
{
    rate = quimber::usableDeviceRate (rate);
    deviceRate = rate;
    preparedRate = rate;
    // The gain ramp lasts 5 ms, 240 samples at 48 kHz. Loaded loops stay as they are: process
    // makes up for a changed device rate through its step.
    gain.reset ((int) std::floor (rate * 0.005));
    readPosition = 0.0;
    timeContinuity = false;
    playheadPosition = -1.0;
}

void TakePlayer::resetTransport() noexcept
{
    timeContinuity = false;
    playheadPosition = -1.0;
}

// On false the buffer still belongs to the caller, which is why dropFade clears its pointer only
// on success.
bool TakePlayer::retire (PlayerBuffer* buffer) noexcept
{
    return buffer == nullptr || quimber::pushToFifo (retiredFifo, retiredBuffers, buffer);
}

void TakePlayer::freeRetired()
{
    quimber::drainFifo (retiredFifo, retiredBuffers, [] (PlayerBuffer*& b) { delete std::exchange (b, nullptr); });
}

void TakePlayer::dropFade() noexcept
{
    if (fadingBuffer != nullptr && retire (fadingBuffer))
        fadingBuffer = nullptr;
}

void TakePlayer::install (std::unique_ptr<PlayerBuffer> buffer)
{
    freeRetired();
    // The exchange gives a waiting buffer to either this thread or the audio thread, never both.
    // One that was not adopted yet is replaced and deleted here, so the latest install wins.
    delete pendingBuffer.exchange (buffer.release());
}

// Any rejected input or failed resampling returns false before install, leaving the playing and
// pending loops untouched. Tempos from 40 to 300 are accepted, both ends included.
bool TakePlayer::loadAudio (const juce::AudioBuffer<float>& source, double sourceRate, double bpm)
{
    if (source.getNumChannels() < 1 || source.getNumSamples() < 1)
        return false;
    if (! std::isfinite (sourceRate) || sourceRate <= 0.0)
        return false;
    if (! std::isfinite (bpm) || bpm < 40.0 || bpm > 300.0)
        return false;

    auto buffer = makePlayerBuffer();
    const double rate = preparedRate.load();
    if (! resampleBuffer (source, sourceRate, rate, buffer->audio))
        return false;
    buffer->sampleRate = rate;
    buffer->bpm = bpm;
    buffer->keepPosition = false;
    install (std::move (buffer));
    return true;
}

void TakePlayer::adoptPending() noexcept
{
    // Two free slots: the old loop and a rejected empty buffer can both be retired in this block.
    if (fadingBuffer != nullptr || retiredFreeSlots() < 2)
        return;

    PlayerBuffer* incoming = pendingBuffer.exchange (nullptr);
    if (incoming == nullptr)
        return;

    double newPosition = 0.0;
    if (currentBuffer != nullptr)
    {
        if (incoming->keepPosition)
        {
            const double oldLength = currentBuffer->audio.getNumSamples();
            const double newLength = incoming->audio.getNumSamples();
            // Keeps the same fraction of the loop: 24000 of 96000 becomes 12000 of 48000. The
            // division holds because an empty buffer never stays current.
            newPosition = wrapPosition (readPosition, oldLength) * newLength / oldLength;
            // A playhead of 0 or more means the last block sounded; a silent player has nothing to
            // fade from.
            if (playheadPosition.load() >= 0.0)
            {
                fadingBuffer = currentBuffer;
                fadeLength = juce::jmax (1, (int) (deviceRate * 0.003));
                fadeCounter = 0;
            }
            else
            {
                retire (currentBuffer);
            }
        }
        else
        {
            retire (currentBuffer);
        }
    }

    currentBuffer = incoming;
    readPosition = newPosition;
    // Without continuity the block now starting places the new loop from the host instead of
    // running on from 0.
    if (! incoming->keepPosition)
        timeContinuity = false;

    // An empty buffer works as an unload: the old loop goes too, and process falls silent.
    if (isEmpty (*incoming))
    {
        retire (currentBuffer);
        currentBuffer = nullptr;
        // Nothing to fade into: a fade left running here would never end and block every later adoption.
        if (fadingBuffer != nullptr)
        {
            retire (fadingBuffer);
            fadingBuffer = nullptr;
        }
    }
    else
    {
        silenced = false;
    }

    hasBuffer = currentBuffer != nullptr;
}

void TakePlayer::process (juce::AudioBuffer<float>& out, const Block& block)
{
    const bool hostPlaying = block.hostPlaying;
    const double ppq = block.ppq, hostBpm = block.hostBpm;
    const int64_t timeInSamples = block.timeInSamples;
    const bool timeValid = block.timeValid;
    float newGain = block.gain;

    adoptPending();

    const int numSamples = out.getNumSamples();
    const int outChannels = out.getNumChannels();

    if (! std::isfinite (newGain))
        newGain = 0.0f;
    gain.setTargetValue (newGain);

    const bool ppqOk = block.ppqValid && std::isfinite (ppq);
    out.clear();

    if (silenced.load() || currentBuffer == nullptr)
    {
        timeContinuity = false;
        // Rendering stops here, so an unfinished fade would never complete and would hold up the
        // next adoption, which is what lifts silenced.
        if (silenced.load())
            dropFade();
        hasBuffer = false;
        // The ramp moves on through silence, so sound returns at the gain due by then.
        gain.skip (numSamples);
        playheadPosition = -1.0;
        return;
    }

    const auto& loop = currentBuffer->audio;
    const int length = loop.getNumSamples();
    const double lengthD = (double) length;
    double step = currentBuffer->sampleRate / deviceRate;
    const double beats = beatsPerLoop (length, currentBuffer->sampleRate, currentBuffer->bpm);

    const bool following = hostSync.load() && ! dawMode.load();
    const bool followingHost = following && hostPlaying;

    if (followingHost && std::isfinite (hostBpm) && hostBpm > 0.0)
    {
        // Loop samples per output sample at the host's tempo: 4 beats in 96000 samples at 120 bpm
        // and 48 kHz give 1, and 60 bpm gives 0.5, which also lowers the pitch.
        const double stepHost = hostBpm / 60.0 / beats / deviceRate * lengthD;
        if (std::isfinite (stepHost) && stepHost > 0.0)
            step = stepHost;
    }

    if (followingHost)
    {
        // The host takes over from the preview, so the loop goes quiet when the host stops instead
        // of playing on.
        previewPlaying = false;
        const bool contiguous = timeValid && timeContinuity.load() && timeInSamples >= lastHostTime
                                && timeInSamples - lastHostTime == (int64_t) lastBlockLength;
        if (ppqOk)
        {
            // Hosts that count ticks give ppq rounded to their grid: placing the loop on it every
            // block would jump by up to a tick. While the host runs on without a gap and its ppq
            // stays within the tolerance, the loop runs on too; a locate, a loop or drift re-places it.
            const double target = wrapPosition (ppq / beats, 1.0) * lengthD;
            if (! (contiguous && agreesWithHost (target, readPosition, lengthD, beats)))
                readPosition = target;
        }
        else if (timeValid && ! contiguous)
        {
            // Without ppq the place is counted from the host's sample time at the current step,
            // and only after a gap. Wrapping the step first keeps the product smaller without
            // changing the result modulo the length.
            readPosition = wrapPosition (wrapPosition (step, lengthD) * (double) timeInSamples, lengthD);
        }
    }

    const bool sounding = followingHost || previewPlaying.load();
    if (! sounding)
    {
        gain.skip (numSamples);
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float g = gain.getNextValue();
            // The step is added after each sample without wrapping, so between blocks readPosition
            // may stand at or past the end.
            readPosition = wrapPosition (readPosition, lengthD);
            const ReadPoint p (readPosition, length);

            float w = 1.0f;
            const juce::AudioBuffer<float>* old = nullptr;
            ReadPoint pf (0.0, 1);
            if (fadingBuffer != nullptr)
            {
                // Counting before use makes the weight run from 1/fadeLength to exactly 1. The old
                // loop is read at the same fraction of its own length.
                ++fadeCounter;
                w = (float) fadeCounter / (float) fadeLength;
                old = &fadingBuffer->audio;
                const double oldLength = (double) old->getNumSamples();
                pf = ReadPoint (wrapPosition (oldLength * readPosition / lengthD, oldLength), old->getNumSamples());
            }

            for (int c = 0; c < outChannels; ++c)
            {
                float value = loopValue (loop, p, c, outChannels);
                if (old != nullptr)
                    value = (1.0f - w) * loopValue (*old, pf, c, outChannels) + w * value;
                const float sample = g * value;
                out.setSample (c, i, std::isfinite (sample) ? sample : 0.0f);
            }

            // Dropped only after all channels have used this sample's weight. adoptPending made
            // sure of free slots before the fade began, so retiring it here finds room.
            if (fadingBuffer != nullptr && fadeCounter >= fadeLength)
                dropFade();

            readPosition += step;
        }
    }

    timeContinuity = followingHost && timeValid;
    lastHostTime = timeInSamples;
    lastBlockLength = numSamples;

    if (followingHost || previewPlaying.load())
    {
        playheadPosition = wrapPosition (readPosition, lengthD) / lengthD;
    }
    else
    {
        // A fade advances only while sounding, so a stopped player drops it to let the next loop
        // in.
        dropFade();
        playheadPosition = -1.0;
    }
}
