// The host state chunk: "QuimberState" in the framework's binary XML wrapper.
#include "processor/QuimberAudioProcessor.h"

#include "processor/CaughtExceptions.h"

#include "engine/audio/RegularFileInput.h"
#include "engine/records/CheckedXml.h"
#include "engine/records/StoredBlocks.h"
#include "engine/records/StrictProperties.h"
#include "engine/records/UiDocumentNames.h"

#include <cstddef>
#include <cstring>
#include <cmath>

namespace
{
const juce::Identifier stateType ("QuimberState");
namespace doc = quimber::uidoc;
const juce::Identifier fullStateType (doc::root);

// Whole chunk text: both stored blocks at their caps as base-64, plus the attributes.
constexpr std::size_t maxChunkTextBytes = 640u * 1024u * 1024u;

// The chunk's root element when it is this plug-in's state, its two large values left out of the
// parse (and into `lifted`); null otherwise.
std::unique_ptr<juce::XmlElement> readStateRoot (const void* data, int sizeInBytes, std::vector<quimber::LiftedValue>& lifted)
{
    if (data == nullptr || sizeInBytes <= 0)
        return nullptr;
    auto xml = quimber::readBinaryXmlLifting (data, (std::size_t) sizeInBytes, maxChunkTextBytes,
                                              { "mainComponentState", "renderWav" }, lifted);
    if (xml == nullptr || ! xml->hasTagName (stateType.toString()))
        return nullptr;
    return xml;
}

juce::MemoryBlock bytesOf (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), std::strlen (text.toRawUTF8()));
}

bool isRenderFileName (const juce::String& name)
{
    if (! name.startsWith ("quimber_render_") || ! name.endsWith (".wav"))
        return false;
    const auto hex = name.fromFirstOccurrenceOf ("quimber_render_", false, false).upToLastOccurrenceOf (".wav", false, false);
    return hex.length() == 32 && hex.containsOnly ("0123456789abcdefABCDEF");
}
} // namespace

void QuimberAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
try
{
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
        captureEditorState();

    if (! editorAttached.load())
    {
        // A regeneration already running has consumed its request: wait for it, so that the save
        // holds its take; then run one for a request still pending.
        const std::lock_guard<std::recursive_mutex> waiting (regenerateLock);
        if (regenerateRequested.load() || stateDirty.load())
        {
            try
            {
                regenerateHeadless();
            }
            catch (...)
            {
                logCaughtException ("regenerating before a save");
            }
        }
    }

    juce::ValueTree state (stateType);
    state.setProperty ("schemaVersion", 3, nullptr);
    state.setProperty ("bpm", (double) bpmParameter->get(), nullptr);
    state.setProperty ("gain", (double) gainParameter->get(), nullptr);
    state.setProperty ("pattern", patternParameter->get(), nullptr);
    state.setProperty ("dawMode", mainPlayer.dawMode.load(), nullptr);
    state.setProperty ("autoDawHandoff", autoDawHandoff.load(), nullptr);
    state.setProperty ("performanceBase", performance.performanceBase.load(), nullptr);
    state.setProperty ("performanceChannel", performance.performanceChannel.load(), nullptr);
    state.setProperty ("performancePage", performance.performancePage.load(), nullptr);
    state.setProperty ("sliceGate", performance.sliceGate.load(), nullptr);
    state.setProperty ("hostSync", mainPlayer.hostSync.load(), nullptr);
    state.setProperty ("midiEnabled", mainPlayer.midiEnabled.load(), nullptr);
    {
        const juce::ScopedLock sl (stateLock);
        // The document is copied (and trimmed) only when it is too large to come back on restore.
        const auto documentBytes = std::strlen (mainComponentState.toRawUTF8());
        const auto documentText = documentBytes <= maxUiStateBytes
                                      ? quimber::encodeMemoryBlock (mainComponentState.toRawUTF8(), documentBytes)
                                      : quimber::encodeMemoryBlock (fitUiStateForSave (bytesOf (mainComponentState)));
        state.setProperty ("mainComponentState", documentText, nullptr);
        state.setProperty ("renderWav", quimber::encodeMemoryBlock (renderWav), nullptr);
        state.setProperty ("renderBPM", renderBpm, nullptr);
    }

    // Written aside first: a failure leaves the host's block as it was.
    juce::MemoryBlock chunk;
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, chunk);
    destData.swapWith (chunk);
}
catch (...)
{
    logCaughtException ("saving the state");
}

std::unique_ptr<juce::XmlElement> QuimberAudioProcessor::parseUiDocument (const juce::String& document)
{
    if (document.isEmpty())
        return nullptr;
    auto xml = quimber::parseXmlChecked (document);
    if (xml == nullptr || ! xml->hasTagName (fullStateType.toString()))
        return nullptr;
    return xml;
}

