// CREATE, NEW TAKE SELECTED and the delivery of a rendered take.
#include "editor/main/FullMainComponent.h"

#include "editor/export/WholeFileWriter.h"
#include "editor/main/CreationRules.h"
#include "editor/main/CreationTexts.h"
#include "editor/main/DeliveredWav.h"
#include "editor/main/TransportTexts.h"
#include "editor/main/WavSplice.h"
#include "engine/audio/WavEncoding.h"
#include "processor/QuimberAudioProcessor.h"
#include "views/ExternalFileDrag.h"

#include <set>

void FullMainComponent::createTake()
{
    if (engine == nullptr || (engine->getSourceReader (0) == nullptr && engine->getSourceReader (1) == nullptr))
        return;

    workflowPanel.sourcesChanged ((std::int64_t) engine->getSourceGeneration());
    autoRegenerateAtMs = 0.0;

    // Every control goes to the engine before each generation: its own defaults differ from ours.
    engine->eventCurves = eventCurves;
    engine->setGrooveAndSpread ((float) sliceShapeSlider.getValue(), (float) spreadSlider.getValue());
    engine->setTimingRange ((float) timingMinSlider.getValue(), (float) timingMaxSlider.getValue());
    engine->setSilenceProbability ((float) silenceSlider.getValue() / 100.0f);
    engine->setFills ((float) fillsSlider.getValue() / 100.0f);
    engine->setVariety ((int) varietyASlider.getValue(), (int) varietyBSlider.getValue());
    const int styleIndex = styleBox.getSelectedId() - 1;
    engine->setPatternIndex (styleIndex);
    engine->setSwing ((float) swingSlider.getValue());
    engine->setCustomPattern (workflowPanel.customPattern ? workflowPanel.pattern.toStdString() : std::string());

    // A scheduled regeneration keeps the random choices; a click or a Remix Trigger draws anew.
    const auto seed = (std::uint32_t) workflowPanel.nextSeed (! autoRegenerating);
    const double takeBpm = (double) bpm;

    const auto audio = engine->createRemix (takeBpm, seed, sourceSelections);
    showSourcesAtEngineRates(); // also when it failed: a conversion may have moved a source
    if (audio == nullptr)
    {
        statusLabel.setText (creation::renderFailedStatus, juce::dontSendNotification);
        return;
    }

    const double rate = engine->getTakeSampleRate();

    const auto wav = quimber::encodeWav (*audio, rate, 24);
    if (wav.isEmpty())
    {
        statusLabel.setText (creation::encodeFailedStatus, juce::dontSendNotification);
        return;
    }

    if (! deliverRenderedAudio (wav, rate, takeBpm))
        return;

    captureCurrentTake (wav, rate);

    if (auto* q = quimberProcessor())
    {
        if (styleIndex >= 0)
            q->setParameterFromEditor ("pattern", (float) styleIndex);
        if (! hostSyncEnabled)
            q->setParameterFromEditor ("bpm", bpm);
        q->captureEditorState();
    }
}

bool FullMainComponent::deliverRenderedAudio (const juce::MemoryBlock& wav, double, double takeBpm)
{
    auto* q = quimberProcessor();
    if (q == nullptr || ! viewsExist())
        return false;

    // The rate comes from the header, which is checked before anything is sized by it.
    creation::DecodedWav decoded;
    if (! creation::decodeDeliveredWav (wav, decoded))
        return false;

    const auto file = writeUniqueFile (QuimberAudioProcessor::temporaryFolder(), "quimber_render_", "wav", wav, {},
                                       FileDurability::scratch);
    if (file == juce::File())
        return false;

    const bool wasPlaying = q->isPreviewPlaying();
    q->stopAudition();

    // A restored state's render is already in the processor.
    if (! loadingFullState && ! q->installRenderedWav (wav, takeBpm))
    {
        file.deleteFile(); // nothing refers to it: the current take keeps its own file
        statusLabel.setText (creation::installFailedStatus, juce::dontSendNotification);
        return false;
    }

    renderedWav = wav;
    ++renderRevision;
    lastRenderFile = file;
    registerTemporaryFile (file); // the registry deletes the render file it supersedes

    auto& takeView = *waveformViews[2];
    takeView.setBuffer (&decoded.audio, decoded.sampleRate);
    takeView.setDragFile (file);
    takeView.setPattern ({});
    takeView.repaint();

    audioDragHandle.file = file;
    audioDragHandle.setEnabled (isUsableDragFile (file));
    midiDragHandle.file = juce::File();
    midiDragHandle.setEnabled (false);

    takeInfoLabel.setText (creation::renderedAtText (decoded.sampleRate), juce::dontSendNotification);
    hasRenderedTake = true;

    q->setHostSync (hostSyncEnabled);
    q->setMidiEnabled (midiTriggerEnabled);
    if (! loadingFullState)
        q->setPreviewPlaying (creation::startsPlaying (wasPlaying, q->isDawMode(), midiTriggerEnabled, q->isHostPlaying()));

    transportPlaying = q->isPreviewPlaying();
    playButton.setButtonText (transport::playStopText (transportPlaying));
    updateStatusLine();
    return true;
}

