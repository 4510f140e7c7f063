// The 33 ms timer and the transport: PLAY, DAW Mode, Host Sync, MIDI Trigger, hand-off, status.
#include "editor/main/FullMainComponent.h"

#include "editor/main/TransportRules.h"
#include "editor/main/TransportTexts.h"
#include "processor/QuimberAudioProcessor.h"

#include <climits>

// The editor's tick. refreshControls runs first, so updatePlayheads places its markers over the
// state and selections this tick has just settled. Both reach into waveformViews without checking
// for null, which is why nothing runs until the editor is ready and its views exist.
void FullMainComponent::timerCallback()
{
    if (! ready || ! viewsExist())
        return;
    refreshControls();
    updatePlayheads();
}

// Puts the tick back in motion when focus returns. Calling startTimer on a running timer only
// resets its countdown, so repeated focus changes do no harm.
void FullMainComponent::focusGained (FocusChangeType)
{
    if (ready && viewsExist() && isShowing())
        startTimer (timerIntervalMs);
}

// Time source for the regeneration deadline, the store pace and the status hold. They must all
// read the same clock, because their values are compared with each other.
double FullMainComponent::nowMs() const
{
    return clock();
}

// One pass over everything the editor mirrors. The order matters: a pending state is loaded first,
// then controls and take are settled, then a due regeneration runs, and only then is the processor
// read and the state stored.
void FullMainComponent::refreshControls()
{
    // Nothing of a half-applied state is shown or stored.
    if (restoringState)
        return;

    auto* q = quimberProcessor();

    if (q != nullptr)
    {
        juce::MemoryBlock pending;
        // loadFullState takes an int, so the size is checked before the cast. A block above
        // INT_MAX would otherwise arrive with a wrong length; it is not loaded.
        if (q->takePendingEditorState (pending) && pending.getSize() <= (size_t) INT_MAX)
            loadFullState (pending.getData(), (int) pending.getSize());
    }

    if (curveEditor.isVisible())
        curveEditor.setTimingRange (timingMinSlider.getValue(), timingMaxSlider.getValue());

    // Style changes are found by comparing ids on the tick, whatever set the box.
    if (rememberedStyleId != styleBox.getSelectedId())
        applyStyleDefaults();

    workflowPanel.sourcesChanged ((std::int64_t) engine->getSourceGeneration());

    followCurrentTake();
    updateLiveRender (false);

    if (workflowPanel.customPattern != laidOutCustomPattern)
        resized();

    refreshButtons();

    // The take on show no longer matches the controls: say so on the panel.
    const auto controlsXml = createControlsTree().toXmlString();
    // The settings are compared as XML text, so a control that is moved and then put back counts
    // as unchanged. The same text later feeds the stored-state signature; controls altered further
    // down in this tick enter it on the next one.
    if (workflowPanel.currentTake() != nullptr && controlsXml != lastRenderedControlsXml)
        workflowPanel.markSettingsChanged();

    if (transport::regenerationDue (autoRegenerateAtMs, nowMs()))
    {
        // Cleared before createTake, so a deadline set while the take is being made is not wiped
        // afterwards. 0.0 means nothing is scheduled.
        autoRegenerateAtMs = 0.0;
        autoRegenerating = true; // keeps the seed: an automatic regeneration keeps the random choices
        createTake();
        autoRegenerating = false;
    }

    if (q != nullptr)
    {
        // The editor's flags are handed over before DAW Mode and the host's play state are read
        // back, so the button below is decided on current settings.
        q->setHostSync (hostSyncEnabled);
        q->setMidiEnabled (midiTriggerEnabled);
        rebuildMidiPerformance();
        lastHostIsPlaying = q->isHostPlaying();
        const bool dawMode = q->isDawMode();
        dawModeToggle.setToggleState (dawMode, juce::dontSendNotification);

        hostPlayingShown = transport::hostPlayingShown (hostSyncEnabled, midiTriggerEnabled, dawMode, lastHostIsPlaying, q->hasTake());
        // With the audio output missing, a preview counts as not playing here, so PLAY does not
        // offer to stop something that cannot be heard.
        const auto look = transport::playButtonLook (hasRenderedTake, hostPlayingShown,
                                                     q->getPerformanceControls().activeVoices.load(),
                                                     q->isPreviewPlaying() && ! audioOutputMissing());
        playButton.setEnabled (look.enabled);
        playButton.setButtonText (look.text);
        playButton.setTooltip (look.tooltip);

        followHostAndParameters (*q);
        storeStateIfChanged (*q, controlsXml);
    }

    refreshStatusLine();
}

