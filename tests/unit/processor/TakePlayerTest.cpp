/*
 * Checks how TakePlayer turns installed loops and a per-block description of the host into audio,
 * using synthetic loops whose samples reveal what was read. A loop handed over with install is
 * taken up by a later process call, and the position carries on from block to block, so the order
 * and size of blocks matter within a test. Index ramps show the read position, constants show
 * which loop sounds, and noise exposes small shifts. The last part simulates whole host runs and
 * compares their output in decibels or against the host's own position.
 */
#include <gtest/gtest.h>

#include "tests/unit/common/AllocationCounter.h"
#include "tests/unit/common/TestAudio.h"
#include "processor/TakePlayer.h"

#include <cmath>
#include <optional>

using quimber::test::makeAudio;

namespace
{
// Builds a loop whose ownership passes to the player through install. With keep set, the player
// continues at the same fraction of the new loop as it had reached in the old one.
std::unique_ptr<PlayerBuffer> loop (int channels, int frames, double rate, double bpm,
                                    const std::function<float (int, int)>& fn, bool keep = false)
{
    auto b = makePlayerBuffer();
    b->audio = makeAudio (channels, frames, fn);
    b->sampleRate = rate;
    b->bpm = bpm;
    b->keepPosition = keep;
    return b;
}

// Index ramp: sample i holds i * scale, so the output tells where the player reads.
std::function<float (int, int)> ramp (float scale) { return [scale] (int, int i) { return (float) i * scale; }; }
std::function<float (int, int)> constant (float v) { return [v] (int, int) { return v; }; }

// Owns the output samples, unlike TakePlayer::Block, which describes the transport. JUCE leaves
// new buffer samples undefined, so a silence check needs process to have written them.
struct Block
{
    juce::AudioBuffer<float> audio;
    explicit Block (int n, int channels = 2) : audio (channels, n) {}
};

// Only the gain is set and the host fields keep their defaults, so previewPlaying decides whether
// the loop sounds.
void runFree (TakePlayer& p, juce::AudioBuffer<float>& out, float gain = 1.0f)
{
    TakePlayer::Block block;
    block.gain = gain;
    p.process (out, block);
}

// A block while the host plays: a ppq position and a time when given, the host tempo (0: none).
TakePlayer::Block hostPlaying (std::optional<double> ppq, std::optional<int64_t> time, double bpm)
{
    TakePlayer::Block block;
    block.hostPlaying = true;
    // Zero is a real position, so a missing ppq or time is told by its valid flag and not by the
    // number.
    block.ppq = ppq.value_or (0.0);
    block.ppqValid = ppq.has_value();
    block.timeInSamples = time.value_or (0);
    block.timeValid = time.has_value();
    block.hostBpm = bpm;
    return block;
}

// GoogleTest makes a new fixture for each test, so no loop or position carries over. At 48 kHz a
// 48 kHz loop advances one sample per output sample when no host tempo changes its speed.
struct PlayerFixture : ::testing::Test
{
    TakePlayer player;
    void SetUp() override { player.prepare (48000.0); }
};
} // namespace

TEST_F (PlayerFixture, SilentWithoutLoopAndUntilPlay)
{
    Block b (64);
    runFree (player, b.audio);
    EXPECT_EQ (b.audio.getMagnitude (0, 64), 0.0f);
    EXPECT_EQ (player.playheadPosition.load(), -1.0);
    EXPECT_FALSE (player.hasBuffer.load());

    // install alone does not set hasBuffer; the next block takes the loop over, even with PLAY
    // off.
    player.install (loop (2, 1000, 48000, 120, constant (0.5f)));
    runFree (player, b.audio);
    EXPECT_TRUE (player.hasBuffer.load());
    EXPECT_EQ (b.audio.getMagnitude (0, 64), 0.0f); // PLAY is off
    EXPECT_EQ (player.playheadPosition.load(), -1.0);

    player.previewPlaying = true;
    runFree (player, b.audio);
    EXPECT_FLOAT_EQ (b.audio.getSample (0, 10), 0.5f);
    EXPECT_DOUBLE_EQ (player.playheadPosition.load(), 64.0 / 1000.0);
}

