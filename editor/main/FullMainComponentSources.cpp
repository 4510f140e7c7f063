// Sources A and B: files, drops, slices, ranges, auditions, normalising and the tempo.
#include "editor/main/FullMainComponent.h"

#include "editor/main/SourceAudition.h"
#include "editor/main/SourcePanel.h"
#include "editor/main/TempoText.h"
#include "editor/main/TransportTexts.h"
#include "processor/QuimberAudioProcessor.h"
#include "views/ModernAlert.h"

#include <cmath>
#include <filesystem>
#include <set>

namespace
{
// These go to showModernAlert as its fourth argument: 2 where a load or a typed BPM was refused, 0
// where the user is just told something, such as a file cut short or a source too quiet to
// normalize.
constexpr int failureAlert = 2;
constexpr int noticeAlert = 0;

// Source numbers index the per-source arrays after a cast to size_t, where a negative number would
// turn into a huge one, so methods that take a source from outside test it here first. Index 2 of
// waveformViews is the take's view and counts as no source.
bool isSourceIndex (int source) noexcept
{
    return source == 0 || source == 1;
}

// A path that one of the registered formats takes (by its name, as the framework decides).
bool isAudioPath (juce::AudioFormatManager& formats, const juce::String& path)
{
    // juce::File expects an absolute path, so relative text is turned away before a File is built
    // from it.
    if (! juce::File::isAbsolutePath (path))
        return false;
    const juce::File file (path);
    for (int f = 0; f < formats.getNumKnownFormats(); ++f)
        if (formats.getKnownFormat (f)->canHandleFile (file))
            return true;
    return false;
}

// A file the user picked or dropped. The loader opens no links (restored paths may come from
// anyone), so a link the user chose on purpose is resolved here, to the file it names.
juce::File resolvedUserPick (const juce::File& file)
{
    if (! file.isSymbolicLink())
        return file;

    // The overload with an error code reports a failure without throwing. If the target cannot be
    // resolved, the link itself is returned and the load that follows decides about it.
    std::error_code error;
    const auto target = std::filesystem::canonical (std::filesystem::u8path (file.getFullPathName().toRawUTF8()), error);
    return error ? file : juce::File (juce::String::fromUTF8 (target.u8string().c_str()));
}

// The line of a source whose file was cut short; empty when it loaded whole.
juce::String cutShortNote (const SourceSlots& slots, int source, const juce::File& file)
{
    const auto cut = slots.getCutShort (source);
    // A rate of zero or less would make the divisions below meaningless. Otherwise frames become
    // seconds: 44100 loaded of 88200 stated frames at 44100 Hz gives 1.0 and 2.0.
    if (! cut || cut->sampleRate <= 0.0)
        return {};
    return transport::cutShortText (file.getFileName(), (double) cut->loadedFrames / cut->sampleRate,
                                    (double) cut->statedFrames / cut->sampleRate);
}
} // namespace

// Loaded means that the engine holds a buffer for the source. A path in sourceFiles is not enough,
// and neither is a kept source whose file is away.
bool FullMainComponent::isSourceLoaded (int source) const
{
    return engine != nullptr && engine->getSources().getBuffer (source) != nullptr;
}

void FullMainComponent::scheduleRegenerationAfterChange()
{
    // Without a rendered take there is nothing to bring up to date, so edits made before the first
    // render schedule nothing.
    if (autoRegenerateOnChange && hasRenderedTake)
        scheduleAutoRegenerate(); // itself stands still while a state is restored or slots are filled
}

