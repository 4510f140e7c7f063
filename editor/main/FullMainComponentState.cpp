// The UI state document ("QuimberFullState") and the settings files.
#include "editor/main/FullMainComponent.h"

#include "editor/main/SettingsFiles.h"
#include "editor/main/SourcePanel.h"
#include "editor/main/TransportRules.h"
#include "editor/main/TransportTexts.h"
#include "editor/main/UiStateRules.h"
#include "engine/records/StoredBlocks.h"
#include "engine/records/CheckedXml.h"
#include "engine/records/StrictProperties.h"
#include "engine/records/UiDocumentNames.h"
#include "engine/records/UiDocumentValues.h"
#include "engine/records/XmlTextWriter.h"
#include "processor/QuimberAudioProcessor.h"
#include "release/MakerDataFolder.h"

#include <cstring>

namespace doc = quimber::uidoc;

namespace
{
// The product's sub-folder of the maker's data folder.
constexpr const char* productFolder = "Ostrel";
} // namespace

//==============================================================================
void FullMainComponent::saveFullState (juce::MemoryBlock& destination)
{
    // The block is emptied first, so a save without views or engine hands back nothing, and
    // loadFullState ignores data of size zero.
    destination.reset();
    if (! viewsExist() || engine == nullptr)
        return;

    juce::ValueTree root (doc::root);
    root.setProperty (doc::schemaVersion, doc::currentSchemaVersion, nullptr);
    root.setProperty (doc::uiScale, (double) uiScale, nullptr);
    root.setProperty (doc::midiKey, midiKey, nullptr);
    for (int i = 0; i < 2; ++i)
        root.setProperty (doc::sourceSnapPrefix + juce::String (i), waveformViews[(size_t) i]->getSnapMode(), nullptr);
    // While an unrecalled workflow is kept, its own selection is written back, because the ids in
    // the take's view do not belong to it.
    root.setProperty (doc::selectedEvents, keptSelection ? *keptSelection : doc::formatSelectedEvents (waveformViews[2]->getSelectedEventIds()),
                      nullptr);

    // The slice lists (a hundred thousand elements with two sources of twenty minutes) are not
    // built into the tree: their text is written from the lists, mostly copied from the last save.
    quimber::DeferredSliceLists deferred;
    // The deferred entries refer to their slice lists by pointer. This take is therefore declared
    // at the level of the whole method, so that it lives until writeDocument has run.
    quimber::RenderedTake liveEngineTake;
    root.appendChild (createDocumentControlsTree(), nullptr);
    // A workflow kept from an unrecalled document takes the place of the panel's own, so saving
    // again does not lose it.
    root.appendChild (keptWorkflow.isValid() ? keptWorkflow : workflowPanel.createState (&deferred), nullptr);
    if (auto liveEngine = createLiveEngineTree (liveEngineTake, deferred); liveEngine.isValid())
        root.appendChild (liveEngine, nullptr);

    root.setProperty (doc::currentBpm, (double) bpm, nullptr);
    root.setProperty (doc::sample1Normalized, normalized[0], nullptr);
    root.setProperty (doc::sample2Normalized, normalized[1], nullptr);
    root.setProperty (doc::hostSyncEnabled, hostSyncEnabled, nullptr);
    root.setProperty (doc::midiTriggerEnabled, midiTriggerEnabled, nullptr);
    root.setProperty (doc::autoRegenerateOnChange, autoRegenerateOnChange, nullptr);
    // A source that could not be loaded is written back as it was restored, a loaded one as it was
    // loaded: a file written over since holds audio the takes were not made from.
    juce::String key;
    // The key joins one part for each source. If a kept source came from a document without a key,
    // its part is unknown, and the property is left out instead of being written with a gap.
    bool keyKnown = true;
    for (int i = 0; i < 2; ++i)
    {
        const auto& kept = keptSources[(size_t) i];
        root.setProperty (i == 0 ? doc::sampleAPath : doc::sampleBPath, kept ? kept->path : sourceFiles[(size_t) i].getFullPathName(), nullptr);
        keyKnown = keyKnown && (! kept || kept->keyEntry.has_value());
        key += kept ? kept->keyEntry.value_or (juce::String()) : sourceKeyEntryAsLoaded (i);
    }
    if (keyKnown)
        root.setProperty (doc::sourceKey, key, nullptr);
    for (int i = 0; i < 2; ++i)
    {
        const auto& kept = keptSources[(size_t) i];
        // A kept source keeps the hash it was restored with, even if that is none. A loaded one
        // gives the hash of its loaded content, and without a hash the property is not written.
        if (const auto hash = kept ? kept->hash : contentHashText (i))
            root.setProperty (i == 0 ? doc::sampleAHash : doc::sampleBHash, *hash, nullptr);
    }
    root.setProperty (doc::lastRemixPath, lastRenderFile.getFullPathName(), nullptr);
    root.setProperty (doc::renderWav, quimber::encodeMemoryBlock (renderedWav), nullptr);

    // Written straight into the caller's block, with the bytes the framework's own writer gives.
    {
        // The second argument is the size of the last save plus an eighth, so 800000 bytes give
        // 900000. The inner scope ends the writer before the block's size is read below.
        quimber::XmlTextWriter writer (destination, lastStateBytes + lastStateBytes / 8);
        writer.writeOwnElement = [this, &writer, &deferred] (const juce::ValueTree& element, int indentation)
        {
            // Comparing two ValueTrees with == asks whether they are the same node, not whether
            // their contents are equal, so two sources with equal slices still get their own
            // lists. Returning true says that the element has been written; false leaves it to the
            // writer.
            for (const auto& list : deferred)
            {
                if (list.element == element)
                {
                    savedSliceTexts.writeSlicesElement (writer, element, *list.slices, indentation);
                    return true;
                }
            }
            return false;
        };
        writer.writeDocument (root);
    }
    savedSliceTexts.dropUnused();
    // Remembered for the next save, which derives its starting size from it.
    lastStateBytes = destination.getSize();
}