TEST_F (PlayerFixture, SecondInstallBeforeBlockWins)
{
    player.previewPlaying = true;
    player.install (loop (1, 500, 48000, 120, constant (0.1f)));
    // Replaces the first loop before any block could take it up, so 0.1 must not be heard, not
    // even as a fade.
    player.install (loop (1, 500, 48000, 120, constant (0.2f)));
    Block b (32);
    runFree (player, b.audio);
    EXPECT_FLOAT_EQ (b.audio.getSample (0, 0), 0.2f);
    EXPECT_FLOAT_EQ (b.audio.getSample (1, 31), 0.2f);
}

TEST_F (PlayerFixture, KeepPositionCrossfadesWhileSounding)
{
    player.previewPlaying = true;
    // The scale keeps the ramp below 1, so sample i reads as its fraction of the loop.
    player.install (loop (1, 48000, 48000, 120, ramp (1.0f / 48000.0f)));
    Block b (1000);
    for (int i = 0; i < 36; ++i)
        runFree (player, b.audio);
    ASSERT_DOUBLE_EQ (player.getReadPosition(), 36000.0); // 75 % of the loop

    // The position carries over as a fraction: 36,000 of 48,000 is 75 %, which is 37,500 of
    // 50,000, and one processed sample makes it 37,501.
    player.install (loop (1, 50000, 48000, 120, constant (1.0f), true));
    Block first (1);
    runFree (player, first.audio);
    // First sample: old loop at 36,000 weighted 143/144, new loop weighted 1/144.
    const float w = 1.0f / 144.0f;
    EXPECT_NEAR (first.audio.getSample (0, 0), (1.0f - w) * (36000.0f / 48000.0f) + w * 1.0f, 1e-6f);
    EXPECT_TRUE (player.isCrossfading());
    EXPECT_DOUBLE_EQ (player.getReadPosition(), 37501.0);

    // One fade sample is done, so 143 more complete the 144, which are 3 ms at 48 kHz. The last
    // one gives the new loop its full weight; sample 100 is the 102nd of the fade and still mixes
    // to about 0.93.
    Block rest (143);
    runFree (player, rest.audio);
    EXPECT_FALSE (player.isCrossfading());
    EXPECT_FLOAT_EQ (rest.audio.getSample (0, 142), 1.0f);
    EXPECT_LT (rest.audio.getSample (0, 100), 1.0f);
}

TEST_F (PlayerFixture, KeepPositionWhileStoppedJumpsWithoutFade)
{
    player.previewPlaying = true;
    player.install (loop (1, 48000, 48000, 120, constant (0.3f)));
    Block b (1000);
    for (int i = 0; i < 12; ++i)
        runFree (player, b.audio);
    player.previewPlaying = false;
    runFree (player, b.audio); // stopped: playhead -1, position kept
    ASSERT_DOUBLE_EQ (player.getReadPosition(), 12000.0);

    // 12,000 of 48,000 is a quarter, hence 24,000 of 96,000. The loop is taken over in a stopped
    // block, where nothing sounds that would need a fade, so the later start is at full level from
    // its first sample.
    player.install (loop (1, 96000, 48000, 120, constant (0.7f), true));
    runFree (player, b.audio);
    EXPECT_FALSE (player.isCrossfading());
    EXPECT_DOUBLE_EQ (player.getReadPosition(), 24000.0);
    player.previewPlaying = true;
    runFree (player, b.audio);
    EXPECT_FLOAT_EQ (b.audio.getSample (0, 0), 0.7f);
}

TEST_F (PlayerFixture, PendingDuringCrossfadeWaitsForItsEnd)
{
    player.previewPlaying = true;
    player.install (loop (1, 4800, 48000, 120, constant (0.1f)));
    Block one (1);
    runFree (player, one.audio);
    // Keeping the position while sounding is what starts a fade here; the single-sample block
    // leaves it open for the third loop to arrive in.
    player.install (loop (1, 4800, 48000, 120, constant (0.2f), true));
    runFree (player, one.audio);
    ASSERT_TRUE (player.isCrossfading());
    player.install (loop (1, 4800, 48000, 120, constant (0.9f)));

    Block fade (143); // ends the 144-sample fade
    runFree (player, fade.audio);
    EXPECT_FALSE (player.isCrossfading());
    // Still the second loop at full weight: the waiting one neither cuts the fade short nor enters
    // within the block that ends it.
    EXPECT_FLOAT_EQ (fade.audio.getSample (0, 142), 0.2f);

    runFree (player, one.audio);
    EXPECT_FLOAT_EQ (one.audio.getSample (0, 0), 0.9f);
}