//==============================================================================
void FullMainComponent::chooseSourceFile (int source)
{
    // A chooser still held for this source means its dialog is open, so a second one is refused.
    // The other source has its own entry and can be chosen meanwhile.
    if (! viewsExist() || ! isSourceIndex (source) || sourceChoosers[(size_t) source] != nullptr)
        return;

    const auto i = (size_t) source;
    loadButtons[i].setEnabled (false);

    FileChoosers::Request request;
    request.title = source == 0 ? "Load Audio File for Sample A" : "Load Audio File for Sample B";
    request.start = initialBrowseFolder (source);
    request.patterns = formatManager.getWildcardForAllFormats();

    juce::Component::SafePointer<FullMainComponent> safeThis (this);
    sourceChoosers[i] = FileChoosers::current().openFile (request, [safeThis, source] (const juce::File& result)
    {
        // The dialog can outlast this component, so the callback goes through a SafePointer and
        // gives up when the component or its views are gone.
        if (safeThis == nullptr || ! safeThis->viewsExist())
            return;

        const auto index = (size_t) source;
        safeThis->sourceChoosers[index].reset();
        // The button comes back before the result is looked at, so a result that names no existing
        // file leaves the source ready for another try.
        safeThis->loadButtons[index].setEnabled (true);
        if (result.existsAsFile())
            safeThis->loadSourceFile (resolvedUserPick (result), source);
    });
}

// Picks, drops and loadFullState all come through here. The engine loads first, and a refusal
// returns before any member of the window is changed. While loadingFullState is set, the alerts,
// the remembered folder, the new detection and the scheduled take are all left out.
bool FullMainComponent::loadSourceFile (const juce::File& file, int source)
{
    if (! isSourceIndex (source) || engine == nullptr || ! viewsExist())
        return false;

    if (! engine->loadSource (file, source))
    {
        // During a restore the refusal is not shown here: loadFullState reads the engine's last
        // load result itself and puts it with the kept source.
        if (! loadingFullState)
            showModernAlert (this, "Import failed", sourcepanel::loadFailureText (file.getFileName(), engine->getLastLoadResult()),
                             failureAlert, nullptr);
        return false;
    }

    const auto i = (size_t) source;
    // The playing loop was made from the previous buffer, so it ends before the slot takes on the
    // new file.
    stopSourceAudition();
    sourceFiles[i] = file;
    keptSources[i].reset(); // a file the user puts in the slot replaces one that was away
    releaseKeptWorkflow();  // and changes the sources: a workflow kept from a restore goes as the history does

    if (! loadingFullState)
        rememberSampleFolder (file);

    // The normalized flag and the selection with its gain and range belong to the earlier file.
    // Both are reset in this method, so the new file starts without them.
    normalized[i] = false;

    // The engine detects at 0.5; a fresh source follows the knob as the loaded ones do.
    if (! loadingFullState && std::abs (sensitivityValue - 0.5f) > 0.0001f)
        engine->redetectSlices (source, sensitivityValue);

    const auto& slots = engine->getSources();
    const double rate = slots.getSampleRate (source);
    sourceSampleRates[i] = rate;
    sourceSelections[i] = {};

    auto& view = *waveformViews[i];
    // The view gets the new buffer before refreshSource below gives it the slice markers that were
    // detected in that buffer.
    view.setBuffer (slots.getBuffer (source), rate);
    view.setRange (0.0, 1.0);

    refreshSource (source, rate);
    updateSourceLabels (file, source);
    workflowPanel.sourcesChanged ((std::int64_t) engine->getSourceGeneration());
    updateDragState();
    refreshTransportControls();

    // A restore brings its own take back at the end, and a regeneration scheduled here would
    // compete with it.
    if (! loadingFullState)
        scheduleRegenerationAfterChange();

    // A file cut short loads what it holds, never silently; a restore says so on the status line alone.
    const auto note = cutShortNote (slots, source, file);
    if (note.isNotEmpty())
    {
        // The line is rebuilt for both sources, so a note about the other source is not lost when
        // this one writes the label.
        statusLabel.setText (cutShortNotes(), juce::dontSendNotification);
        if (! loadingFullState)
            showModernAlert (this, "File cut short", note, noticeAlert, nullptr);
    }
    return true;
}

