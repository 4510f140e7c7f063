// Regeneration from the stored UI state while no editor is attached, and the rebuild of the
// MIDI performance assets from that state.
#include "processor/QuimberAudioProcessor.h"

#include "processor/CaughtExceptions.h"

#include "engine/audio/RegularFileInput.h"
#include "engine/records/Arrangement.h"
#include "engine/records/CheckedXml.h"
#include "engine/curves/LiveCurveApplication.h"
#include "engine/curves/LiveCurves.h"
#include "engine/generation/RemixAudioProcessor.h"
#include "engine/records/RenderedTake.h"
#include "engine/records/StoredBlocks.h"
#include "engine/records/StoredValues.h"
#include "engine/records/StrictProperties.h"
#include "engine/records/TakeOverview.h"
#include "engine/records/UiDocumentNames.h"
#include "engine/records/UiDocumentValues.h"
#include "engine/audio/WavEncoding.h"

#include <chrono>
#include <cmath>
#include <set>

namespace doc = quimber::uidoc;

namespace
{
// Source paths come from stored state: only plain local files count (no pipe, device, link or
// network path), and the loader checks again on what it opens.
bool existingAbsoluteFile (const juce::String& path)
{
    return quimber::isPlainLocalFile (path);
}
} // namespace

void QuimberAudioProcessor::refreshAutoRegenerate()
{
    juce::String copy;
    {
        const juce::ScopedLock sl (stateLock);
        copy = mainComponentState; // shares the text
    }
    // Only the root's attributes count here: the start tag alone is parsed (the window captures a
    // document of tens of MB after every take), the whole document only when that cannot be found.
    auto xml = copy.isEmpty() ? nullptr : quimber::parseRootElementChecked (copy);
    if (xml == nullptr)
        xml = parseUiDocument (copy);
    else if (! xml->hasTagName (doc::root))
        xml.reset();
    applyAutoRegenerate (xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree());
}

void QuimberAudioProcessor::applyAutoRegenerate (const juce::ValueTree& tree)
{
    bool autoRegen = false, present = false;
    if (tree.isValid())
    {
        quimber::readStrictBool (tree, doc::autoRegenerateOnChange, false, autoRegen);
        present = existingAbsoluteFile (tree[doc::sampleAPath].toString()) || existingAbsoluteFile (tree[doc::sampleBPath].toString());
    }

    autoRegenerateOnChange = autoRegen;
    sampleFilesPresent = present;

    if (present && ! editorAttached.load())
    {
        {
            std::lock_guard<std::mutex> lock (workerLock);
            if (! workerThread.joinable() && ! workerStop)
            {
                // Called from the host's restore and the window's attach and detach: a thread that
                // cannot start is logged, and the next refresh tries again.
                try
                {
                    workerThread = std::thread ([this] { runAutoRegenerate(); });
                }
                catch (...)
                {
                    logCaughtException ("starting the regeneration worker");
                }
            }
        }
        workerWake.notify_all();
    }
}

void QuimberAudioProcessor::runAutoRegenerate()
{
    for (;;)
    {
        {
            std::unique_lock<std::mutex> lock (workerLock);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (20);
            if (workerStop)
                return;
            workerWake.wait_until (lock, deadline, [this] { return workerStop; });
            if (workerStop)
                return;
        }

        // An exception leaving this thread would end the host.
        if (! editorAttached.load() && sampleFilesPresent.load() && (regenerateRequested.load() || stateDirty.load()))
        {
            try
            {
                regenerateHeadless();
            }
            catch (...)
            {
                logCaughtException ("headless regeneration");
            }
        }
    }
}

void QuimberAudioProcessor::rebuildPerformanceAssets (const juce::MemoryBlock& document)
{
    auto xml = quimber::parseXmlChecked (document);
    rebuildPerformanceAssets (xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree());
}