TEST_F (PlayerFixture, EmptyKeepPositionInstallWhileSoundingEndsTheFade)
{
    player.previewPlaying = true;
    player.install (loop (1, 4800, 48000, 120, constant (0.4f)));
    Block b (64);
    runFree (player, b.audio);

    auto empty = makePlayerBuffer();
    // An empty buffer that keeps the position has nothing to fade to. A fade left open here would
    // hold back later loops, as a pending loop waits for its end.
    empty->keepPosition = true;
    player.install (std::move (empty));
    runFree (player, b.audio);
    EXPECT_FALSE (player.isCrossfading());
    EXPECT_FALSE (player.hasBuffer.load());
    EXPECT_EQ (b.audio.getMagnitude (0, 64), 0.0f);

    // The player must still adopt later loops.
    player.install (loop (1, 4800, 48000, 120, constant (0.6f)));
    runFree (player, b.audio);
    EXPECT_TRUE (player.hasBuffer.load());
    EXPECT_FLOAT_EQ (b.audio.getSample (0, 5), 0.6f);
}

TEST_F (PlayerFixture, FollowsHostTempoAndPosition)
{
    // A 2 s loop made at 120 BPM spans 4 beats; at 60 BPM it plays at half speed.
    player.install (loop (1, 96000, 48000, 120, ramp (1.0f)));
    Block b (100);
    // Beat 6 wraps to beat 2 of 4, the middle of the loop at 48,000. At half speed two output
    // samples advance one loop sample, so the 100 samples of this block move the playhead by 50.
    player.process (b.audio, hostPlaying (6.0, 0, 60.0));
    EXPECT_NEAR (b.audio.getSample (0, 0), 48000.0f, 1e-3f);
    EXPECT_NEAR (b.audio.getSample (0, 2), 48001.0f, 1e-3f);
    EXPECT_NEAR (player.playheadPosition.load(), (48000.0 + 50.0) / 96000.0, 1e-9);
    EXPECT_FALSE (player.previewPlaying.load());
}

TEST_F (PlayerFixture, HostWithoutTempoRunsAtOwnSpeedButTakesPpq)
{
    player.install (loop (1, 96000, 48000, 120, ramp (1.0f)));
    Block b (10);
    // A tempo of 0 leaves the speed at one loop sample per output sample. Beat 1 of 4 is sample
    // 24,000; the next block reports beat 2, far from the 24,010 reached, so the player moves to
    // 48,000.
    player.process (b.audio, hostPlaying (1.0, std::nullopt, 0.0));
    EXPECT_NEAR (b.audio.getSample (0, 0), 24000.0f, 1e-3f);
    EXPECT_NEAR (b.audio.getSample (0, 1), 24001.0f, 1e-3f);
    player.process (b.audio, hostPlaying (2.0, std::nullopt, 0.0));
    EXPECT_NEAR (b.audio.getSample (0, 0), 48000.0f, 1e-3f);
}

TEST_F (PlayerFixture, HostTimeWithoutPpqRunsOnAndFollowsJumps)
{
    player.install (loop (1, 96000, 48000, 120, ramp (1.0f)));
    Block b (100);
    // Without ppq the sample time gives the loop position. 1,000 plus a block of 100 makes 1,100
    // the contiguous time; after that 1,200 would be next, so 5,000 is a jump.
    player.process (b.audio, hostPlaying (std::nullopt, 1000, 0.0));
    EXPECT_NEAR (b.audio.getSample (0, 0), 1000.0f, 1e-3f);
    player.process (b.audio, hostPlaying (std::nullopt, 1100, 0.0)); // contiguous
    EXPECT_NEAR (b.audio.getSample (0, 0), 1100.0f, 1e-3f);
    player.process (b.audio, hostPlaying (std::nullopt, 5000, 0.0)); // jump
    EXPECT_NEAR (b.audio.getSample (0, 0), 5000.0f, 1e-3f);
}