// Describes the sources in the form of a take. A loaded source gives the engine's current slices
// and rate, a kept one gives back what its document held. The take belongs to the caller because
// the deferred lists are written after this method has returned.
juce::ValueTree FullMainComponent::createLiveEngineTree (quimber::RenderedTake& take, quimber::DeferredSliceLists& deferred) const
{
    // Carries the engine's slice lists (with the user's edits) and the source rates across a reload.
    take.controls = createDocumentControlsTree();
    take.pattern = workflowPanel.pattern.toStdString();
    for (int i = 0; i < 2; ++i)
    {
        double rate = engine->getSources().getSampleRate (i);
        if (const auto& kept = keptSources[(size_t) i])
        {
            // Without the list the document came with, the source's list is left out (an empty one
            // would replace its detected slices once the file is back); the other source's stays.
            take.slicesKnown[(size_t) i] = kept->slices.has_value();
            if (kept->slices.has_value())
                take.slices[(size_t) i] = *kept->slices;
            // The rate must go with the list it came with, as slice positions are counted in
            // samples at that rate. A rate that is not above zero is replaced by 44100 below.
            rate = kept->rate;
        }
        else
        {
            take.slices[(size_t) i] = engine->getSlices (i);
        }
        (i == 0 ? take.rateA : take.rateB) = rate > 0.0 ? rate : 44100.0;
    }

    juce::ValueTree liveEngine (doc::liveEngine);
    liveEngine.appendChild (quimber::RenderedTake::toValueTree (take, &deferred), nullptr);
    return liveEngine;
}

// Gives the controls exactly as the window shows them. createDocumentControlsTree lays the values
// kept from an unrecalled document or a missing source over this tree, so a save uses that method
// instead.
juce::ValueTree FullMainComponent::createControlsTree() const
{
    juce::ValueTree controls (doc::controls);
    controls.setProperty (doc::bpm, (double) bpm, nullptr);
    controls.setProperty (doc::phraseBars, eventCurves.phraseBars, nullptr);
    for (int k = 0; k < 4; ++k)
        controls.setProperty (doc::curveModePrefix + juce::String (k), eventCurves.curveMode[(size_t) k], nullptr);
    for (int k = 0; k < 4; ++k)
        controls.setProperty (doc::curveAmountPrefix + juce::String (k), (double) eventCurves.curveAmount[(size_t) k], nullptr);
    // Combo box ids start at 1, since 0 stands for no selection, while the document counts styles
    // from 0: id 1 is stored as 0. applyTempoAndStyle adds the 1 again.
    controls.setProperty (doc::preset, styleBox.getSelectedId() - 1, nullptr);
    controls.setProperty (doc::custom, workflowPanel.customPattern, nullptr);
    controls.setProperty (doc::steps, workflowPanel.pattern, nullptr);

    // The same table serves knobFor when reading, so a knob is written and read under one name.
    for (const auto& stored : quimber::uistate::storedKnobs())
        controls.setProperty (stored.name, knob (stored.knob)->getValue(), nullptr);

    for (int i = 0; i < 2; ++i)
    {
        const juce::String n (i);
        const auto& selection = sourceSelections[(size_t) i];
        controls.setProperty (doc::rangeStartPrefix + n, selection.rangeStart, nullptr);
        controls.setProperty (doc::rangeEndPrefix + n, selection.rangeEnd, nullptr);
        controls.setProperty (doc::sourceGainPrefix + n, (double) selection.gain, nullptr);
    }

    controls.appendChild (quimber::createEventCurvesTree (eventCurves), nullptr);
    // The detection state comes from the engine, so without one the controls are written without
    // it.
    if (engine != nullptr)
        controls.appendChild (engine->createDetectionState(), nullptr);
    return controls;
}