std::unique_ptr<juce::XmlElement> QuimberAudioProcessor::parseUiDocument (const juce::MemoryBlock& document)
{
    if (document.isEmpty())
        return nullptr;
    auto xml = quimber::parseXmlChecked (document);
    if (xml == nullptr || ! xml->hasTagName (fullStateType.toString()))
        return nullptr;
    return xml;
}

juce::MemoryBlock QuimberAudioProcessor::fitUiStateForSave (const juce::MemoryBlock& document, std::size_t limit)
{
    if (document.getSize() <= limit)
        return document;

    // Too large to come back on restore: shed whole takes, least needed first, until it fits.
    auto xml = parseUiDocument (document);
    if (xml == nullptr)
    {
        juce::Logger::writeToLog ("Ostrel: UI state of " + juce::String ((juce::int64) document.getSize())
                                  + " bytes is too large to store and was dropped");
        return {};
    }

    auto tree = juce::ValueTree::fromXml (*xml);
    xml.reset();
    auto size = [&tree] { return tree.toXmlString().getNumBytesAsUTF8(); };
    auto shed = [&] (const juce::String& what)
    {
        juce::Logger::writeToLog ("Ostrel: UI state too large to store, dropped " + what);
    };

    if (size() > limit && tree.hasProperty (doc::renderWav))
    {
        tree.removeProperty (doc::renderWav, nullptr);
        shed ("the copy of the last render");
    }
    auto workflow = tree.getChildWithName (doc::workflow);
    for (int slot : { 3, 2, 1, 0, -1 })
    {
        if (size() <= limit || ! workflow.isValid())
            break;
        for (int i = workflow.getNumChildren(); --i >= 0;)
            if (workflow.getChild (i).hasProperty (doc::slot) && (int) workflow.getChild (i)[doc::slot] == slot)
            {
                workflow.removeChild (i, nullptr);
                shed (slot < 0 ? juce::String ("the current take") : "variation V" + juce::String (slot + 1));
            }
    }
    if (size() > limit)
    {
        shed ("the whole document");
        return {};
    }
    const auto text = tree.toXmlString();
    return juce::MemoryBlock (text.toRawUTF8(), std::strlen (text.toRawUTF8()));
}

juce::MemoryBlock QuimberAudioProcessor::recoverLegacyRender (const juce::XmlElement& document) const
{
    return readOwnRenderFile (document.getStringAttribute (doc::lastRemixPath));
}

juce::MemoryBlock QuimberAudioProcessor::readOwnRenderFile (const juce::String& path)
{
    // Only a render file this plug-in wrote, directly inside its own temporary folder: the path
    // comes from a project file and must not make us read anything else.
    if (! juce::File::isAbsolutePath (path))
        return {};
    const juce::File file (path);
    const auto folder = temporaryFolder();
    if (folder == juce::File() || file.getParentDirectory() != folder || ! isRenderFileName (file.getFileName()))
        return {};

    // Opened without blocking and without following a link: a pipe or device named like a
    // render file must not hold this restore (and stateLock) or feed it without end.
    auto in = quimber::RegularFileInput::open (file);
    if (in == nullptr || in->getTotalLength() >= maxLegacyRenderFileBytes)
        return {};
    juce::MemoryBlock bytes;
    // Never more than the cap, even if the file grows while it is read.
    const auto read = in->readIntoMemoryBlock (bytes, (std::ptrdiff_t) maxLegacyRenderFileBytes);
    if (read <= 0 || (juce::int64) read >= maxLegacyRenderFileBytes)
        return {};
    return bytes;
}

bool QuimberAudioProcessor::isRestorableState (const void* data, int sizeInBytes)
try
{
    std::vector<quimber::LiftedValue> lifted;
    return readStateRoot (data, sizeInBytes, lifted) != nullptr;
}
catch (...)
{
    return false;
}

void QuimberAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
try
{
    std::vector<quimber::LiftedValue> liftedValues;
    auto xml = readStateRoot (data, sizeInBytes, liftedValues);
    if (xml == nullptr)
        return;
    const auto state = juce::ValueTree::fromXml (*xml);
    xml.reset();

    const juce::ScopedLock sl (stateLock);

    ++stateGeneration;
    regenerateRequested = false;
    stateDirty = false;

    double bpm = quimber::strictDoubleOr (state, "bpm", 120.0);
    bpm = juce::jlimit (60.0, 200.0, std::isfinite (bpm) ? bpm : 120.0);
    double gain = quimber::strictDoubleOr (state, "gain", 1.0);
    gain = juce::jlimit (0.0, 2.0, std::isfinite (gain) ? gain : 1.0);
    const int pattern = juce::jlimit (0, 100, quimber::strictTruncatedIntOr (state, "pattern", 0));
    bpmParameter->setValueNotifyingHost (bpmParameter->convertTo0to1 ((float) bpm));
    gainParameter->setValueNotifyingHost (gainParameter->convertTo0to1 ((float) gain));
    patternParameter->setValueNotifyingHost (patternParameter->convertTo0to1 ((float) pattern));
    resetChangeBaseline = true;

    performance.performanceBase = juce::jlimit (24, 95, quimber::strictTruncatedIntOr (state, "performanceBase", 60));
    performance.performanceChannel = juce::jlimit (0, 16, quimber::strictTruncatedIntOr (state, "performanceChannel", 0));
    performance.performancePage = juce::jlimit (0, 127, quimber::strictTruncatedIntOr (state, "performancePage", 0));
    performance.sliceGate = quimber::strictBoolOr (state, "sliceGate", false);

    performance.stopRequested = true;
    auditionPlayer.previewPlaying = false;
    auditionSource = -1;
    mainPlayer.previewPlaying = false;

    mainPlayer.dawMode = quimber::strictBoolOr (state, "dawMode", false);
    autoDawHandoff = quimber::strictBoolOr (state, "autoDawHandoff", true);
    mainPlayer.hostSync = quimber::strictBoolOr (state, "hostSync", true);
    mainPlayer.midiEnabled = quimber::strictBoolOr (state, "midiEnabled", false);

    // The large values come straight from the chunk's text (readBinaryXmlLifting above); the
    // document is kept as text, once, for every holder, and parsed once for everything below.
    juce::MemoryBlock wav;
    juce::String documentText;
    {
        juce::MemoryBlock document;
        const auto& lifted = liftedValues[0];
        const bool decoded = lifted.lifted ? decodeMemoryBlock (lifted.text, lifted.length, document, maxUiStateBytes)
                                           : decodeMemoryBlock (state["mainComponentState"].toString(), document, maxUiStateBytes);
        if (decoded && ! document.isEmpty())
            documentText = juce::String::fromUTF8 (static_cast<const char*> (document.getData()), (int) document.getSize());
    }
    {
        const auto& lifted = liftedValues[1];
        const bool decoded = lifted.lifted ? decodeMemoryBlock (lifted.text, lifted.length, wav, maxRenderWavBytes)
                                           : decodeMemoryBlock (state["renderWav"].toString(), wav, maxRenderWavBytes);
        if (! decoded)
            wav.reset();
    }

    juce::ValueTree documentTree;
    const bool chunkHasRender = ! wav.isEmpty();
    if (auto documentXml = parseUiDocument (documentText))
    {
        // An older chunk: the render may live only in a file the UI document names.
        if (! chunkHasRender)
            wav = recoverLegacyRender (*documentXml);
        documentTree = juce::ValueTree::fromXml (*documentXml); // shares the parsed values
    }
    if (! documentTree.isValid())
    {
        juce::XmlElement fresh (fullStateType.toString());
        fresh.setAttribute (doc::hostSyncEnabled, mainPlayer.hostSync.load() ? "1" : "0");
        fresh.setAttribute (doc::midiTriggerEnabled, mainPlayer.midiEnabled.load() ? "1" : "0");
        documentText = fresh.toString();
        documentTree = juce::ValueTree::fromXml (fresh);
    }
    else if (! chunkHasRender)
    {
        // ...and so may the transport flags.
        if (! state.hasProperty ("hostSync"))
            mainPlayer.hostSync = quimber::strictBoolOr (documentTree, doc::hostSyncEnabled, true);
        if (! state.hasProperty ("midiEnabled"))
            mainPlayer.midiEnabled = quimber::strictBoolOr (documentTree, doc::midiTriggerEnabled, false);
    }
    restoredHostSync = mainPlayer.hostSync.load();
    restoredMidiEnabled = mainPlayer.midiEnabled.load();

    renderWav.reset();
    ++renderRevision;
    renderBpm = bpm;
    mainPlayer.silenced = true;
    mainPlayer.hasBuffer = false;
    mainPlayer.install (makePlayerBuffer());

    if (! wav.isEmpty())
    {
        double wavBpm = quimber::strictDoubleOr (state, "renderBPM", bpm);
        wavBpm = juce::jlimit (40.0, 300.0, std::isfinite (wavBpm) ? wavBpm : bpm);
        installRenderedWav (wav, wavBpm);
    }

    rebuildPerformanceAssets (documentTree);

    mainComponentState = documentText;
    pendingEditorState = documentText;

    applyAutoRegenerate (documentTree);
}
catch (...)
{
    logCaughtException ("restoring the state");
}