TEST_F (PlayerFixture, DawModeIgnoresHostTransport)
{
    player.install (loop (1, 4800, 48000, 120, constant (0.5f)));
    // In DAW Mode a playing host does not start the loop; PLAY has to be on, as the second half
    // shows.
    player.dawMode = true;
    Block b (64);
    player.process (b.audio, hostPlaying (1.0, 0, 120.0));
    EXPECT_EQ (b.audio.getMagnitude (0, 64), 0.0f);
    EXPECT_EQ (player.playheadPosition.load(), -1.0);
    player.previewPlaying = true;
    player.process (b.audio, hostPlaying (1.0, 0, 120.0));
    EXPECT_FLOAT_EQ (b.audio.getSample (0, 3), 0.5f);
}

TEST_F (PlayerFixture, ChannelMapping)
{
    player.previewPlaying = true;
    player.install (loop (1, 100, 48000, 120, constant (0.25f)));
    Block stereo (8, 2);
    runFree (player, stereo.audio);
    EXPECT_FLOAT_EQ (stereo.audio.getSample (0, 4), 0.25f);
    EXPECT_FLOAT_EQ (stereo.audio.getSample (1, 4), 0.25f);

    // A mono output gets the mean of both channels, (0.2 + 0.6) / 2 = 0.4, and not their sum or
    // just the left one.
    player.install (loop (2, 100, 48000, 120, [] (int c, int) { return c == 0 ? 0.2f : 0.6f; }));
    Block mono (8, 1);
    runFree (player, mono.audio);
    EXPECT_FLOAT_EQ (mono.audio.getSample (0, 4), 0.4f);
}

TEST_F (PlayerFixture, NonFiniteGainIsSilent)
{
    player.previewPlaying = true;
    player.install (loop (1, 100, 48000, 120, constant (0.5f)));
    Block b (64);
    runFree (player, b.audio, std::nanf (""));
    // The 5 ms ramp heads for 0: the first samples still sound, then fade.
    EXPECT_LT (b.audio.getSample (0, 63), b.audio.getSample (0, 0));
    // The ramp lasts 240 samples at 48 kHz. The first 64 are spent, so it ends well inside these
    // 480, and the finite check shows that the NaN never enters the running gain.
    Block longer (480);
    runFree (player, longer.audio, std::nanf (""));
    EXPECT_EQ (longer.audio.getSample (0, 479), 0.0f);
    for (int i = 0; i < 480; ++i)
        ASSERT_TRUE (std::isfinite (longer.audio.getSample (0, i)));
}

TEST_F (PlayerFixture, SilencedPlayerStaysQuietUntilNewLoop)
{
    player.previewPlaying = true;
    player.install (loop (1, 100, 48000, 120, constant (0.5f)));
    Block b (16);
    runFree (player, b.audio);
    // The loop is dropped while PLAY stays on. Taking up the next loop clears the flag, so nobody
    // else has to reset it.
    player.silenced = true;
    runFree (player, b.audio);
    EXPECT_EQ (b.audio.getMagnitude (0, 16), 0.0f);
    EXPECT_FALSE (player.hasBuffer.load());
    player.install (loop (1, 100, 48000, 120, constant (0.3f)));
    runFree (player, b.audio);
    EXPECT_FALSE (player.silenced.load());
    EXPECT_FLOAT_EQ (b.audio.getSample (0, 0), 0.3f);
}

TEST (TakePlayerMath, BeatsPerLoopAndWrap)
{
    // The length is rounded to whole bars of four beats, with one bar as the minimum. Seven
    // seconds at 120 BPM are 14 beats or 3.5 bars, giving 16 beats; 24,000 samples are a quarter
    // bar and still give 4.
    EXPECT_EQ (TakePlayer::beatsPerLoop (7 * 48000, 48000, 120), 16.0);
    EXPECT_EQ (TakePlayer::beatsPerLoop (24000, 48000, 120), 4.0);
    EXPECT_EQ (TakePlayer::beatsPerLoop (96000, 48000, 120), 4.0);
    EXPECT_EQ (TakePlayer::beatsPerLoop (5 * 48000, 48000, 120), 12.0); // 2.5 bars: halves go away from zero
}

TEST (TakePlayerMath, WrapPosition)
{
    struct Case { double position, length, expected; };
    // Results lie from 0 up to but not including the length, so 4 in 4 gives 0 and -1 gives 3. A
    // NaN position and a zero, negative or infinite length fall back to 0.
    const Case cases[] = { { 5, 4, 1 }, { -1, 4, 3 }, { 4, 4, 0 }, { std::nan (""), 4, 0 },
                           { 1, 0, 0 }, { 1, -2, 0 }, { 1e300, std::numeric_limits<double>::infinity(), 0 } };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (TakePlayer::wrapPosition (c.position, c.length), c.expected) << c.position << " " << c.length;
}