void QuimberAudioProcessor::rebuildPerformanceAssets (const juce::ValueTree& root)
{
    quimber::MidiPerformance::AssetSet set;
    const double rate = mainPlayer.preparedRate.load();

    if (root.isValid())
    {
        const auto documentControls = root.getChildWithName (doc::controls);
        const auto workflow = root.getChildWithName (doc::workflow);

        for (int i = 0; i < workflow.getNumChildren(); ++i)
        {
            const auto child = workflow.getChild (i);
            int slot = -2;
            if (! quimber::readStrictInt (child, doc::slot, -2, slot) || slot < -1 || slot > 3)
                continue;
            const auto take = quimber::RenderedTake::fromValueTree (child, false);
            if (take == nullptr)
                continue;

            const auto curvesTree = child.getChildWithName (doc::liveCurves);
            const auto controls = slot < 0 ? documentControls : take->controls;
            const double timingMin = quimber::storedTimingBound (curvesTree, controls, doc::timingMin, -0.8);
            const double timingMax = quimber::storedTimingBound (curvesTree, controls, doc::timingMax, 0.8);

            juce::MemoryBlock audio = take->wav;
            std::shared_ptr<const quimber::Arrangement> arrangement;
            if (take->arrangement.isValid())
                arrangement = std::shared_ptr<const quimber::Arrangement> (take, &take->arrangement);

            const auto curves = quimber::LiveCurves::fromValueTree (curvesTree);
            if (curves.hasEffect (timingMin, timingMax))
            {
                auto live = applyLiveCurves (take, curves, timingMin, timingMax);
                if (! live.wav.isEmpty())
                    audio = std::move (live.wav);
                if (live.arrangement != nullptr)
                    arrangement = live.arrangement;
            }

            if (slot == -1 && arrangement != nullptr)
                installRenderedWav (audio, take->arrangement.bpm);

            set.assets[(size_t) (slot + 1)] = quimber::MidiPerformance::buildAsset (audio, slot == -1 ? arrangement : nullptr, rate);
        }

        set.rebuildSliceGroups (doc::parseSelectedEvents (root[doc::selectedEvents].toString()));
    }

    const juce::ScopedLock sl (stateLock);
    if (set.assets[0] == nullptr && ! renderWav.isEmpty())
        set.assets[0] = quimber::MidiPerformance::buildAsset (renderWav, nullptr, rate);
    assetSet = set;
    performance.install (assetSet);
}