// Names are compared by content, not by pointer. A name passed in has to be in storedKnobs: the
// end of the method asserts and returns a slider merely because a reference is needed.
juce::Slider& FullMainComponent::knobFor (const char* name)
{
    for (const auto& stored : quimber::uistate::storedKnobs())
        if (std::strcmp (stored.name, name) == 0)
            return *knob (stored.knob);
    jassertfalse;
    return sliceShapeSlider;
}

void FullMainComponent::setKnobFromControls (const juce::ValueTree& controls, const char* name)
{
    auto& slider = knobFor (name);
    // A missing Swing means none; any other missing or unreadable value leaves its knob alone.
    auto value = quimber::uistate::readFinite (controls, name);
    if (! value.has_value() && &slider == &swingSlider && ! controls.hasProperty (name))
        value = 0.0;
    if (! value.has_value())
        return;
    // Setting the value without a notification keeps the restore from looking like a user's move.
    // The value is therefore remembered by hand, and pushKnobsIntoEngine brings the engine up to
    // date later.
    slider.setValue (*value, juce::dontSendNotification);
    rememberKnobValue (slider);
}

//==============================================================================
void FullMainComponent::loadFullState (const void* data, int size)
{
    if (data == nullptr || size <= 0 || ! viewsExist() || engine == nullptr)
        return;
    // Data that does not parse, or whose root has another name, returns before anything in the
    // window is changed.
    auto xml = quimber::parseXmlChecked (static_cast<const char*> (data), (std::size_t) size);
    if (xml == nullptr || ! xml->hasTagName (doc::root))
        return;
    const auto root = juce::ValueTree::fromXml (*xml);
    // The value tree holds its own copy of the document, so the XML can be freed before audio is
    // loaded.
    xml.reset();
    if (! root.isValid())
        return;

    midiKey = quimber::uistate::readMidiKey (root);
    uiScale = quimber::uistate::readUiScale (root);
    juce::Component::SafePointer<FullMainComponent> safeThis (this);
    // The resize is posted to the message loop and runs after this restore has returned. The
    // SafePointer covers a window that is closed in between.
    juce::MessageManager::callAsync ([safeThis, size = quimber::uistate::editorSizeFor (uiScale)]
    {
        if (auto* self = safeThis.getComponent())
            if (auto* editor = self->findParentComponentOfClass<juce::AudioProcessorEditor>())
                editor->setSize (size.width, size.height);
    });

    for (int i = 0; i < 2; ++i)
        waveformViews[(size_t) i]->setSnapMode (quimber::uistate::readSnapMode (root, i));

    // Set before anything is reset or loaded and cleared after the audio is back. In between,
    // loadSourceFile stays silent, and nothing that happens here counts as the user's change.
    restoringState = true;
    loadingFullState = true;

    resetForRestore();

    // A document without the flags (the earlier release wrote none) stands for what the host restored.
    const auto* restoredBy = quimberProcessor();
    // Without a processor to ask, a missing flag means host sync on and the MIDI trigger off.
    hostSyncEnabled = quimber::strictBoolOr (root, doc::hostSyncEnabled, restoredBy == nullptr || restoredBy->wasHostSyncRestored());
    midiTriggerEnabled = quimber::strictBoolOr (root, doc::midiTriggerEnabled, restoredBy != nullptr && restoredBy->wasMidiEnabledRestored());
    autoRegenerateOnChange = quimber::strictBoolOr (root, doc::autoRegenerateOnChange, false);
    hostSyncToggle.setToggleState (hostSyncEnabled, juce::dontSendNotification);
    midiTriggerToggle.setToggleState (midiTriggerEnabled, juce::dontSendNotification);
    autoRemixToggle.setToggleState (autoRegenerateOnChange, juce::dontSendNotification);

    // Sources: each stays when its file still loads. One whose file cannot be loaded keeps its place
    // (path and key part) and counts as matching, so that nothing of the session is lost while the
    // file is away; only a path that can never load (not absolute) refuses recall.
    const std::array<juce::String, 2> storedPaths { root[doc::sampleAPath].toString(), root[doc::sampleBPath].toString() };
    const std::array<const char*, 2> hashNames { doc::sampleAHash, doc::sampleBHash };
    const bool hasStoredKey = root.hasProperty (doc::sourceKey);
    // The stored key is split with the help of the two stored paths. The result is empty when
    // there is no key or when it cannot be split; the two cases are told apart below through
    // hasStoredKey.
    const auto storedEntries = hasStoredKey ? doc::splitSourceKey (root[doc::sourceKey].toString(), storedPaths) : std::nullopt;
    const auto storedHash = [&root, &hashNames] (size_t i)
    {
        return root.hasProperty (hashNames[i]) ? std::optional<juce::String> (root[hashNames[i]].toString()) : std::nullopt;
    };
    keptWorkflow = {};
    bool match = true;
    std::array<juce::String, 2> entries;                  // each source's part of the key as it is now
    std::array<std::optional<std::uint64_t>, 2> hashes;   // and the content hash of what is loaded
    for (int i = 0; i < 2; ++i)
    {
        const auto index = (size_t) i;
        const auto& text = storedPaths[index];
        // Empty text and relative paths both give an empty File here; the branch further down
        // tells them apart.
        const auto file = juce::File::isAbsolutePath (text) ? juce::File (text) : juce::File();
        keptSources[index].reset();

        // A file changed on disk since it was loaded is loaded again.
        const bool loadedAsItIs = sourceFiles[index] == file && isSourceLoaded (i) && sourceKeyEntryAsLoaded (i) == doc::sourceKeyEntry (file);
        // A load runs only for a file that exists and is not already held unchanged. It resets the
        // source's range and gain, which applyControlsTree sets again below.
        const bool stays = file.existsAsFile() && (loadedAsItIs || loadSourceFile (file, i));
        if (stays)
        {
            // This part describes the file as it was when loaded, so it matches the audio held in
            // memory even if the file has been written over since.
            entries[index] = sourceKeyEntryAsLoaded (i);
            hashes[index] = engine->getSources().getContentHash (i);
            continue;
        }

        if (file != juce::File())
        {
            KeptSource kept;
            kept.path = text;
            kept.fileExists = file.existsAsFile();
            kept.refusal = engine->getLastLoadResult(); // read only when the file is there: the load above refused it
            kept.hash = storedHash (index);
            // With a key that cannot be split, the part is made from the path as it stands now.
            // With no stored key at all, keyEntry stays empty, and that later makes saveFullState
            // leave the key out.
            if (hasStoredKey)
                kept.keyEntry = storedEntries ? (*storedEntries)[index] : doc::sourceKeyEntry (file);
            entries[index] = kept.keyEntry.value_or (doc::sourceKeyEntry (file));
            keptSources[index] = std::move (kept);
        }
        else
        {
            entries[index] = doc::sourceKeyEntry (file);
            // An empty path simply means an empty slot and keeps the match. Text such as
            // "loops/a.wav" is not absolute, can never load, and ends it.
            match = match && text.isEmpty();
        }
        // Engine, file and view are emptied together, so the slot does not go on showing or
        // playing the audio of the session before. The load result was read above, before this
        // call.
        engine->clearSource (i);
        sourceFiles[index] = juce::File();
        waveformViews[index]->setBuffer (nullptr, 44100.0);
        waveformViews[index]->clearSliceMarkers();
    }
    workflowPanel.sourcesChanged ((std::int64_t) engine->getSourceGeneration());

    const auto controls = quimber::uistate::controlsOf (root);
    // Shown but not written to the host: a restore is not the user's change, and the document the
    // window saved itself may hold the style it showed before following the host, which would
    // overwrite the project's "pattern" on every reopening.
    const int style = applyTempoAndStyle (controls, false);
    // The style was read against the pattern manager's count, so the engine's own count is checked
    // before its pattern is indexed.
    if (style < engine->getNumPatterns())
        workflowPanel.setPattern (juce::String (engine->getPattern (style).roles), false);

    // The knobs, then the engine as they now stand.
    for (const auto* name : { doc::swing, doc::groove, doc::spread, doc::fills, doc::timingMin, doc::timingMax,
                              doc::silence, doc::sensitivity, doc::varietyA, doc::varietyB })
        setKnobFromControls (controls, name);
    // The sliders were set without notifications, so the engine has not heard of the new values
    // yet. One push after the last knob hands them over together.
    pushKnobsIntoEngine();

    // Recall needs both slots to match and the stored key or hashes to agree with what is loaded
    // now.
    const bool recall = match && doc::sourcesUnchanged (root, entries, hashes);

    // Not recalled: the loaded sources' places in the document, its workflow and the controls that
    // go with them are kept as they came (until a file is loaded or a take is made), so that the
    // files as they were recall them.
    keptControls = {};
    keptSelection.reset();
    // Needs a key that could be split, because each loaded source has to get its own part back.
    // Without one nothing more is kept, and the next save describes the sources as they are.
    if (! recall && match && storedEntries.has_value())
    {
        for (int i = 0; i < 2; ++i)
        {
            const auto index = (size_t) i;
            if (keptSources[index].has_value() || ! isSourceLoaded (i))
                continue;
            KeptSource kept;
            kept.path = storedPaths[index];
            kept.keyEntry = (*storedEntries)[index];
            kept.hash = storedHash (index);
            kept.fileExists = true;
            // Marks a source whose file did load. missingSourcesText leaves it out, and
            // releaseNotRecalled drops it without touching a source that is really away.
            kept.notRecalled = true;
            keptSources[index] = std::move (kept);
        }
        keptWorkflow = root.getChildWithName (doc::workflow);
        // These three belong together: the workflow, the controls it was saved with and its
        // selected events. createDocumentControlsTree and saveFullState write them back in place
        // of the window's own.
        keptControls = controls.createCopy();
        keptSelection = root[doc::selectedEvents].toString();
    }

    // An invalid tree makes the readers fall back to their defaults, so an unrecalled document
    // leaves none of its ranges, gains or curves on the sources shown.
    applyControlsTree (recall ? controls : juce::ValueTree());
    if (! recall)
    {
        // Detection went back to 50 %: the knob says so too.
        sensitivitySlider.setValue (50.0, juce::dontSendNotification);
        rememberKnobValue (sensitivitySlider);
    }

    const bool anyKept = keptSources[0].has_value() || keptSources[1].has_value();
    // The stored take is also needed when nothing is recalled but a source is kept, since its
    // slice list and rate have to be written back by the next save.
    const auto stored = recall || anyKept ? quimber::RenderedTake::fromValueTree (root.getChildWithName (doc::liveEngine).getChild (0), true)
                                          : nullptr;
    for (int i = 0; i < 2; ++i)
    {
        // Where the document did not know the list, kept->slices stays empty, and
        // createLiveEngineTree then leaves that list out.
        if (auto& kept = keptSources[(size_t) i]; kept && stored != nullptr && stored->slicesKnown[(size_t) i])
        {
            kept->slices = stored->slices[(size_t) i];
            kept->rate = i == 0 ? stored->rateA : stored->rateB;
        }
    }

    if (recall)
    {
        workflowPanel.restoreState (root.getChildWithName (doc::workflow));
        if (stored != nullptr)
        {
            for (int i = 0; i < 2; ++i)
            {
                if (! isSourceLoaded (i) || ! stored->slicesKnown[(size_t) i])
                    continue;
                // Slice positions are sample counts, so the source must have the stored rate
                // before its slices are restored. A start of 48000 is one second at 48000 Hz but
                // about 1.09 seconds at 44100 Hz.
                engine->resampleSource (i, i == 0 ? stored->rateA : stored->rateB);
                sourceSampleRates[(size_t) i] = engine->getSources().getSampleRate (i);
            }
            engine->restoreSlicesFromTake (stored->slices, stored->slicesKnown);
            // The sample rates may just have changed, so the markers are set again for both
            // sources with the rates as they are now.
            for (int i = 0; i < 2; ++i)
                refreshSource (i, sourceSampleRates[(size_t) i]);
        }
    }

    restoreRenderedAudio (root);
    updateDragState();
    // The ids name events of the take, so they are applied after its audio has been delivered to
    // the view.
    waveformViews[2]->setSelectedEvents (doc::parseSelectedEvents (root[doc::selectedEvents].toString()));

    restoringState = false;
    loadingFullState = false;

    // The take's controls as today's window writes them: properties an older release did not store
    // are no change.
    const auto current = workflowPanel.currentTake();
    const auto shownControls = createControlsTree();
    // Without a current take, the controls as shown now become the state that later changes are
    // measured against.
    lastRenderedControlsXml = (current != nullptr ? quimber::uistate::inTodaysForm (current->controls, shownControls,
                                                                                    quimber::uistate::defaultControls (juce::String (current->pattern)))
                                                  : shownControls)
                                  .toXmlString();

    // The host sync toggle was set without a notification, so the tempo field is enabled or dimmed
    // here by hand.
    updateTempoTooltip();
    resized();

    // The host parameters as restored are where the host stands now, not moves the next tick
    // should follow (with Auto Remix on, a move would replace the restored take).
    if (auto* q = quimberProcessor())
    {
        lastPatternParameter = transport::patternIndex (q->getParameterValue ("pattern"));
        lastBpmParameter = q->getParameterValue ("bpm");
    }

    // The flag is taken from the restored gain, not from the document's two flags: a gain of 1.0
    // gives false and 2.5 gives true. An unrecalled document leaves both off.
    for (int i = 0; i < 2; ++i)
        normalized[(size_t) i] = recall && sourceSelections[(size_t) i].gain != 1.0f;
    updateSourceControls();
    // What the restore could not do, and the files it loaded cut short, which their loads named.
    juce::StringArray status { ! recall ? juce::String (quimber::uistate::recallRefusedStatus)
                                        : anyKept ? missingSourcesText() : juce::String(),
                               cutShortNotes() };
    status.removeEmptyStrings();
    if (! status.isEmpty())
        statusLabel.setText (status.joinIntoString (" / "), juce::dontSendNotification);
}