juce::String FullMainComponent::cutShortNotes() const
{
    juce::StringArray notes;
    for (int i = 0; i < 2; ++i)
        if (isSourceLoaded (i))
            notes.add (cutShortNote (engine->getSources(), i, sourceFiles[(size_t) i]));
    // A source loaded whole adds an empty string. Removing those keeps the separator for the case
    // of two notes: if just B was cut short, the line holds B's note alone.
    notes.removeEmptyStrings();
    return notes.joinIntoString (" / ");
}

void FullMainComponent::rememberSampleFolder (const juce::File& loadedFile)
{
    const auto folderFile = lastSampleFolderFile();
    // The chain stops at the first step that fails: no known location, a folder that cannot be
    // created, or a failed write. The parent folder has to exist before the text is written. A
    // failure ends in the log line below and does not affect the load.
    const bool saved = folderFile != juce::File() && folderFile.getParentDirectory().createDirectory().wasOk()
                       && folderFile.replaceWithText (loadedFile.getParentDirectory().getFullPathName(), false, false, "\r\n");
    if (! saved)
        juce::Logger::writeToLog ("Ostrel could not save the sample browser folder.");
}

void FullMainComponent::refreshSource (int source, double sampleRate)
{
    if (! isSourceIndex (source) || engine == nullptr || ! viewsExist())
        return;

    const auto& slices = engine->getSlices (source);
    // The starts are passed on in the engine's order. sliceRemoved hands its slice index to the
    // engine unchanged, so reordering the list here could make that index mean another slice.
    std::vector<std::int64_t> starts;
    std::set<std::int64_t> boundaries;
    starts.reserve (slices.size());
    for (const auto& s : slices)
    {
        starts.push_back (s.start);
        // Starts that lie on a range boundary are in the full list as well as in this set, which
        // lets the view tell them from the other markers.
        if (s.rangeBoundary)
            boundaries.insert (s.start);
    }
    waveformViews[(size_t) source]->setSliceMarkers (std::move (starts), sampleRate, std::move (boundaries));
}

void FullMainComponent::redetectSourcesAtSensitivity (float sensitivity)
{
    if (engine == nullptr)
        return;
    for (int source = 0; source < 2; ++source)
    {
        if (! isSourceLoaded (source))
            continue;
        // The view holds its own list of starts, so a new detection does not show until
        // refreshSource has run for the same source.
        engine->redetectSlices (source, sensitivity);
        refreshSource (source, engine->getSources().getSampleRate (source));
    }
}

//==============================================================================
void FullMainComponent::updateSourceLabels (const juce::File& file, int source)
{
    if (! isSourceIndex (source))
        return;
    // The text is set before updateSourceControls, which overwrites it when the slot turns out not
    // to be loaded.
    sourceInfoLabels[(size_t) source].setText (sourcepanel::infoText (file.getFileNameWithoutExtension(), file.getSize()),
                                               juce::dontSendNotification);
    updateSourceControls();
}