namespace
{
// The key part of a source, "|0|0;" when there is no such file.
juce::String sourceKeyFor (const juce::String& path)
{
    return doc::sourceKeyEntry (existingAbsoluteFile (path) ? juce::File (path) : juce::File());
}

bool isRoleString (const juce::String& s)
{
    return s.length() == 16 && s.containsOnly ("012");
}

// The slices: the ones stored with the last take while the files are unchanged, else fresh
// detection at the stored sensitivity (the engine's own detection when it is the default).
void restoreHeadlessSlices (RemixAudioProcessor& engine, const juce::ValueTree& document, bool keyMatches,
                            const std::array<bool, 2>& loaded, double sensitivity)
{
    std::shared_ptr<quimber::RenderedTake> stored;
    if (keyMatches)
        stored = quimber::RenderedTake::fromValueTree (document.getChildWithName (doc::liveEngine).getChild (0), true);
    if (stored != nullptr)
    {
        for (int i = 0; i < 2; ++i)
            if (loaded[(size_t) i] && stored->slicesKnown[(size_t) i])
                engine.resampleSource (i, i == 0 ? stored->rateA : stored->rateB);
        engine.restoreSlicesFromTake (stored->slices, stored->slicesKnown);
    }
    else if (! keyMatches && std::abs (sensitivity - 0.5) > 0.0001)
    {
        for (int i = 0; i < 2; ++i)
            if (loaded[(size_t) i])
                engine.redetectSlices (i, (float) sensitivity);
    }
}

// The stored selection and gain of each loaded source, while the files are unchanged.
std::array<SourceSelection, 2> headlessSelections (const juce::ValueTree& controls, bool keyMatches, const std::array<bool, 2>& loaded)
{
    std::array<SourceSelection, 2> selections;
    for (int i = 0; i < 2; ++i)
    {
        if (! keyMatches || ! loaded[(size_t) i])
            continue;
        const juce::String n (i);
        const double start = quimber::strictDoubleOr (controls, doc::rangeStartPrefix + n, 0.0);
        const double end = quimber::strictDoubleOr (controls, doc::rangeEndPrefix + n, 1.0);
        const double gain = quimber::strictDoubleOr (controls, doc::sourceGainPrefix + n, 1.0);
        if (std::isfinite (start) && std::isfinite (end) && 0.0 <= start && start < end && end <= 1.0)
        {
            selections[(size_t) i].rangeStart = start;
            selections[(size_t) i].rangeEnd = end;
        }
        if (std::isfinite (gain) && gain > 0.0 && gain <= SourceSelection::maxGain)
            selections[(size_t) i].gain = (float) gain;
    }
    return selections;
}

// The stored detection state, phrase presets and generation controls, as the window pushes them.
void applyHeadlessControls (RemixAudioProcessor& engine, const juce::ValueTree& controls, bool keyMatches, double sensitivity)
{
    engine.restoreDetectionState (keyMatches ? controls : juce::ValueTree (doc::controls), (float) sensitivity);

    quimber::EventCurves phrase;
    phrase.readFrom (controls);
    phrase.phraseBars = juce::jlimit (1, 4, quimber::strictTruncatedIntOr (controls, doc::phraseBars, 1));
    for (int k = 0; k < 4; ++k)
    {
        const juce::String n (k);
        phrase.curveMode[(size_t) k] = juce::jlimit (0, 3, quimber::strictTruncatedIntOr (controls, doc::curveModePrefix + n, 0));
        const double amount = quimber::strictDoubleOr (controls, doc::curveAmountPrefix + n, 0.0);
        phrase.curveAmount[(size_t) k] = (float) juce::jlimit (0.0, 1.0, std::isfinite (amount) ? amount : 0.0);
    }
    engine.eventCurves = phrase;

    engine.setGrooveAndSpread ((float) quimber::strictDoubleOr (controls, doc::groove, 35.0),
                               (float) quimber::strictDoubleOr (controls, doc::spread, 12.0));
    engine.setTimingRange ((float) quimber::strictDoubleOr (controls, doc::timingMin, -0.8),
                           (float) quimber::strictDoubleOr (controls, doc::timingMax, 0.8));
    engine.setSilenceProbability ((float) (quimber::strictDoubleOr (controls, doc::silence, 0.0) / 100.0));
    engine.setFills ((float) (quimber::strictDoubleOr (controls, doc::fills, 40.0) / 100.0));
    engine.setVariety (quimber::strictTruncatedIntOr (controls, doc::varietyA, 3), quimber::strictTruncatedIntOr (controls, doc::varietyB, 3));
    engine.setSwing ((float) quimber::strictDoubleOr (controls, doc::swing, 0.0));
}

// The style of the take: the stored one, unless the host's "pattern" parameter names another
// style, which wins and drops the custom steps.
struct HeadlessStyle
{
    int preset = 0;
    bool custom = false;
    juce::String steps;
};

HeadlessStyle chooseHeadlessStyle (RemixAudioProcessor& engine, const juce::ValueTree& controls, const juce::ValueTree& workflow, int hostPattern)
{
    const int patternCount = engine.getNumPatterns();
    HeadlessStyle style;
    style.preset = juce::jlimit (0, patternCount - 1, quimber::strictTruncatedIntOr (controls, doc::preset, 0));
    style.custom = quimber::strictBoolOr (workflow, doc::custom, false);
    if (hostPattern >= 0 && hostPattern < patternCount && hostPattern != style.preset)
    {
        style.preset = hostPattern;
        style.custom = false;
    }
    engine.setPatternIndex (style.preset);
    const auto storedSteps = workflow[doc::pattern].toString();
    style.steps = style.custom && isRoleString (storedSteps) ? storedSteps : juce::String (engine.getPattern (style.preset).roles);
    engine.setCustomPattern (style.custom ? style.steps.toStdString() : std::string());
    return style;
}

// The take's tempo, style and seed written into the stored controls and workflow.
void storeHeadlessSettings (juce::ValueTree& controls, juce::ValueTree& workflow, const HeadlessStyle& style, double tempo, uint32_t seed)
{
    controls.setProperty (doc::bpm, tempo, nullptr);
    controls.setProperty (doc::preset, style.preset, nullptr);
    controls.setProperty (doc::custom, style.custom, nullptr);
    controls.setProperty (doc::steps, style.steps, nullptr);
    workflow.setProperty (doc::seed, juce::String ((juce::uint64) seed), nullptr);
    workflow.setProperty (doc::pattern, style.steps, nullptr);
    workflow.setProperty (doc::custom, style.custom, nullptr);
}

// The take as the window records it, with the controls it was made with.
std::shared_ptr<quimber::RenderedTake> headlessTake (const RemixAudioProcessor& engine, const juce::ValueTree& controls,
                                                    const HeadlessStyle& style, const juce::MemoryBlock& wav,
                                                    double renderRate, uint32_t seed)
{
    auto take = std::make_shared<quimber::RenderedTake>();
    take->arrangement = engine.getArrangement();
    take->takeId = juce::Uuid().toString();
    take->styleName = engine.getPattern (style.preset).name;
    take->wav = wav;
    take->overview = computeTakeOverview (wav);
    take->rate = renderRate;
    take->seed = seed;
    take->pattern = style.steps.toStdString();
    take->controls = controls.createCopy();
    for (int i = 0; i < 2; ++i)
    {
        take->slices[(size_t) i] = engine.getSlices (i);
        const double sourceRate = engine.getSources().getSampleRate (i);
        (i == 0 ? take->rateA : take->rateB) = sourceRate > 0.0 ? sourceRate : renderRate;
    }
    return take;
}

// The new take becomes the document's current take (slot -1), so the window shows it when it
// opens; the document's text.
juce::String storeCurrentTake (juce::ValueTree& document, juce::ValueTree& workflow, const quimber::RenderedTake& take, double tempo)
{
    for (int i = workflow.getNumChildren(); --i >= 0;)
    {
        int slot = -2;
        quimber::readStrictInt (workflow.getChild (i), doc::slot, -2, slot);
        if (slot == -1)
            workflow.removeChild (i, nullptr);
    }
    auto takeTree = quimber::RenderedTake::toValueTree (take);
    takeTree.setProperty (doc::slot, -1, nullptr);
    workflow.addChild (takeTree, 0, nullptr);
    document.setProperty (doc::currentBpm, tempo, nullptr);
    document.setProperty (doc::renderWav, quimber::encodeMemoryBlock (take.wav), nullptr);

    return document.toXmlString();
}
} // namespace

