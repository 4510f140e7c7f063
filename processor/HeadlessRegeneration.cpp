// Regeneration from the stored UI state while no editor is attached, and the rebuild of the
// MIDI performance assets from that state.
#include "processor/QuimberAudioProcessor.h"

#include "engine/Arrangement.h"
#include "engine/CheckedXml.h"
#include "engine/LiveCurveApplication.h"
#include "engine/LiveCurves.h"
#include "engine/RenderedTake.h"
#include "engine/StoredValues.h"
#include "engine/StrictProperties.h"

#include <chrono>
#include <cmath>
#include <set>

namespace
{
const juce::Identifier fullStateType ("QuimberFullState");

std::unique_ptr<juce::XmlElement> parseDocument (const juce::MemoryBlock& document)
{
    if (document.isEmpty())
        return nullptr;
    auto xml = quimber::parseXmlChecked (document);
    if (xml == nullptr || ! xml->hasTagName (fullStateType.toString()))
        return nullptr;
    return xml;
}

bool existingAbsoluteFile (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
}

std::set<int64_t> parseSelectedEvents (const juce::String& text)
{
    std::set<int64_t> ids;
    for (const auto& token : juce::StringArray::fromTokens (text, " \t\r\n", ""))
    {
        int64_t id = 0;
        if (quimber::parseDecimalInt64 (token, id) == quimber::DecimalParse::ok)
            ids.insert (id);
    }
    return ids;
}

double timingBound (const juce::ValueTree& curves, const juce::ValueTree& controls, const char* name, double fallback)
{
    double v = fallback;
    if (curves.hasProperty (name) && quimber::parseStrictDouble (curves[name], v))
        return v;
    if (controls.hasProperty (name) && quimber::parseStrictDouble (controls[name], v))
        return v;
    return fallback;
}
} // namespace

void QuimberAudioProcessor::refreshAutoRegenerate()
{
    bool autoRegen = false, present = false;
    juce::MemoryBlock copy;
    {
        const juce::ScopedLock sl (stateLock);
        copy = mainComponentState;
    }
    if (auto xml = parseDocument (copy))
    {
        const auto tree = juce::ValueTree::fromXml (*xml);
        quimber::readStrictBool (tree, "autoRegenerateOnChange", false, autoRegen);
        present = existingAbsoluteFile (tree["sampleAPath"].toString()) || existingAbsoluteFile (tree["sampleBPath"].toString());
    }

    autoRegenerateOnChange = autoRegen;
    sampleFilesPresent = present;

    if (present && ! editorAttached.load())
    {
        {
            std::lock_guard<std::mutex> lock (workerLock);
            if (! workerThread.joinable() && ! workerStop)
                workerThread = std::thread ([this] { runAutoRegenerate(); });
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

        if (! editorAttached.load() && sampleFilesPresent.load() && (regenerateRequested.load() || stateDirty.load()))
            regenerateHeadless();
    }
}

void QuimberAudioProcessor::rebuildPerformanceAssets (const juce::MemoryBlock& document)
{
    quimber::MidiPerformance::AssetSet set;
    const double rate = mainPlayer.preparedRate.load();

    if (auto xml = quimber::parseXmlChecked (document))
    {
        const auto root = juce::ValueTree::fromXml (*xml);
        xml.reset();
        const auto documentControls = root.getChildWithName ("Controls");
        const auto workflow = root.getChildWithName ("CreativeWorkflow");

        for (int i = 0; i < workflow.getNumChildren(); ++i)
        {
            const auto child = workflow.getChild (i);
            int slot = -2;
            if (! quimber::readStrictInt (child, "slot", -2, slot) || slot < -1 || slot > 3)
                continue;
            const auto take = quimber::RenderedTake::fromValueTree (child, false);
            if (take == nullptr)
                continue;

            const auto curvesTree = child.getChildWithName ("LiveCurves");
            const auto controls = slot < 0 ? documentControls : take->controls;
            const double timingMin = timingBound (curvesTree, controls, "timingMin", -0.8);
            const double timingMax = timingBound (curvesTree, controls, "timingMax", 0.8);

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

        set.rebuildSliceGroups (parseSelectedEvents (root["selectedEvents"].toString()));
    }

    const juce::ScopedLock sl (stateLock);
    if (set.assets[0] == nullptr && ! renderWav.isEmpty())
        set.assets[0] = quimber::MidiPerformance::buildAsset (renderWav, nullptr, rate);
    assetSet = set;
    performance.install (assetSet);
}

bool QuimberAudioProcessor::regenerateHeadless()
{
    std::lock_guard<std::mutex> regenerating (regenerateLock);
    const bool request = regenerateRequested.exchange (false);
    const bool dirty = stateDirty.exchange (false);
    if (! request && ! dirty)
        return false;
    if (editorAttached.load())
    {
        if (request)
            regenerateRequested = true;
        return false;
    }
    return false;
}