// Brings the labels, tooltips, empty notes and buttons of both sources in line with the loaded
// buffers, the kept sources and the normalized flags. It reads the engine without changing it, so
// it can be run again after each change of that state.
void FullMainComponent::updateSourceControls()
{
    for (int source = 0; source < 2; ++source)
    {
        const auto i = (size_t) source;
        const bool loaded = isSourceLoaded (source);
        // A kept file's whole path is too long for the header: the empty view shows it in full.
        const auto& kept = keptSources[i];
        // A kept entry can also belong to a source that is loaded but was not recalled. Testing
        // for loaded first keeps the missing-file text away from that one.
        const auto note = ! loaded && kept ? sourcepanel::missingText (source, kept->path, kept->fileExists, kept->refusal) : juce::String();
        if (! loaded)
        {
            sourceInfoLabels[i].setText (kept ? sourcepanel::missingLabel (kept->fileExists) : juce::String(),
                                         juce::dontSendNotification);
            // An empty slot has no gain to speak of, so its button must not go on reading
            // "Normalized".
            normalized[i] = false;
        }
        sourceInfoLabels[i].setTooltip (note);
        // This method makes no viewsExist check of its own, so the view is tested before it is
        // used.
        if (i < waveformViews.size() && waveformViews[i] != nullptr)
            waveformViews[i]->setEmptyNote (note);

        auto& normalize = normalizeButtons[i];
        normalize.setButtonText (normalized[i] ? "Normalized" : "Normalize");
        normalize.setToggleState (normalized[i], juce::dontSendNotification);
        const auto normalizeColours = sourcepanel::normaliseColours (loaded, normalized[i]);
        normalize.setColour (juce::TextButton::buttonColourId, normalizeColours.button);
        normalize.setColour (juce::TextButton::buttonOnColourId, normalizeColours.on);

        auto& load = loadButtons[i];
        const auto loadColours = sourcepanel::loadColours (source, loaded);
        load.setColour (juce::TextButton::buttonColourId, loadColours.button);
        load.setColour (juce::TextButton::buttonOnColourId, loadColours.on);
        load.setColour (juce::ComboBox::outlineColourId, loadColours.button.brighter (0.4f));

        normalize.repaint();
        load.repaint();
    }
}

void FullMainComponent::refreshTransportControls()
{
    tempoEditor.setText (transport::tempoText (bpm), juce::dontSendNotification);

    // STOP shows while the window's own transport plays, or while a synced host plays and there is
    // a take to hear. With sync on and the host running but no take rendered yet, the button still
    // reads PLAY.
    const bool showStop = transportPlaying || (hostSyncEnabled && lastHostIsPlaying && hasRenderedTake);
    const auto playColour = showStop ? juce::Colour (255, 60, 60) : juce::Colour (0, 210, 60);
    playButton.setButtonText (showStop ? "STOP" : "PLAY");
    playButton.setColour (juce::TextButton::buttonColourId, playColour);
    playButton.setColour (juce::TextButton::buttonOnColourId, playColour.darker (0.3f));

    const bool anyLoaded = engine != nullptr && (engine->getSourceReader (0) != nullptr || engine->getSourceReader (1) != nullptr);
    createButton.setEnabled (anyLoaded);
    // Export needs the flag and the bytes: resetForRestore clears both, and an empty block would
    // leave nothing to write.
    exportButton.setEnabled (hasRenderedTake && ! renderedWav.isEmpty());
    fillsSlider.setEnabled (true);
    fillsSlider.setTooltip (transport::fillsTooltip);
    for (int source = 0; source < 2; ++source)
        normalizeButtons[(size_t) source].setEnabled (isSourceLoaded (source));

    applyStyleDefaults();
    updateSourceControls();
}

//==============================================================================
void FullMainComponent::normalizeSource (int source)
{
    // The audition loop was built from the selection as it stood, so it is stopped before the gain
    // in that selection changes.
    stopSourceAudition();
    if (! isSourceIndex (source) || ! isSourceLoaded (source) || ! viewsExist())
        return;

    const auto* buffer = engine->getSources().getBuffer (source);
    // The gain comes from the peak over the whole buffer, not just the selected range. No value
    // means that the peak gives no usable gain; then the selection and the button stay as they
    // are.
    const auto gain = sourcepanel::normaliseGain (buffer->getMagnitude (0, buffer->getNumSamples()));
    if (! gain.has_value())
    {
        showModernAlert (this, "Normalize", "This source is silent or too quiet to normalize.", noticeAlert, nullptr);
        return;
    }

    const auto i = (size_t) source;
    // Normalizing does not touch the samples. The gain is stored in the selection, which auditions
    // are built from and saves write out, and the view shows it as vertical zoom.
    sourceSelections[i].gain = *gain;
    waveformViews[i]->setVerticalZoom (*gain);
    waveformViews[i]->repaint();
    normalized[i] = true;
    updateSourceControls();
    scheduleRegenerationAfterChange();
}