TEST_F (PlayerFixture, LoadAudioRefusals)
{
    const auto audio = makeAudio (2, 100, constant (0.5f));
    juce::AudioBuffer<float> empty (2, 0);
    EXPECT_FALSE (player.loadAudio (audio, 48000, 39.9));
    EXPECT_FALSE (player.loadAudio (audio, 48000, 300.1));
    EXPECT_FALSE (player.loadAudio (audio, 0, 120));
    EXPECT_FALSE (player.loadAudio (empty, 48000, 120));
    EXPECT_FALSE (player.loadAudio (audio, 4000, 120)); // the conversion refuses the rate
    // A refused load must not leave a loop waiting, which shows only once a block has had the
    // chance to take it up.
    player.previewPlaying = true;
    Block b (16);
    runFree (player, b.audio);
    EXPECT_FALSE (player.hasBuffer.load());

    // 100 samples at 24 kHz become 200 at the player's 48 kHz.
    EXPECT_TRUE (player.loadAudio (audio, 24000, 120));
    // Exactly one pass through the converted loop, so the playhead wraps from 200 of 200 back to
    // 0.
    Block whole (200);
    runFree (player, whole.audio);
    EXPECT_TRUE (player.hasBuffer.load());
    EXPECT_NEAR (whole.audio.getSample (0, 100), 0.5f, 1e-3f);
    EXPECT_NEAR (player.playheadPosition.load(), 0.0, 1e-9);
}

TEST_F (PlayerFixture, ProcessNeverAllocates)
{
    player.install (loop (2, 4800, 48000, 120, constant (0.1f)));
    Block b (256);
    int64_t time = 0;
    auto run = [&] (bool playing)
    {
        // Counts only while process runs, since install is called outside the lambda. Frees count
        // too: a replaced loop must not be deleted inside process.
        quimber::test::AllocationCounter counter;
        // Position and time advance together, at 123 / 60 = 2.05 beats per second, so two playing
        // runs in a row look contiguous to the player.
        auto block = hostPlaying (1.5 + (double) time / 48000.0 * 123.0 / 60.0, time, 123.0);
        block.hostPlaying = block.ppqValid = playing;
        time += 256;
        block.gain = 0.8f;
        player.process (b.audio, block);
        return counter.allocations() + counter.frees();
    };
    EXPECT_EQ (run (false), 0); // adoption
    player.previewPlaying = true;
    EXPECT_EQ (run (false), 0);
    // The 256-sample block covers the whole 144-sample fade, so the run after it checks the state
    // once the old loop is done with.
    player.install (loop (2, 5000, 48000, 120, constant (0.2f), true));
    EXPECT_EQ (run (false), 0); // keep-position crossfade
    EXPECT_EQ (run (false), 0);
    player.install (loop (2, 5000, 48000, 120, constant (0.3f)));
    EXPECT_EQ (run (true), 0); // retire and follow the host
    EXPECT_EQ (run (true), 0); // run on with the host
}

namespace
{
// A host that plays from bar 1: its tempo glides from startBpm to endBpm over the run (or stays),
// and it reports ppq exactly or, as hosts that count ticks do, rounded down to 1/1920 beat.
struct HostRun
{
    double startBpm = 120.0, endBpm = 120.0;
    bool ticks = false;
    int blockSize = 512;
    // Must be set before the tempo or position is asked for, because both divide by it.
    int64_t length = 0; // samples

    static constexpr double rate = 48000.0;