void FullMainComponent::captureCurrentTake (const juce::MemoryBlock& wav, double sampleRate)
{
    if (engine == nullptr)
        return;

    workflowPanel.sourcesChanged ((std::int64_t) engine->getSourceGeneration());
    // A new take describes the sources as they are now, not as a restore that could not recall found them.
    releaseNotRecalled();

    quimber::RenderedTake take;
    take.arrangement = engine->getArrangement();
    take.styleName = styleBox.getText();
    take.wav = wav;
    take.rate = sampleRate;
    take.controls = createDocumentControlsTree(); // a source away keeps its controls in the take too
    take.slices = { engine->getSlices (0), engine->getSlices (1) };
    const double rateA = engine->getSources().getSampleRate (0);
    const double rateB = engine->getSources().getSampleRate (1);
    take.rateA = rateA > 0.0 ? rateA : sampleRate;
    take.rateB = rateB > 0.0 ? rateB : sampleRate;
    // A source away since the restore is described by what the document kept of it, so that a
    // recall of this take once the file is back does not empty its slices.
    for (int i = 0; i < 2; ++i)
    {
        if (const auto& kept = keptSources[(size_t) i]; kept && kept->slices.has_value())
        {
            take.slices[(size_t) i] = *kept->slices;
            (i == 0 ? take.rateA : take.rateB) = kept->rate;
        }
    }

    workflowPanel.addTake (std::move (take), false);

    updateDragState();
    lastRenderedControlsXml = createControlsTree().toXmlString();
}

void FullMainComponent::showSourcesAtEngineRates()
{
    // A conversion brings a source to another rate, or, when memory runs out part-way, back to
    // its file's: the views' markers follow the engine's rate and slices.
    for (int i = 0; i < 2; ++i)
    {
        const double engineRate = engine->getSources().getSampleRate (i);
        if (engineRate > 0.0 && creation::ratesDiffer (engineRate, sourceSampleRates[(size_t) i]))
        {
            sourceSampleRates[(size_t) i] = engineRate;
            refreshSource (i, engineRate);
        }
    }
}

bool FullMainComponent::currentTakeIsEditable() const
{
    const auto take = workflowPanel.currentTake();
    return take != nullptr && engine != nullptr && take->arrangement.isValid()
           && engine->getSourceGeneration() == take->sourceGeneration;
}