void FullMainComponent::auditionSourceSelection (int source)
{
    if (! isSourceIndex (source))
        return;
    // The focus moves before the checks below, so the keys in handleSourceKey follow this source
    // even when nothing can be played.
    focusedSource = source;

    auto* q = quimberProcessor();
    if (q == nullptr)
        return;

    // A second request for the source that plays stops it.
    if (q->getAuditionSource() == source)
    {
        q->stopAudition();
        updateStatusLine(); // the user's action replaces a message still held on the line
        return;
    }

    const auto* buffer = engine != nullptr ? engine->getSources().getBuffer (source) : nullptr;
    // A buffer that is not null also proves that the engine exists, which the calls further down
    // rely on.
    if (buffer == nullptr)
        return;

    if (audioOutputMissing())
    {
        statusLabel.setText (transport::noAudioOutputText, juce::dontSendNotification);
        return;
    }

    const double rate = engine->getSources().getSampleRate (source);
    const auto loop = sourceaudition::makeBuffer (*buffer, sourceSelections[(size_t) source], rate);
    if (loop.getNumSamples() > 0)
        q->startAudition (source, loop, rate); // a refused loop leaves everything as it was
    updateStatusLine();
}

bool FullMainComponent::handleSourceKey (const juce::KeyPress& key)
{
    // While an overlay is open the keys are not taken here. Returning false tells the caller that
    // the key was not used, and the same holds for Ctrl and Alt combinations.
    if (midiMapOverlay.isVisible() || helpOverlay.isVisible() || ! viewsExist())
        return false;
    const auto modifiers = key.getModifiers();
    if (modifiers.isCtrlDown() || modifiers.isAltDown())
        return false;

    // The limit keeps the index on the two source views, since index 2 is the take's view. A
    // focusedSource of -1, for example, selects view 0.
    auto& view = *waveformViews[(size_t) juce::jlimit (0, 1, focusedSource)];
    // Upper case makes f and F do the same.
    const auto character = juce::CharacterFunctions::toUpperCase (key.getTextCharacter());

    if (character == 'F')
        view.fitSelection();
    else if (character == 'P')
        auditionSourceSelection (focusedSource);
    else if (key.getKeyCode() == juce::KeyPress::homeKey)
        view.showWholeFile();
    else
        return false;
    return true;
}

//==============================================================================
bool FullMainComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One usable file is enough to accept the drag; filesDropped later passes over the others.
    for (const auto& path : files)
        if (isAudioPath (formatManager, path))
            return true;
    return false;
}

void FullMainComponent::filesDropped (const juce::StringArray& files, int x, int y)
{
    if (engine == nullptr)
        return;

    // The choice rests on the drop point, the three panel areas and which of the two sources is
    // loaded. A negative answer means that the drop belongs to no source.
    const int target = sourcepanel::dropTarget ({ x, y }, panelAreas[0], panelAreas[1], panelAreas[2],
                                                engine->getSourceReader (0) != nullptr, engine->getSourceReader (1) != nullptr);
    if (target < 0)
        return;

    for (const auto& path : files)
    {
        // Files of other kinds are passed over rather than ending the drop: notes.txt followed by
        // loop.wav loads loop.wav.
        if (! isAudioPath (formatManager, path))
            continue;
        loadSourceFile (resolvedUserPick (juce::File (path)), target);
        return; // only the first file a format accepts
    }
}

//==============================================================================
void FullMainComponent::sliceMoved (std::int64_t oldStartSample, std::int64_t newStartSample, int sourceIndex)
{
    if (! isSourceIndex (sourceIndex) || engine == nullptr)
        return;
    // A move names its slice by the old start sample, while a removal names it by its index in the
    // list.
    engine->moveSlice (sourceIndex, oldStartSample, newStartSample);
    afterSliceEdit (sourceIndex);
}