// Names the sources whose files could not be loaded. Entries marked notRecalled are passed over
// because their files are there.
juce::String FullMainComponent::missingSourcesText() const
{
    juce::StringArray lines;
    for (int i = 0; i < 2; ++i)
        if (const auto& kept = keptSources[(size_t) i]; kept && ! kept->notRecalled)
            lines.add (sourcepanel::missingText (i, kept->path, kept->fileExists, kept->refusal));
    return lines.joinIntoString (" / ");
}

// Lets go of what an unrecalled document left behind, after which a save writes the window's own
// sources and workflow. The kept controls stay as long as one kept source remains, because its
// range and gain are in them.
void FullMainComponent::releaseNotRecalled()
{
    for (auto& kept : keptSources)
        if (kept && kept->notRecalled)
            kept.reset();
    releaseKeptWorkflow();
    // A source still away keeps its range, gain and removed slices with its place.
    if (! keptSources[0].has_value() && ! keptSources[1].has_value())
        keptControls = {};
}

void FullMainComponent::releaseKeptWorkflow()
{
    // Both go together: createDocumentControlsTree takes a set keptSelection as the sign that a
    // workflow is kept and then holds back the window's curves and sensitivity.
    keptWorkflow = {};
    keptSelection.reset();
}

std::optional<juce::String> FullMainComponent::contentHashText (int source) const
{
    // Neither an empty slot nor a source without a known hash gives text, so the caller can leave
    // the property out.
    const auto hash = isSourceLoaded (source) ? engine->getSources().getContentHash (source) : std::nullopt;
    return hash ? std::optional<juce::String> (doc::formatContentHash (*hash)) : std::nullopt;
}

