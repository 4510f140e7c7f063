/*
 * Connects the host to three sound sources: the main player, the audition player and the MIDI
 * performance engine. prepareToPlay brings all three to one device rate, and processBlock then
 * reads the host transport and parameters and chooses what sounds in each block. Takes arrive
 * through installRendered, which decodes and converts a WAV before handing it to the main player.
 * The stored WAV, its tempo and its revision change together under stateLock; processBlock does
 * not take that lock itself and exchanges flags with other threads through atomics.
 */
#include "processor/QuimberAudioProcessor.h"

#include "editor/QuimberAudioProcessorEditor.h"
#include "processor/CaughtExceptions.h"
#include "engine/generation/RemixAudioProcessor.h"
#include "engine/audio/SampleRateConverter.h"
#include "engine/audio/StoredWavReader.h"

#include <cmath>
#include <new>

QuimberAudioProcessor::QuimberAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    // addParameter passes ownership to the base class, so the raw pointers stay valid for the
    // processor's life and must not be deleted here.
    addParameter (bpmParameter = new juce::AudioParameterFloat (juce::ParameterID { "bpm", 1 }, "BPM",
                                                                juce::NormalisableRange<float> (60.0f, 200.0f), 120.0f));
    addParameter (gainParameter = new juce::AudioParameterFloat (juce::ParameterID { "gain", 1 }, "Gain",
                                                                 juce::NormalisableRange<float> (0.0f, 2.0f), 1.0f));
    addParameter (patternParameter = new juce::AudioParameterInt (juce::ParameterID { "pattern", 1 }, "Pattern", 0, 100, 0));
    addParameter (remixTriggerParameter = new juce::AudioParameterBool (juce::ParameterID { "remixTrigger", 1 },
                                                                        "Remix Trigger", false));
}

QuimberAudioProcessor::~QuimberAudioProcessor()
{
    // Wake the worker under its lock, but join outside it: the worker needs the lock to see the stop.
    // A source it is reading is abandoned, so closing never waits on a read.
    closing = true;
    {
        std::lock_guard<std::mutex> lock (workerLock);
        workerStop = true;
    }
    workerWake.notify_all();
    // A worker that was never started is not joinable, and joining it would throw.
    if (workerThread.joinable())
        workerThread.join();

    mainComponent = nullptr;

    std::lock_guard<std::mutex> lock (temporaryFilesLock);
    const auto folder = temporaryFolder();
    for (auto& f : temporaryFiles)
        if (f.getParentDirectory() == folder && f.existsAsFile())
            f.deleteFile();
    temporaryFiles.clear();
}

const juce::String QuimberAudioProcessor::getProgramName (int index)
{
    return index == 0 ? juce::String ("Default") : juce::String();
}

bool QuimberAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // A layout without an output bus becomes an empty channel set, which matches neither mono nor
    // stereo and is refused.
    const auto main = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet() : layouts.outputBuses.getReference (0);
    return main == juce::AudioChannelSet::mono() || main == juce::AudioChannelSet::stereo();
}

// The function-level try keeps exceptions from reaching the host, which gets a null editor
// instead.
juce::AudioProcessorEditor* QuimberAudioProcessor::createEditor()
try
{
    return new QuimberAudioProcessorEditor (*this);
}
catch (...)
{
    logCaughtException ("opening the window");
    return nullptr;
}

void QuimberAudioProcessor::prepareToPlay (double sampleRate, int)
try
{
    const double rate = quimber::usableDeviceRate (sampleRate);

    // The rate has to be set before the take is reinstalled below, because installRendered
    // converts to mainPlayer.preparedRate.
    mainPlayer.prepare (rate);
    performance.prepare (rate);
    auditionPlayer.prepare (rate);
    auditionPlayer.hostSync = false;
    auditionPlayer.midiEnabled = false;
    auditionPlayer.previewPlaying = false;
    auditionSource = -1;

    juce::MemoryBlock wav;
    double bpm = 120.0;
    uint64_t revision = 0;
    {
        const juce::ScopedLock sl (stateLock);
        // Taken under the same lock as the WAV copy, so the two belong together. If the copy is of
        // revision 4 and another thread installs revision 5 before the reinstall below, 4 no
        // longer matches and the older take is refused.
        revision = renderRevision;
        try
        {
            wav = renderWav;
        }
        catch (const std::bad_alloc&)
        {
            // Without memory for the copy only the reinstall is skipped; the assets are still
            // prepared for the new rate.
            wav.reset();
        }
        bpm = renderBpm;
        // An asset that cannot be prepared keeps its previous form in the set rather than becoming
        // null.
        for (auto& asset : assetSet.assets)
            if (asset != nullptr)
                if (auto prepared = quimber::MidiPerformance::prepareAsset (asset, rate))
                    asset = prepared;
        performance.install (assetSet);
    }

    // Called after the lock is released, so decoding the WAV does not hold up other users of
    // stateLock.
    if (! wav.isEmpty())
        installRenderedWavAtRevision (wav, bpm, revision);
}
catch (...)
{
    logCaughtException ("preparing to play");
}