void FullMainComponent::sliceRemoved (int sliceIndex, int sourceIndex)
{
    if (! isSourceIndex (sourceIndex) || engine == nullptr)
        return;
    engine->removeSlice (sourceIndex, sliceIndex);
    afterSliceEdit (sourceIndex);
}

void FullMainComponent::sliceAdded (std::int64_t samplePosition, int sourceIndex)
{
    if (! isSourceIndex (sourceIndex) || engine == nullptr)
        return;
    // A refused addition ends here: no markers are refreshed, no settings are marked as changed
    // and no take is scheduled.
    if (engine->addSlice (sourceIndex, samplePosition))
        afterSliceEdit (sourceIndex);
}

void FullMainComponent::afterSliceEdit (int source)
{
    // Also after a refused move or removal: the view then shows the engine's list again.
    refreshSource (source, engine->getSources().getSampleRate (source));
    workflowPanel.markSettingsChanged();
    stateSignature.clear(); // the next tick stores the UI state
    scheduleRegenerationAfterChange();
}

void FullMainComponent::applySourceRange (int source, double start, double end)
{
    if (! isSourceIndex (source) || engine == nullptr)
        return;

    auto& selection = sourceSelections[(size_t) source];
    // An unchanged range returns early, so it causes no new detection and no new take.
    if (start == selection.rangeStart && end == selection.rangeEnd)
        return;
    // The engine refuses such a range; keeping it here would part the two.
    if (! (std::isfinite (start) && std::isfinite (end) && 0.0 <= start && start < end && end <= 1.0))
        return;

    // The loop that plays covers the old range. After this the selection, the engine's detection
    // and the markers change in that order, and a new take is scheduled last.
    stopSourceAudition();
    selection.rangeStart = start;
    selection.rangeEnd = end;
    engine->detectSlicesInRange (source, start, end);
    refreshSource (source, engine->getSources().getSampleRate (source));
    scheduleRegenerationAfterChange();
}

//==============================================================================
void FullMainComponent::applyTempo (double newBpm)
{
    // The tempo goes to the window's own value and to the host parameter. No take is scheduled
    // here; commitTempoText and finishBpmDialog do that themselves after the call.
    bpm = (float) newBpm;
    if (auto* q = quimberProcessor())
        q->setParameterFromEditor ("bpm", bpm);
    for (auto& view : waveformViews)
        view->repaint();
    refreshTransportControls(); // shows the tempo in the field
    updateStatusLine();
}

void FullMainComponent::commitTempoText()
{
    // The field's text is reset after every commit, and the focus loss that follows a Return key
    // commits once more: text that still shows the tempo changes nothing (120.04 stays 120.04).
    const auto text = tempoEditor.getText();
    if (text != transport::tempoText (bpm))
        if (const auto value = tempotext::readField (text))
            applyTempo (*value);

    // The field always ends up showing bpm. Text that cannot be read as a tempo left bpm alone
    // above, so the earlier value reappears here.
    tempoEditor.setText (transport::tempoText (bpm), juce::dontSendNotification);
    tempoEditor.giveAwayKeyboardFocus();
    scheduleRegenerationAfterChange();
}