bool QuimberAudioProcessor::regenerateHeadless()
{
    const std::lock_guard<std::recursive_mutex> regenerating (regenerateLock);
    const bool request = regenerateRequested.exchange (false);
    const bool dirty = stateDirty.exchange (false);
    if (! request && ! dirty)
        return false;

    // A Remix Trigger consumed here goes back to a window attached by the time this run ends
    // without a take (it opened meanwhile, or was open all along): the window acts on it.
    struct HandBack
    {
        QuimberAudioProcessor& p;
        bool request;
        bool installed = false;
        ~HandBack()
        {
            if (request && ! installed && p.editorAttached.load())
                p.regenerateRequested = true;
        }
    } handBack { *this, request };

    if (editorAttached.load())
        return false;

    juce::String copy;
    uint64_t startGeneration = 0;
    {
        const juce::ScopedLock sl (stateLock);
        copy = mainComponentState;
        startGeneration = stateGeneration.load();
    }
    auto xml = parseUiDocument (copy);
    if (xml == nullptr)
        return false;
    auto document = juce::ValueTree::fromXml (*xml);
    xml.reset();

    if (headlessEngine == nullptr)
        headlessEngine = std::make_unique<RemixAudioProcessor>();
    auto& engine = *headlessEngine;

    std::array<bool, 2> loaded { false, false };
    const auto entries = loadHeadlessSources (document, loaded);
    if (! loaded[0] && ! loaded[1])
        return false;
    // A source the document names that cannot be loaded now (its drive away, say): a take made
    // without it would replace the session's own, which must wait for the file to come back.
    for (int i = 0; i < 2; ++i)
        if (juce::File::isAbsolutePath (document[i == 0 ? doc::sampleAPath : doc::sampleBPath].toString()) && ! loaded[(size_t) i])
            return false;

    auto controls = document.getChildWithName (doc::controls);
    if (! controls.isValid())
    {
        controls = juce::ValueTree (doc::controls);
        document.appendChild (controls, nullptr);
    }
    const auto& slots = engine.getSources();
    const bool keyMatches = doc::sourcesUnchanged (document, entries, { slots.getContentHash (0), slots.getContentHash (1) });
    double sensitivity = quimber::strictDoubleOr (controls, doc::sensitivity, 50.0);
    sensitivity = juce::jlimit (0.0, 1.0, (std::isfinite (sensitivity) ? sensitivity : 50.0) / 100.0);

    restoreHeadlessSlices (engine, document, keyMatches, loaded, sensitivity);
    const auto selections = headlessSelections (controls, keyMatches, loaded);
    applyHeadlessControls (engine, controls, keyMatches, sensitivity);

    auto workflow = document.getChildWithName (doc::workflow);
    if (! workflow.isValid())
    {
        workflow = juce::ValueTree (doc::workflow);
        document.appendChild (workflow, nullptr);
    }

    const auto style = chooseHeadlessStyle (engine, controls, workflow, patternParameter->get());
    const double tempo = headlessTempo();
    const auto seed = headlessSeed (workflow, request);

    auto audio = engine.createRemix (tempo, seed, selections);
    if (audio == nullptr)
        return false;
    const double renderRate = engine.getTakeSampleRate();
    const auto wav = quimber::encodeWav (*audio, renderRate, 24);
    audio.reset();
    if (wav.isEmpty())
        return false;

    storeHeadlessSettings (controls, workflow, style, tempo, seed);
    const auto take = headlessTake (engine, controls, style, wav, renderRate, seed);
    const auto updated = storeCurrentTake (document, workflow, *take, tempo);

    handBack.installed = installHeadlessTake (take, tempo, updated, doc::parseSelectedEvents (document[doc::selectedEvents].toString()), startGeneration);
    return handBack.installed;
}