// Sets the buttons from engine, slots and views. It also runs without a processor, so the calls on
// q are guarded.
void FullMainComponent::refreshButtons()
{
    const bool loadedA = engine->getSourceReader (0) != nullptr;
    const bool loadedB = engine->getSourceReader (1) != nullptr;

    // One loaded source is enough for CREATE. It stays disabled while empty takes are being
    // filled, and the fill button's look is derived from the same flag.
    const bool createEnabled = (loadedA || loadedB) && ! fillingEmptyTakes;
    createButton.setButtonText (transport::createButtonText (workflowPanel.keepChoicesToggle.getToggleState()));
    createButton.setEnabled (createEnabled);

    // A null slot is an empty one: four slots with two takes give 2.
    int emptySlots = 0;
    for (const auto& slot : workflowPanel.slots)
        emptySlots += slot == nullptr ? 1 : 0;
    const auto fill = transport::fillEmptyButtonLook (createEnabled, emptySlots);
    workflowPanel.fillEmptyButton.setEnabled (fill.enabled);
    workflowPanel.fillEmptyButton.setButtonText (fill.text);
    workflowPanel.fillEmptyButton.setTooltip (fill.tooltip);

    // With a processor the host transport may take PLAY over; the processor steps decide then.
    if (quimberProcessor() == nullptr)
        playButton.setEnabled (hasRenderedTake);
    exportButton.setEnabled (hasRenderedTake && ! renderedWav.isEmpty());
    fillsSlider.setEnabled (true);
    fillsSlider.setTooltip (transport::fillsTooltip);

    auto* q = quimberProcessor();
    // -1 matches neither source index, so without a processor, or without an output, neither
    // source button shows as auditioning.
    const int auditioned = q != nullptr && ! audioOutputMissing() ? q->getAuditionSource() : -1;
    for (int i = 0; i < 2; ++i)
    {
        auto& view = *waveformViews[(size_t) i];
        view.setSnapBpm (bpm);

        const auto [start, end] = view.getRange();
        const auto full = transport::fullViewButtonLook (view.getZoom(), start, end);
        fullViewButtons[(size_t) i].setButtonText (full.text);
        fullViewButtons[(size_t) i].setEnabled (full.enabled);

        const bool loaded = i == 0 ? loadedA : loadedB;
        const auto play = transport::sourcePlayButtonLook (loaded, auditioned == i);
        sourcePlayButtons[(size_t) i].setButtonText (play.text);
        sourcePlayButtons[(size_t) i].setEnabled (play.enabled);
        normalizeButtons[(size_t) i].setEnabled (loaded);
    }
}