void FullMainComponent::createSelectedTake()
{
    const auto take = workflowPanel.currentTake();
    if (engine == nullptr || ! viewsExist() || take == nullptr || ! take->arrangement.isValid())
        return;

    if (engine->getSourceGeneration() != take->sourceGeneration)
    {
        statusLabel.setText (creation::sourcesChangedStatus, juce::dontSendNotification);
        return;
    }

    // Later edits of the copy must not reach the current take.
    quimber::RenderedTake copy (*take);
    copy.controls = take->controls.createCopy();

    // The events' source positions belong to the rates the take was made at.
    for (int i = 0; i < 2; ++i)
    {
        if (engine->getSourceReader (i) == nullptr)
            continue;
        const double takeRate = i == 0 ? take->rateA : take->rateB;
        if (! creation::ratesDiffer (engine->getSources().getSampleRate (i), takeRate))
            continue;
        if (! engine->resampleSource (i, takeRate))
        {
            showSourcesAtEngineRates(); // one that ran out of memory is back at its file's rate
            return;
        }
        sourceSampleRates[(size_t) i] = takeRate;
        refreshSource (i, takeRate);
    }

    const auto ranges = creation::storedRanges (copy.controls);

    creation::DecodedWav decoded;
    if (! creation::decodeDeliveredWav (copy.wav, decoded, 2))
        return;
    auto& audio = decoded.audio;

    engine->eventCurves = eventCurves;
    while (workflowPanel.seed == 0)
        workflowPanel.seed = workflowPanel.random.nextInt();

    const std::set<std::int64_t> selected = waveformViews[2]->getSelectedEventIds();
    const double timingMin = timingMinSlider.getValue();
    const double timingMax = timingMaxSlider.getValue();

    const bool changedSlices = engine->replaceEventSlice (copy.arrangement, audio, selected, take->slices, ranges,
                                                          (std::uint32_t) workflowPanel.seed);
    const bool changedCurves = engine->rerenderChangedEvents (copy.arrangement, audio, selected, timingMin, timingMax);
    if (! changedSlices && ! changedCurves)
    {
        statusLabel.setText (creation::noAlternateStatus, juce::dontSendNotification);
        return;
    }

    const auto newWav = quimber::encodeWav (audio, copy.rate, 24);
    if (newWav.isEmpty())
        return;

    // Only the selected events' frames change; every other byte stays the take's own.
    const auto newOffset = creation::findWavDataOffset (copy, newWav);
    const auto oldOffset = creation::findWavDataOffset (copy, take->wav);
    const auto result = creation::spliceSelectedEvents (copy.arrangement, selected, newWav, newOffset, take->wav, oldOffset);

    if (result.isEmpty())
    {
        statusLabel.setText (creation::spliceFailedStatus, juce::dontSendNotification);
        return;
    }
    if (result == take->wav)
    {
        statusLabel.setText (creation::noAudibleChangeStatus, juce::dontSendNotification);
        return;
    }

    copy.wav = result;
    if (auto old = copy.controls.getChildWithName ("EventCurves"); old.isValid())
        copy.controls.removeChild (old, nullptr);
    copy.controls.appendChild (quimber::createEventCurvesTree (eventCurves), nullptr);
    copy.controls.setProperty ("timingMin", timingMin, nullptr);
    copy.controls.setProperty ("timingMax", timingMax, nullptr);

    restoringState = true;
    if (deliverRenderedAudio (copy.wav, copy.rate, copy.arrangement.bpm))
        workflowPanel.addTake (std::move (copy), true);
    restoringState = false;
    updateDragState();
}

void FullMainComponent::refreshSelectionControls()
{
    // A live result re-selects events as it goes; the controls follow once it is applied.
    if (applyingLiveResult || ! viewsExist())
        return;

    stateSignature.clear(); // the selection is part of the stored state
    const int selected = (int) waveformViews[2]->getSelectedEventIds().size();
    const auto look = creation::selectionLook (selected, currentTakeIsEditable());

    newTakeSelectedButton.setEnabled (look.selectedEnabled);
    newTakeSelectedButton.setButtonText (look.selectedText);
    createButton.getProperties().set (ModernLookAndFeel::primaryProperty, look.createPrimary);
    createButton.setColour (juce::TextButton::textColourOffId, look.createTextColour);
    createButton.repaint();

    // The selected events form a slice group of their own.
    assetSignature.clear();
    rebuildMidiPerformance();

    takeInfoLabel.setText (creation::selectionInfoText (selected), juce::dontSendNotification);
}

void FullMainComponent::registerTemporaryFile (const juce::File& file)
{
    if (auto* q = quimberProcessor())
        q->registerTemporaryFile (file);
}

void FullMainComponent::unregisterTemporaryFile (const juce::File& file)
{
    if (auto* q = quimberProcessor())
        q->unregisterTemporaryFile (file);
}