bool QuimberAudioProcessor::installHeadlessTake (const std::shared_ptr<const quimber::RenderedTake>& take, double tempo,
                                                 const juce::String& updatedDocument, const std::set<int64_t>& selected,
                                                 uint64_t startGeneration)
{
    std::shared_ptr<const quimber::Arrangement> arrangement;
    if (take->arrangement.isValid())
        arrangement = std::shared_ptr<const quimber::Arrangement> (take, &take->arrangement);
    const auto asset = quimber::MidiPerformance::buildAsset (take->wav, arrangement, mainPlayer.preparedRate.load());

    const juce::ScopedLock sl (stateLock);
    if (stateGeneration.load() != startGeneration || editorAttached.load())
        return false; // a restore or an opened editor won meanwhile
    if (! installRenderedWav (take->wav, tempo))
        return false;
    // Without an asset for the new take the slot is emptied: MIDI must not play the old take
    // while the main player plays the new one.
    assetSet.assets[0] = asset;
    assetSet.rebuildSliceGroups (selected);
    performance.install (assetSet);
    mainComponentState = updatedDocument;
    pendingEditorState = updatedDocument;
    return true;
}

std::array<juce::String, 2> QuimberAudioProcessor::loadHeadlessSources (const juce::ValueTree& document, std::array<bool, 2>& loaded)
{
    // Reloads only what changed on disk since the last run.
    auto& engine = *headlessEngine;
    std::array<juce::String, 2> entries;
    for (int i = 0; i < 2; ++i)
    {
        const auto path = document[i == 0 ? doc::sampleAPath : doc::sampleBPath].toString();
        const auto key = sourceKeyFor (path);
        entries[(size_t) i] = key;
        if (existingAbsoluteFile (path))
        {
            if (key != loadedSourceKeys[(size_t) i] || ! engine.getSources().isLoaded (i))
            {
                if (engine.loadSource (juce::File (path), i, &closing))
                    loadedSourceKeys[(size_t) i] = key;
                else
                {
                    engine.clearSource (i);
                    loadedSourceKeys[(size_t) i] = {};
                }
            }
            loaded[(size_t) i] = engine.getSources().isLoaded (i);
        }
        else
        {
            engine.clearSource (i);
            loadedSourceKeys[(size_t) i] = {};
        }
    }
    return entries;
}

double QuimberAudioProcessor::headlessTempo() const
{
    // The host's tempo while following it, else the "bpm" parameter.
    double tempo = bpmParameter->get();
    if (mainPlayer.hostSync.load() && hostBpmValid.load())
    {
        const double host = hostBpm.load();
        if (std::isfinite (host) && host >= 40.0 && host <= 300.0)
            tempo = host;
    }
    return juce::jlimit (40.0, 300.0, std::isfinite (tempo) ? tempo : 120.0);
}

uint32_t QuimberAudioProcessor::headlessSeed (const juce::ValueTree& workflow, bool request)
{
    // The stored seed, unless there is none or a Remix Trigger asks for a new take with the seed unlocked.
    int64_t storedSeed = 0;
    quimber::parseDecimalInt64 (workflow.getProperty (doc::seed, "0").toString(), storedSeed);
    auto seed = (uint32_t) (uint64_t) storedSeed;
    if (seed == 0 || (request && ! quimber::strictBoolOr (workflow, doc::seedLock, false)))
    {
        do
            seed = (uint32_t) seedRandom.nextInt();
        while (seed == 0);
    }
    return seed;
}