juce::String FullMainComponent::sourceKeyEntryAsLoaded (int source) const
{
    const auto& file = sourceFiles[(size_t) source];
    const auto stamp = isSourceLoaded (source) ? engine->getSources().getFileStamp (source) : std::nullopt;
    // The stamp taken at load time is preferred over the file on disk. loadFullState compares this
    // entry with one made from the file as it is now, and a difference means that the file has to
    // be loaded again.
    return stamp ? doc::sourceKeyEntry (file.getFullPathName(), stamp->size, stamp->modifiedMs) : doc::sourceKeyEntry (file);
}

juce::ValueTree FullMainComponent::createDocumentControlsTree() const
{
    auto controls = createControlsTree();
    if (! keptControls.isValid())
        return controls;

    // A property that the kept document lacked is removed, not left at the window's value, so a
    // save gives it back as it came.
    const auto keep = [this, &controls] (const juce::String& name)
    {
        if (keptControls.hasProperty (name))
            controls.setProperty (name, keptControls[name], nullptr);
        else
            controls.removeProperty (name, nullptr);
    };
    // The kept child in place of the window's (none where the document had none).
    const auto keepChild = [] (const juce::ValueTree& current, const juce::ValueTree& kept)
    {
        // The replacement goes in at the same position. A copy is inserted because a tree node has
        // one parent, and keptControls needs its own child again at the next save.
        auto parent = current.getParent();
        const int at = parent.indexOf (current);
        parent.removeChild (at, nullptr);
        if (kept.isValid())
            parent.addChild (kept.createCopy(), at, nullptr);
    };

    // These values belong to the workflow as a whole and are held back only while one is kept. The
    // loop at the end handles what belongs to a single kept source.
    if (keptSelection.has_value())
    {
        keep (doc::phraseBars);
        for (int k = 0; k < 4; ++k)
        {
            keep (doc::curveModePrefix + juce::String (k));
            keep (doc::curveAmountPrefix + juce::String (k));
        }
        keep (doc::sensitivity);
        keepChild (controls.getChildWithName (doc::eventCurves), keptControls.getChildWithName (doc::eventCurves));
    }

    const auto detectionOf = [] (const juce::ValueTree& tree, int source)
    {
        for (const auto& child : tree.getChildWithName (doc::rangeDetection))
        {
            // Entries are found by the index stored in them, not by their position. An entry whose
            // index is missing or unreadable matches no source, and an invalid tree is returned
            // when none fits.
            std::int32_t index = -1;
            if (child.hasType (doc::detectionSource) && quimber::readStrictInt (child, doc::detectionIndex, -1, index) && index == source)
                return child;
        }
        return juce::ValueTree();
    };
    for (int i = 0; i < 2; ++i)
    {
        // With A kept and B loaded normally, A's range, gain and detection come from the document
        // and B's from the window.
        if (! keptSources[(size_t) i].has_value())
            continue;
        const juce::String n (i);
        for (const auto* prefix : { doc::rangeStartPrefix, doc::rangeEndPrefix, doc::sourceGainPrefix })
            keep (prefix + n);
        if (const auto current = detectionOf (controls, i); current.isValid())
            keepChild (current, detectionOf (keptControls, i));
    }
    return controls;
}

