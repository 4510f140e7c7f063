// What the processor offers its editor: attach/detach, UI state exchange, parameter writes,
// installs of renders, live renders and performance assets, and the temporary-file registry.
#include "processor/QuimberAudioProcessor.h"

#include "processor/TemporaryFolder.h"

#include <cstring>
#include <cmath>

namespace
{
// Render, live-render and groove-MIDI files of the window: a newer registration of the same
// kind supersedes the older ones, which are deleted at once rather than piling up.
juce::String temporaryKind (const juce::File& f)
{
    // The longer "Ostrel_groove_" prefix must be tested before "Ostrel_", or groove files would
    // count as live renders. Live files are kept apart by extension, so a .wav does not supersede
    // a .mid. An empty result means that the file supersedes nothing.
    const auto name = f.getFileName();
    if (name.startsWith ("quimber_render_"))
        return "render";
    if (name.startsWith ("Ostrel_groove_"))
        return "groove";
    if (name.startsWith ("Ostrel_"))
        return "live:" + f.getFileExtension().toLowerCase();
    return {};
}
} // namespace

EditorLink* QuimberAudioProcessor::attachedLink() const
{
    // Null when no component is attached or when the attached one does not implement EditorLink;
    // callers must check.
    return dynamic_cast<EditorLink*> (mainComponent.getComponent());
}

void QuimberAudioProcessor::setMainComponent (juce::Component* component)
{
    // Setting the same component again skips this. The old editor must settle its drag and pending
    // render before its state is captured, and mainComponent must still point to it, because
    // captureEditorState finds the editor through attachedLink.
    if (auto* old = mainComponent.getComponent(); old != nullptr && old != component)
    {
        if (auto* link = dynamic_cast<EditorLink*> (old))
        {
            link->cancelCurveDrag();
            link->finishPendingLiveRender();
            captureEditorState();
        }
    }

    mainComponent = component;
    editorAttached = component != nullptr;

    if (component != nullptr)
    {
        ++stateGeneration;
        const juce::ScopedLock sl (stateLock);
        // The new editor collects the last stored document through takePendingEditorState; an
        // empty one counts as nothing pending.
        pendingEditorState = mainComponentState;
    }

    refreshAutoRegenerate();
}

void QuimberAudioProcessor::captureEditorState()
{
    auto* link = attachedLink();
    if (link == nullptr)
        return;

    {
        // The lock covers both the check and the save, so a restore, which writes both strings
        // under the same lock, cannot slip in between and be overwritten by the old editor's
        // state.
        const juce::ScopedLock sl (stateLock);
        if (! pendingEditorState.isEmpty())
            return; // a restored document still waits for the editor: keep it
        juce::MemoryBlock fresh;
        link->saveFullState (fresh);
        mainComponentState = juce::String::fromUTF8 (static_cast<const char*> (fresh.getData()), (int) fresh.getSize());
    }
    refreshAutoRegenerate();
}

bool QuimberAudioProcessor::takePendingEditorState (juce::MemoryBlock& out)
{
    const juce::ScopedLock sl (stateLock);
    if (pendingEditorState.isEmpty())
        return false;
    out = juce::MemoryBlock (pendingEditorState.toRawUTF8(), std::strlen (pendingEditorState.toRawUTF8()));
    // Clearing makes the hand-over happen once, and it also lets captureEditorState store the
    // editor's state again.
    pendingEditorState.clear();
    return true;
}

void QuimberAudioProcessor::setParameterFromEditor (const juce::String& id, float value)
{
    juce::RangedAudioParameter* parameter = nullptr;
    if (id == "bpm")
        parameter = bpmParameter;
    else if (id == "gain")
        parameter = gainParameter;
    else if (id == "pattern")
        parameter = patternParameter;
    // Unknown ids and NaN or infinite values are ignored before any gesture begins.
    if (parameter == nullptr || ! std::isfinite (value))
        return;

    // The gesture brackets the write so that the host can treat it as one user edit. The value
    // arrives in the parameter's own units, such as 120 for bpm, and is normalised to 0..1.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    parameter->endChangeGesture();
}

void QuimberAudioProcessor::installPerformanceAssets (const quimber::MidiPerformance::AssetSet& set)
{
    // Holding stateLock meets the single-consumer rule of MidiPerformance::install. The copy kept
    // in assetSet is the one getAssetSet hands out.
    const juce::ScopedLock sl (stateLock);
    assetSet = set;
    performance.install (assetSet);
}

void QuimberAudioProcessor::freeReturnedPerformanceSets()
{
    const juce::ScopedLock sl (stateLock);
    performance.freeReturnedSets();
}

void QuimberAudioProcessor::installLiveRender (const juce::MemoryBlock& wav, std::unique_ptr<PlayerBuffer> buffer)
{
    if (buffer == nullptr)
        return;
    const juce::ScopedLock sl (stateLock);
    buffer->keepPosition = true;
    // The tempo must be read before the buffer is moved away below. WAV, tempo and revision change
    // under one lock, so a save cannot pair the new WAV with the old tempo.
    renderBpm = buffer->bpm;
    renderWav = wav;
    ++renderRevision;
    mainPlayer.install (std::move (buffer));
}

juce::File QuimberAudioProcessor::temporaryFolder()
{
    return quimber::privateTemporaryFolder();
}

void QuimberAudioProcessor::registerTemporaryFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return;
    // The registry deletes what it holds: only our own folder's files may enter it.
    const auto folder = temporaryFolder();
    // Only direct children of the folder pass; a file in a subfolder is refused.
    if (folder == juce::File() || file.getParentDirectory() != folder)
        return;

    std::vector<juce::File> superseded;
    {
        std::lock_guard<std::mutex> lock (temporaryFilesLock);
        // Registering a known file again must end here: further down it would match its own kind
        // and be deleted as superseded.
        for (const auto& f : temporaryFiles)
            if (f == file)
                return;

        const auto kind = temporaryKind (file);
        if (kind.isNotEmpty())
        {
            for (auto it = temporaryFiles.begin(); it != temporaryFiles.end();)
            {
                if (temporaryKind (*it) == kind)
                {
                    superseded.push_back (*it);
                    it = temporaryFiles.erase (it);
                }
                else
                    ++it;
            }
        }
        temporaryFiles.push_back (file);
    }

    // The files are deleted after the lock is released, so disk access does not hold up other
    // users of the registry.
    for (auto& f : superseded)
        if (f.existsAsFile())
            f.deleteFile();
}

// Only forgets the file; it stays on disk, and a later registration of the same kind no longer
// deletes it.
void QuimberAudioProcessor::unregisterTemporaryFile (const juce::File& file)
{
    std::lock_guard<std::mutex> lock (temporaryFilesLock);
    temporaryFiles.erase (std::remove (temporaryFiles.begin(), temporaryFiles.end(), file), temporaryFiles.end());
}

std::vector<juce::File> QuimberAudioProcessor::getTemporaryFiles()
{
    std::lock_guard<std::mutex> lock (temporaryFilesLock);
    return temporaryFiles;
}

juce::MemoryBlock QuimberAudioProcessor::getMainComponentState() const
{
    const juce::ScopedLock sl (stateLock);
    return juce::MemoryBlock (mainComponentState.toRawUTF8(), std::strlen (mainComponentState.toRawUTF8()));
}

quimber::MidiPerformance::AssetSet QuimberAudioProcessor::getAssetSet() const
{
    // The copy is made under the lock, but it shares the assets themselves through their shared
    // pointers, so no audio is duplicated.
    const juce::ScopedLock sl (stateLock);
    return assetSet;
}