// Applies outside changes by comparing with the last value seen. A control the user has moved is
// therefore left alone until the host tempo or a parameter itself moves.
void FullMainComponent::followHostAndParameters (QuimberAudioProcessor& q)
{
    const auto hostBpm = q.getHostBpm();
    if (transport::followsHostTempo (hostSyncEnabled, q.isHostBpmValid(), bpm, hostBpm))
    {
        bpm = (float) hostBpm; // shown and used as the host reports it, even outside 60..200
        tempoEditor.setText (transport::tempoText (bpm), false);
        if (autoRegenerateOnChange && hasRenderedTake)
            scheduleAutoRegenerate();
    }

    // Each rise of "Remix Trigger" runs CREATE once.
    if (q.takeRegenerateRequest())
    {
        // Makes this count as a manual CREATE, so the seed is not held as it is for an automatic
        // regeneration.
        autoRegenerating = false;
        createTake();
    }

    const int pattern = transport::patternIndex (q.getParameterValue ("pattern"));
    if (pattern != lastPatternParameter)
    {
        // Remembered even when out of range, so an index the box cannot show is looked at once and
        // then ignored. The parameter counts from 0 and the box ids from 1: pattern 2 selects id
        // 3.
        lastPatternParameter = pattern;
        if (pattern >= 0 && pattern < styleBox.getNumItems())
            styleBox.setSelectedId (pattern + 1, juce::sendNotificationSync);
    }

    const float bpmParameter = q.getParameterValue ("bpm");
    if (transport::bpmParameterMoved (lastBpmParameter, bpmParameter))
    {
        // Remembered even under Host Sync, so that switching it off later applies nothing stale.
        lastBpmParameter = bpmParameter;
        if (! hostSyncEnabled)
        {
            bpm = bpmParameter;
            tempoEditor.setText (transport::tempoText (bpm), false);
            if (autoRegenerateOnChange && hasRenderedTake)
                scheduleAutoRegenerate();
        }
    }
}

void FullMainComponent::storeStateIfChanged (QuimberAudioProcessor& q, const juce::String& controlsXml)
{
    if (liveRenderDirty || liveRenderPending || curveEditor.getGraph().isDragging())
        return; // stored on the first tick after the live layer and the drag have settled

    // Source generation and take counter are included because a new source or take can leave the
    // controls' XML exactly as it was.
    auto signature = transport::stateSignature (controlsXml, engine->getSourceGeneration(), workflowPanel.takeCounter,
                                                hostSyncEnabled, midiTriggerEnabled, autoRegenerateOnChange);
    if (signature == stateSignature)
        return;

    // A state that changes on every tick (a host tempo ramp) is stored a few times a second; the
    // signature stays different meanwhile, so the last change is stored once the pace allows.
    const auto now = nowMs();
    if (! captureThrottle.allows (now))
        return;

    // Recorded only once the throttle has agreed; setting it earlier would make a postponed change
    // look stored. The direct captureEditorState calls in the click handlers bypass both signature
    // and throttle, so the next tick may store again.
    stateSignature = std::move (signature);
    captureThrottle.captured (now);
    q.captureEditorState();
}

// Views 0 and 1 show the sources, view 2 the take.
void FullMainComponent::updatePlayheads()
{
    auto* q = quimberProcessor();
    if (q == nullptr)
        return;

    const int auditioned = q->getAuditionSource();
    const double auditionPosition = q->getAuditionPlayheadPosition();
    for (int i = 0; i < 2; ++i)
    {
        const auto& selection = sourceSelections[(size_t) i];
        // The audition position is mapped into the selected range of the source being heard; the
        // other source gets -1.0 in place of a position.
        waveformViews[(size_t) i]->setPlayheadPosition (
            auditioned == i ? transport::sourcePlayhead (auditionPosition, selection.rangeStart, selection.rangeEnd) : -1.0);
    }

    // Chosen once and given to both the take's waveform and the curve editor, so their markers
    // stay aligned.
    const double position = transport::takePlayhead (auditioned >= 0, q->getPlayheadPosition(),
                                                     q->getPerformanceControls().position.load());
    waveformViews[2]->setPlayheadPosition (position);
    curveEditor.setPlayheadPosition (position);
}

// Each call replaces the deadline, so several quick changes never queue several takes. Requests
// made during a restore or a fill are dropped, not postponed.
void FullMainComponent::scheduleAutoRegenerate()
{
    if (restoringState || fillingEmptyTakes)
        return;
    autoRegenerateAtMs = transport::regenerationTime (nowMs());
}