void QuimberAudioProcessor::releaseResources()
try
{
    auditionPlayer.previewPlaying = false;
    auditionSource = -1;
    mainPlayer.resetTransport();
    auditionPlayer.resetTransport();
}
catch (...)
{
    logCaughtException ("releasing resources");
}

void QuimberAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    buffer.clear();
    mainPlayer.resetTransport();
    auditionPlayer.resetTransport();
    performance.stopRequested = true;
}

void QuimberAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    // The host's transport as the main player follows it (hostBpm 0 without a usable tempo).
    TakePlayer::Block host;

    if (auto* hostPlayHead = getPlayHead())
    {
        if (const auto position = hostPlayHead->getPosition())
        {
            if (const auto bpm = position->getBpm())
            {
                // An infinite, NaN or non-positive tempo leaves host.hostBpm at 0, which is what
                // makes hostBpmValid false below.
                if (std::isfinite (*bpm) && *bpm > 0.0)
                {
                    hostBpm = *bpm;
                    host.hostBpm = *bpm;
                }
            }
            if (const auto p = position->getPpqPosition())
            {
                host.ppq = *p;
                host.ppqValid = std::isfinite (host.ppq);
            }
            if (const auto t = position->getTimeInSamples())
            {
                host.timeInSamples = *t;
                host.timeValid = true;
            }
            host.hostPlaying = position->getIsPlaying();
        }
    }

    hostBpmValid = host.hostBpm > 0.0;
    hostIsPlaying = host.hostPlaying;

    const bool triggerHigh = remixTriggerParameter->get();
    // Only a rise counts: the values off, on, on, off, on over five blocks make two requests,
    // however long the parameter is held.
    if (triggerHigh && ! lastTriggerHigh)
        regenerateRequested = true;
    lastTriggerHigh = triggerHigh;

    const int pattern = patternParameter->get();
    const float bpm = bpmParameter->get();
    // The exchange stands first so that the reset flag is consumed even while an editor is
    // attached. With a window open the baseline follows the parameters, so changes made then do
    // not count as new once it closes.
    if (resetChangeBaseline.exchange (false) || editorAttached.load())
    {
        baselinePattern = pattern;
        baselineBpm = bpm;
    }
    else if (autoRegenerateOnChange.load() && sampleFilesPresent.load())
    {
        // The parameter reaches 100 but only 0 to 88 counts. Going from 5 to 90 leaves the
        // baseline at 5, so returning to 5 is no change either.
        const bool patternChanged = pattern != baselinePattern && pattern >= 0 && pattern <= 88;
        // The tempo parameter is ignored under Host Sync. The baseline moves only on a counted
        // change, so small steps add up: from 120, a move to 120.006 is ignored, but a further one
        // to 120.012 counts.
        const bool bpmChanged = ! mainPlayer.hostSync.load() && std::abs (bpm - baselineBpm) > 0.01f;
        if (patternChanged || bpmChanged)
        {
            baselinePattern = pattern;
            baselineBpm = bpm;
            stateDirty = true;
        }
    }

    const bool active = mainPlayer.midiEnabled.load() && ! mainPlayer.dawMode.load();
    const float gain = gainParameter->get();
    host.gain = gain;
    TakePlayer::Block freeRunning;
    freeRunning.gain = gain;

    // Runs in every block, active or not, and must come first: the trigger, voice, tail and
    // position values read below are its results.
    performance.process (buffer, midi, active, gain);

    if (active)
    {
        auditionPlayer.previewPlaying = false;
        auditionSource = -1;
        if (performance.triggeredThisBlock)
            mainPlayer.previewPlaying = false;

        // Under MIDI Trigger the PLAY take waits until no voice or tail is left, and it runs
        // without the host transport.
        if (mainPlayer.previewPlaying.load() && performance.activeVoices.load() == 0 && performance.getTailRemaining() <= 0)
            mainPlayer.process (buffer, freeRunning);
        else
            mainPlayer.playheadPosition = performance.position.load();
    }
    else if (auditionPlayer.previewPlaying.load())
    {
        auditionPlayer.process (buffer, freeRunning);
        // The main player is not processed during an audition, so its playhead is marked silent
        // here.
        mainPlayer.playheadPosition = -1.0;
    }
    else
    {
        mainPlayer.process (buffer, host);
    }
}