    double bpmAt (int64_t sample) const { return startBpm + (endBpm - startBpm) * (double) sample / (double) length; }
    // Integrates the linear tempo over time. From 120 to 150 BPM in 14.22 s the mean is 135, so
    // the end lies at 135 * 14.22 / 60 = 32 beats.
    double exactPpqAt (int64_t sample) const
    {
        const double t = (double) sample / rate, seconds = (double) length / rate;
        return (startBpm * t + 0.5 * (endBpm - startBpm) * t * t / seconds) / 60.0;
    }
    double ppqAt (int64_t sample) const
    {
        const double ppq = exactPpqAt (sample);
        return ticks ? std::floor (ppq * 1920.0) / 1920.0 : ppq;
    }
    // Only the ppq is rounded; the sample time stays exact, and the tempo is the one at the
    // block's first sample.
    TakePlayer::Block blockAt (int64_t sample) const { return hostPlaying (ppqAt (sample), sample, bpmAt (sample)); }
};

// Eight bars at a steady tempo.
HostRun eightBars (double bpm, bool ticks, int blockSize)
{
    HostRun run { bpm, bpm, ticks, blockSize, 0 };
    // Eight bars are 32 beats: 768,000 samples at 120 BPM and 950,104 at 97 BPM, rounded up.
    run.length = (int64_t) std::ceil (32.0 * 60.0 / bpm * HostRun::rate);
    return run;
}

// White noise: any shift of the read position, even a fraction of a sample, changes it.
float noise (int channel, int i)
{
    // Depends only on channel and index, so loops built for separate runs hold identical samples.
    uint32_t x = (uint32_t) i * 2654435761u + (uint32_t) channel * 40503u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    return (float) (x & 0xffff) / 65536.0f - 0.5f;
}

// Mono output of a player following the whole run block by block.
std::vector<float> follow (TakePlayer& player, const HostRun& run)
{
    std::vector<float> out;
    out.reserve ((size_t) run.length);
    juce::AudioBuffer<float> block (1, run.blockSize);
    for (int64_t at = 0; at < run.length; at += run.blockSize)
    {
        // The last block may be shorter: 950,104 samples in blocks of 512 leave 344. Every run
        // therefore returns exactly the run's length, and the results line up sample by sample.
        const int n = (int) juce::jmin<int64_t> (run.blockSize, run.length - at);
        block.setSize (1, n, false, false, true);
        player.process (block, run.blockAt (at));
        out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + n);
    }
    return out;
}

// Level of the difference against the reference's level, in dB.
double differenceDb (const std::vector<float>& reference, const std::vector<float>& other)
{
    double signal = 0.0, difference = 0.0;
    for (size_t i = 0; i < reference.size(); ++i)
    {
        signal += (double) reference[i] * reference[i];
        // Samples absent from the other run count as silence, so a run that is too short raises
        // the difference and does not go unnoticed.
        const double d = i < other.size() ? (double) other[i] - reference[i] : reference[i];
        difference += d * d;
    }
    return 10.0 * std::log10 ((difference + 1e-30) / signal);
}

std::vector<float> followWithTake (const HostRun& run)
{
    // A new player for each run keeps the position and host tracking of one run out of the next.
    TakePlayer player;
    player.prepare (HostRun::rate);
    player.install (loop (1, 192000, HostRun::rate, 120, noise)); // two bars at 120 BPM
    return follow (player, run);
}
} // namespace

TEST (TakePlayerHostSync, SameAudioWhateverTheBlockSizeAndPpqGrid)
{
    // At 120 BPM the loop runs at its own speed; at 97 BPM the read position falls between
    // samples, where a small error in position already changes the noise.
    for (double bpm : { 120.0, 97.0 })
    {
        const auto reference = followWithTake (eightBars (bpm, false, 512));
        ASSERT_GT (differenceDb (reference, {}), -1.0); // not silent
        for (bool ticks : { false, true })
            for (int blockSize : { 128, 512, 1024 })
                EXPECT_LT (differenceDb (reference, followWithTake (eightBars (bpm, ticks, blockSize))), -60.0)
                    << bpm << " BPM, " << (ticks ? "ppq in ticks" : "exact ppq") << ", blocks of " << blockSize;
    }
}