void FullMainComponent::resetForRestore()
{
    // History, its curves, the slots and the index are emptied as one, since an index left over
    // would point into a list that is gone; -1 means no current take. The panel is refreshed after
    // the last of them.
    workflowPanel.history.clear();
    workflowPanel.historyCurves.clear();
    workflowPanel.slots = {};
    workflowPanel.historyIndex = -1;
    workflowPanel.refresh();
    // A regeneration still waiting from the session before is dropped, so it cannot replace the
    // take about to be restored.
    autoRegenerateAtMs = 0.0;
    followCurrentTake();

    renderedWav.reset();
    ++renderRevision;
    lastRenderFile = juce::File();
    transportPlaying = false;
    playButton.setButtonText (transport::playStopText (false));
    // Cleared along with the bytes in renderedWav, so Export and Auto Remix have nothing to work
    // with until a render is delivered.
    hasRenderedTake = false;

    for (auto* handle : { &audioDragHandle, &midiDragHandle })
    {
        // The drag handles and the take's view give up their files too, so that the old render
        // cannot be dragged out during or after the restore.
        handle->file = juce::File();
        handle->setEnabled (false);
    }
    waveformViews[2]->setBuffer (nullptr, 44100.0);
    waveformViews[2]->setDragFile (juce::File());
    takeInfoLabel.setText ({}, juce::dontSendNotification);
}