bool QuimberAudioProcessor::installRenderedWav (const juce::MemoryBlock& wav, double bpm)
{
    // A null revision means the install is unconditional.
    return installRendered (wav, bpm, nullptr);
}

bool QuimberAudioProcessor::installRenderedWavAtRevision (const juce::MemoryBlock& wav, double bpm, uint64_t expectedRevision)
{
    return installRendered (wav, bpm, &expectedRevision);
}

uint64_t QuimberAudioProcessor::getRenderRevision() const
{
    const juce::ScopedLock sl (stateLock);
    return renderRevision;
}

bool QuimberAudioProcessor::installRendered (const juce::MemoryBlock& wav, double bpm, const uint64_t* expectedRevision)
{
    if (! std::isfinite (bpm) || bpm < 40.0 || bpm > 300.0)
        return false;
    // None larger than a state chunk can carry back.
    if (wav.getSize() > maxRenderWavBytes)
        return false;

    try
    {
        quimber::StoredWavReader reader (wav);
        if (! reader.hasTakeShape())
            return false;

        // The converted buffer is sized before anything is allocated (the decoded one by the reader).
        const int64_t frames = reader.getLength();
        const int channels = reader.getNumChannels();
        const double fileRate = reader.getSampleRate();
        const double targetRate = mainPlayer.preparedRate.load();
        const int64_t converted = quimber::resampledLength (frames, fileRate, targetRate);
        if (converted < 0)
            return false;
        // Widened to 64 bits before multiplying, so a long take cannot overflow the size check: 2
        // channels of 10,000,000 frames give 80,000,000 bytes.
        const int64_t convertedBytes = (int64_t) channels * converted * (int64_t) sizeof (float);
        if (convertedBytes > quimber::maxAudioBufferBytes)
            return false;

        juce::AudioBuffer<float> audio;
        if (! reader.readAll (audio, true))
            return false;

        const juce::ScopedLock sl (stateLock);
        // Compared under the lock that also covers the writes below, so no other install can slip
        // in between.
        if (expectedRevision != nullptr && *expectedRevision != renderRevision)
            return false;
        if (! std::isfinite (fileRate) || fileRate <= 0.0)
            return false;

        auto buffer = makePlayerBuffer();
        // Read again because prepareToPlay may have changed the rate during decoding; the buffer
        // is converted to and labelled with this one value.
        const double rate = mainPlayer.preparedRate.load();
        if (! resampleBuffer (audio, fileRate, rate, buffer->audio))
            return false;
        buffer->sampleRate = rate;
        buffer->bpm = bpm;
        buffer->keepPosition = false;

        // Copied before the player is touched: if this allocation fails, the old take and its
        // stored WAV both stay. The later swap allocates nothing.
        juce::MemoryBlock copy (wav);
        mainPlayer.install (std::move (buffer));
        renderWav.swapWith (copy);
        renderBpm = bpm;
        ++renderRevision;
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

juce::MemoryBlock QuimberAudioProcessor::getRenderWav() const
{
    const juce::ScopedLock sl (stateLock);
    return renderWav;
}

double QuimberAudioProcessor::getRenderBpm() const
{
    // getRenderWav and this method lock separately, so an install can fall between the two calls;
    // an unchanged getRenderRevision around them shows that the WAV and tempo match.
    const juce::ScopedLock sl (stateLock);
    return renderBpm;
}

// The factory function JUCE's plug-in wrappers call for each new instance; the caller owns the
// result.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuimberAudioProcessor();
}