TEST (TakePlayerHostSync, JumpsReplaceThePositionAtOnceSmallRoundingDoesNot)
{
    // Loop of four beats at 120 BPM and 48 kHz: a loop sample per host sample, 25 samples per 1/960 beat.
    constexpr double beat = 24000.0, tolerance = beat / 960.0;
    constexpr int64_t runOn = 8 * 512; // where eight blocks of 512 leave the player
    // 4,096 samples are 327.68 ticks, reported as 327, which is loop sample 4,087.5. That is 8.5
    // behind the player and well inside the tolerance of 25.
    const double onGrid = std::floor ((double) runOn / beat * 1920.0) / 1920.0;
    struct Case
    {
        const char* what;
        std::optional<int64_t> time;
        double ppq;
        bool stopFirst;
        double expected; // read position of the block's first sample
    };
    // With contiguous time, 22.5 samples of disagreement are ignored and 27.5 are followed. A gap
    // in time, no time at all or a stop in between ends the contiguity, and then the ppq is taken
    // even though it is only 8.5 samples away. The locate to beat 10 wraps to beat 2 of 4, sample
    // 48,000.
    const Case cases[] = {
        { "ppq a part of a tick early", runOn, onGrid, false, (double) runOn },
        { "ppq within the tolerance ahead", runOn, (runOn + 0.9 * tolerance) / beat, false, (double) runOn },
        { "ppq beyond the tolerance ahead", runOn, (runOn + 1.1 * tolerance) / beat, false, runOn + 1.1 * tolerance },
        { "ppq beyond the tolerance behind", runOn, (runOn - 1.1 * tolerance) / beat, false, runOn - 1.1 * tolerance },
        { "locate", 240000, 10.0, false, 48000.0 },
        { "host loop back to bar 1", 0, 0.0, false, 0.0 },
        { "gap of one sample", runOn + 1, onGrid, false, onGrid * beat },
        { "no sample time", std::nullopt, onGrid, false, onGrid * beat },
        { "transport restarted in place", runOn, onGrid, true, onGrid * beat },
    };
    for (const auto& c : cases)
    {
        TakePlayer player;
        player.prepare (48000.0);
        player.install (loop (1, 96000, 48000, 120, ramp (1.0f)));
        Block b (512);
        for (int64_t at = 0; at < runOn; at += 512)
            player.process (b.audio, hostPlaying ((double) at / beat, at, 120.0));
        if (c.stopFirst)
            player.process (b.audio, {});
        // The last sample is checked as well as the first, so a correction spread over the block
        // would fail too.
        player.process (b.audio, hostPlaying (c.ppq, c.time, 120.0));
        EXPECT_NEAR (b.audio.getSample (0, 0), c.expected, 1e-2) << c.what;
        EXPECT_NEAR (b.audio.getSample (0, 511), c.expected + 511.0, 1e-2) << c.what;
    }
}

TEST (TakePlayerHostSync, TempoRampStaysOnTheHostsBars)
{
    // 120 to 150 BPM over eight bars, ppq in ticks; a two-bar loop whose sample i holds i.
    HostRun run { 120.0, 150.0, true, 512, 0 };
    // 135 BPM is the mean of the glide, so this length holds 32 beats, about 14.2 s.
    run.length = (int64_t) (32.0 * 60.0 / 135.0 * HostRun::rate);
    constexpr double length = 192000.0, beats = 8.0;
    const double tolerance = length / beats / 960.0;

    TakePlayer player;
    player.prepare (HostRun::rate);
    player.install (loop (1, (int) length, HostRun::rate, 120, ramp (1.0f)));
    Block b (run.blockSize, 1);
    // Counts re-syncs. The tempo rises by about 0.022 BPM within a block, so a speed held for the
    // block lags by some 0.05 loop samples, or about 64 over the 1,333 blocks; at 25 per re-sync
    // only a few are due.
    int jumps = 0;
    double previousEnd = -1.0;
    for (int64_t at = 0; at + run.blockSize <= run.length; at += run.blockSize)
    {
        player.process (b.audio, run.blockAt (at));
        const double start = b.audio.getSample (0, 0);
        const double host = TakePlayer::wrapPosition (run.ppqAt (at) / beats, 1.0) * length;
        // Shortest distance around the loop: positions 10 and 191,990 are 20 apart, not 191,980.
        const auto apart = [] (double x, double y)
        { return std::abs (TakePlayer::wrapPosition (x - y + 0.5 * length, length) - 0.5 * length); };
        ASSERT_LE (apart (start, host), tolerance) << "block at " << at;
        // Up to half a sample between the end of one block and the start of the next passes as
        // running on; -1 means there is no previous end to compare with.
        if (previousEnd >= 0.0 && apart (start, previousEnd) > 0.5)
            ++jumps;
        previousEnd = TakePlayer::wrapPosition (player.getReadPosition(), length);
        if (previousEnd > length - 2.0)
            previousEnd = -1.0; // the first sample of the next block would read across the loop's seam
    }
    // The speed follows the tempo block by block; only the drift within each block adds up to re-syncs.
    EXPECT_LE (jumps, 8);
}