int FullMainComponent::applyTempoAndStyle (const juce::ValueTree& controls, bool writeHost)
{
    bpm = quimber::uistate::readBpm (controls);
    tempoEditor.setText (transport::tempoText (bpm), juce::dontSendNotification);

    const int style = quimber::uistate::readPreset (controls, patternManager->getNumPatterns());
    styleBox.setSelectedId (style + 1, juce::dontSendNotification);
    // The host's parameter is written only when asked for and only when it differs. loadFullState
    // passes false and so leaves it alone.
    if (auto* q = quimberProcessor(); q != nullptr && writeHost && style != transport::patternIndex (q->getParameterValue ("pattern")))
        q->setParameterFromEditor ("pattern", (float) style);
    return style;
}

void FullMainComponent::pushKnobsIntoEngine()
{
    engine->setPatternIndex (styleBox.getSelectedId() - 1);
    engine->setGrooveAndSpread ((float) sliceShapeSlider.getValue(), (float) spreadSlider.getValue());
    engine->setTimingRange ((float) timingMinSlider.getValue(), (float) timingMaxSlider.getValue());
    // The silence and fills knobs run in percent while the engine takes fractions: 75 becomes
    // 0.75. The other knobs are passed on as they stand.
    engine->setSilenceProbability ((float) (silenceSlider.getValue() / 100.0));
    engine->setFills ((float) (fillsSlider.getValue() / 100.0));
    engine->setVariety ((int) varietyASlider.getValue(), (int) varietyBSlider.getValue());
    engine->setSwing ((float) swingSlider.getValue());
}