void FullMainComponent::showBpmDialog()
{
    // bpmDialog stays set from here until finishBpmDialog clears it, which allows one dialog at a
    // time.
    if (bpmDialog != nullptr)
        return;

    auto* dialog = new juce::AlertWindow ("Set BPM", "Enter BPM value (60-200):", juce::MessageBoxIconType::NoIcon);
    dialog->addTextEditor ("bpmValue", transport::tempoText (bpm));
    // The button's number arrives as the modal result. finishBpmDialog takes 1 as OK and treats
    // any other result as a cancel.
    dialog->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    dialog->setLookAndFeel (lookAndFeel.get());
    dialog->setColour (juce::AlertWindow::backgroundColourId, juce::Colour (40, 40, 40));
    dialog->setColour (juce::AlertWindow::textColourId, juce::Colours::white);
    bpmDialog = dialog;

    // Passing true at the end of enterModalState hands the dialog over to be deleted once it is
    // dismissed, so nothing here deletes it. Dialog and component can each go first, hence a
    // SafePointer for both.
    juce::Component::SafePointer<juce::AlertWindow> safeDialog (dialog);
    juce::Component::SafePointer<FullMainComponent> safeThis (this);
    dialog->enterModalState (true, juce::ModalCallbackFunction::create ([safeDialog, safeThis] (int result)
    {
        juce::String text;
        if (auto* d = safeDialog.getComponent())
        {
            // The dialog borrows this component's look and feel, so it is detached before the
            // dialog goes. The text is read here too, while the editor that holds it still exists.
            d->setLookAndFeel (nullptr);
            text = d->getTextEditorContents ("bpmValue");
        }
        if (auto* self = safeThis.getComponent())
            self->finishBpmDialog (result, text);
    }), true);
}

void FullMainComponent::finishBpmDialog (int result, const juce::String& text)
{
    // Cleared for every result, before anything else, so the dialog can be opened again after a
    // cancel or a refused value.
    bpmDialog = nullptr;
    if (result != 1)
        return;

    if (const auto value = tempotext::readDialog (text))
    {
        applyTempo (*value);
        scheduleRegenerationAfterChange();
    }
    else
    {
        showModernAlert (this, "Invalid BPM", "Please enter a BPM value between 60 and 200.", failureAlert, nullptr);
    }
}

// Sets more than tooltips: under host sync the field becomes read-only, the button is disabled and
// both are dimmed. It has to run whenever hostSyncEnabled changes without a click, as after a
// restore.
void FullMainComponent::updateTempoTooltip()
{
    const bool synced = hostSyncEnabled;
    const float alpha = synced ? 0.6f : 1.0f;

    tempoEditor.setReadOnly (synced);
    tempoButton.setEnabled (! synced);
    tempoEditor.setAlpha (alpha);
    tempoButton.setAlpha (alpha);

    const juce::Colour field (0xff101011);
    tempoEditor.setColour (juce::TextEditor::backgroundColourId, synced ? field.darker (0.4f) : field);
    const auto ink = synced ? juce::Colour (0xff808080).withAlpha (0.6f) : juce::Colour (0xfff8701c);
    tempoEditor.setColour (juce::TextEditor::textColourId, ink);
    tempoEditor.setColour (juce::TextEditor::outlineColourId, synced ? ink : juce::Colour (0xfff8701c).withAlpha (0.6f));
    // A text colour set on the editor applies to text entered later, so the characters already in
    // the field are recoloured separately.
    tempoEditor.applyColourToAllText (juce::Colour (synced ? 0xffa0a0a6 : 0xfff4f5f6), false);

    if (synced)
    {
        tempoEditor.setTooltip ("BPM is controlled by DAW (Host Sync is enabled)");
        tempoButton.setTooltip ("BPM is controlled by DAW (Host Sync is enabled)");
    }
    else
    {
        tempoEditor.setTooltip ("Set BPM manually (Host Sync is disabled)");
        tempoButton.setTooltip ("Set BPM - Click to enter a custom BPM value (Host Sync is disabled)");
    }
}

// Switches between two views: a zoomed view goes back to the whole file, and one at zoom 1.0 fits
// the selection. The caller must pass 0 or 1 with the views in place. The keyboard focus follows,
// so the source keys act on this view.
void FullMainComponent::showSourceWhole (int source)
{
    focusedSource = source;
    auto& view = *waveformViews[(size_t) source];
    if (view.getZoom() > 1.0)
        view.showWholeFile();
    else
        view.fitSelection();
    view.grabKeyboardFocus();
}