// A click first ends any audition, then takes one of two paths. With 3 MIDI voices sounding it
// only stops; once they are gone, the next click can start the take.
void FullMainComponent::togglePlayback()
{
    auto* q = quimberProcessor();
    if (q == nullptr)
        return;

    q->stopAudition();
    auto& performance = q->getPerformanceControls();
    if (performance.activeVoices.load() > 0)
    {
        // PLAY stops sounding MIDI voices only.
        performance.stopRequested = true;
        q->setPreviewPlaying (false);
    }
    else if (hasRenderedTake)
    {
        // Without an output PLAY only stops: the status line says why nothing starts.
        const bool playing = ! q->isPreviewPlaying() && ! audioOutputMissing();
        q->setPreviewPlaying (playing);
        transportPlaying = playing;
        playButton.setButtonText (transport::playStopText (playing));
    }
    updateStatusLine(); // the user's action replaces a message still held on the line
}

// The toggles are set without notification because they only mirror the state. DAW Mode is read
// back after switchMidiTrigger, which may have changed it, and the capture comes last so it holds
// the final result.
void FullMainComponent::setMidiTrigger (bool armed)
{
    midiTriggerEnabled = armed;
    midiTriggerToggle.setToggleState (armed, juce::dontSendNotification);
    if (auto* q = quimberProcessor())
    {
        // Audition, PLAY and voices stop; disarming switches DAW Mode on, arming switches it off.
        q->switchMidiTrigger (armed);
        // Points into the processor's own block, so the overlay must not use it after the
        // processor is gone.
        midiMapOverlay.performanceBlock = &q->getPerformanceControls();
        dawModeToggle.setToggleState (q->isDawMode(), juce::dontSendNotification);
        q->captureEditorState();
    }
    updateStatusLine();
}

void FullMainComponent::handOffToDaw()
{
    auto* q = quimberProcessor();
    if (q == nullptr)
        return;

    // MIDI Trigger is disarmed only if the processor accepts the hand-off. The display is
    // refreshed and the state captured either way.
    if (q->handOffToDaw())
    {
        midiTriggerEnabled = false;
        midiTriggerToggle.setToggleState (false, juce::dontSendNotification);
    }
    showPlaybackState (*q);
    updateStatusLine();
    q->captureEditorState();
}

void FullMainComponent::showPlaybackState (const QuimberAudioProcessor& q)
{
    dawModeToggle.setToggleState (q.isDawMode(), juce::dontSendNotification);
    // Taken from the processor instead of being toggled, so the button shows what playback really
    // does.
    transportPlaying = q.isPreviewPlaying();
    playButton.setButtonText (transport::playStopText (transportPlaying));
}

// Writes the line at once, ignoring any hold. Without a processor, the playback fields keep the
// defaults of StatusState.
void FullMainComponent::updateStatusLine()
{
    transport::StatusState state;
    if (auto* q = quimberProcessor())
    {
        state.auditionSource = q->getAuditionSource();
        state.previewPlaying = q->isPreviewPlaying();
        state.dawMode = q->isDawMode();
        state.hostIsPlaying = q->isHostPlaying();
    }
    state.bpm = bpm;
    state.hasRenderedTake = hasRenderedTake;
    state.midiTriggerEnabled = midiTriggerEnabled;
    state.hostSyncEnabled = hostSyncEnabled;
    state.autoRemix = autoRegenerateOnChange;
    state.audioOutputMissing = audioOutputMissing();

    const auto text = transport::statusLineText (state);
    statusLabel.setText (text, juce::dontSendNotification);
    // The hold is told what was written here, so refreshStatusLine can tell this text from a
    // message other code put on the label.
    statusHold.wrote (text);
}

void FullMainComponent::refreshStatusLine()
{
    auto* q = quimberProcessor();
    if (statusHold.keepsMessage (statusLabel.getText(), nowMs(), q != nullptr ? q->getAuditionSource() : -1))
        return;
    updateStatusLine();
}

void FullMainComponent::dawModeClicked()
{
    writeDawMode (dawModeToggle.getToggleState());
    if (auto* q = quimberProcessor())
        q->captureEditorState();
    updateStatusLine();
}

// Changes the editor's side only. The next tick passes the flag to the processor and, if it is on,
// begins following the host tempo.
void FullMainComponent::hostSyncClicked()
{
    hostSyncEnabled = hostSyncToggle.getToggleState();
    updateTempoTooltip();
    if (! hostSyncEnabled)
        hostPlayingShown = false;
}