void FullMainComponent::restoreRenderedAudio (const juce::ValueTree& root)
{
    // The processor already plays this render: the delivery only shows it.
    if (const auto take = workflowPanel.currentTake())
    {
        // A take without a valid arrangement has no tempo of its own, so the window's tempo stands
        // in for it.
        deliverRenderedAudio (take->wav, take->rate, take->arrangement.isValid() ? take->arrangement.bpm : (double) bpm);
        return;
    }

    juce::MemoryBlock wav;
    // Without a current take, the WAV embedded in the document is tried first. The limit bounds
    // how much is decoded, and a failure empties the block, so half-decoded bytes are not used and
    // the stored render path is tried next.
    if (! decodeMemoryBlock (root[doc::renderWav].toString(), wav, QuimberAudioProcessor::maxRenderWavBytes))
        wav.reset();
    if (wav.isEmpty())
        wav = QuimberAudioProcessor::readOwnRenderFile (root[doc::lastRemixPath].toString());
    // Neither of these two sources of audio comes with a rate here, so the render is delivered at
    // 44100 Hz with the restored tempo. If both are empty, the window stays without a render.
    if (! wav.isEmpty())
        deliverRenderedAudio (wav, 44100.0, (double) bpm);
}

//==============================================================================
void FullMainComponent::applyControlsTree (const juce::ValueTree& controls)
{
    // Also called with an invalid tree when a document is not recalled; each reader then gives its
    // default. Curves come first, then detection, then the two selections.
    eventCurves.readFrom (controls);
    quimber::uistate::readPhrasePresets (controls, eventCurves);
    curveEditor.updateControls();

    if (engine != nullptr)
        engine->restoreDetectionState (controls, quimber::uistate::readSensitivity (controls));

    for (int i = 0; i < 2; ++i)
    {
        const auto index = (size_t) i;
        // A source that is away still counts, so its range and gain stay with its place. An empty
        // slot without a kept entry gets a default selection whatever the document says.
        const bool hasSource = isSourceLoaded (i) || keptSources[index].has_value();
        sourceSelections[index] = hasSource ? quimber::uistate::readSelection (controls, i) : SourceSelection {};
        const auto& selection = sourceSelections[index];
        if (viewsExist())
        {
            auto& view = *waveformViews[index];
            view.setRange (selection.rangeStart, selection.rangeEnd);
            view.setVerticalZoom (selection.gain);
            view.repaint();
        }
        // Here too the flag follows from the gain alone, and updateSourceControls below turns it
        // back off for a slot that is not loaded.
        normalized[index] = selection.gain != 1.0f;
    }
    updateSourceControls();
}

//==============================================================================
juce::File FullMainComponent::lastSampleFolderFile() const
{
    namespace files = quimber::settingsfiles;
    // Saving and reading the sample folder both ask here, so they agree on the place.
    return files::rememberedFolderFile (files::usablePropertiesFile (settingsOptions.getDefaultFile()),
                                        getMakerDataFolder (productFolder, {}));
}

juce::File FullMainComponent::initialBrowseFolder (int source) const
{
    namespace files = quimber::settingsfiles;
    juce::String folderText;
    // The remembered file is shared by both sources and comes first. Until it exists, the older
    // properties file is read, which has a separate key for each source.
    if (const auto remembered = lastSampleFolderFile(); remembered.existsAsFile())
        folderText = files::readRememberedFolder (remembered);
    else
        folderText = files::readPropertiesValue (files::usablePropertiesFile (settingsOptions.getDefaultFile()),
                                                 source == 1 ? files::legacyKeyB : files::legacyKeyA);
    return files::userStartFolder (folderText);
}
