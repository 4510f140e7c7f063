// Export of the take as WAV or groove MIDI, and the files dragged to the host.
#include "editor/main/FullMainComponent.h"

#include "editor/export/TakeExport.h"
#include "platform/FileChoosers.h"
#include "processor/QuimberAudioProcessor.h"

// Turns the rendered take into files, either through a file chooser or as temporary files dragged
// to the host. The export and drag paths first bring the live curves up to date by waiting in
// updateLiveRender (true), then hand over the same CurrentTake snapshot. A non-null exportChooser
// marks an export in progress and blocks the overlay and a second export until exportFinished
// clears it. A written file and a starting drag both lead to handOffToDaw, and a drag that fails
// to start is undone from the state saved when it began.
void FullMainComponent::openExportChooser()
{
    if (! hasRenderedTake || renderedWav.isEmpty() || exportChooser != nullptr)
        return;
    const auto take = workflowPanel.currentTake();
    exportChoiceOverlay.midiButton.setEnabled (take != nullptr && take->arrangement.isValid());
    exportChoiceOverlay.setVisible (true);
    exportChoiceOverlay.toFront (false);
    exportChoiceOverlay.audioButton.grabKeyboardFocus();
}

CurrentTake FullMainComponent::currentTakeForExport() const
{
    // Filled by position, so the order must match CurrentTake. renderedWav already holds the last
    // applied live render; liveArrangement is its counterpart and stays null until a live render
    // of this take has landed.
    return { renderedWav, workflowPanel.currentTake(), liveArrangement, lastRenderFile, hasRenderedTake, midiKey, (double) bpm };
}

TemporaryFiles FullMainComponent::temporaryFilesForDrags()
{
    // The callbacks capture this directly, so the returned object must not outlive the window. The
    // callers here pass it straight into one call.
    return { QuimberAudioProcessor::temporaryFolder(),
             [this] (const juce::File& f) { registerTemporaryFile (f); },
             [this] (const juce::File& f) { unregisterTemporaryFile (f); },
             {} };
}

void FullMainComponent::exportRenderedWav()
{
    // updateLiveRender comes last because it can block; the cheap tests rule out pointless
    // waiting. When it returns false it has already put its own message in the status line.
    if (! hasRenderedTake || renderedWav.isEmpty() || exportChooser != nullptr || ! updateLiveRender (true))
        return;

    // The chooser answers later, when the window may be gone; the callback then does nothing.
    juce::Component::SafePointer<FullMainComponent> self (this);
    exportChooser = startWavExport (FileChoosers::current(), currentTakeForExport(),
                                    [self] (FileExport::Outcome outcome, const juce::File& file, WriteFailure failure) {
                                        if (auto* w = self.getComponent())
                                            w->exportFinished (outcome, file, failure);
                                    });
}

void FullMainComponent::exportGrooveMidi()
{
    const auto take = workflowPanel.currentTake();
    if (take == nullptr || ! take->arrangement.isValid() || exportChooser != nullptr || ! updateLiveRender (true))
        return;

    juce::Component::SafePointer<FullMainComponent> self (this);
    exportChooser = startGrooveMidiExport (FileChoosers::current(), currentTakeForExport(),
                                           [self] (FileExport::Outcome outcome, const juce::File& file, WriteFailure failure) {
                                               if (auto* w = self.getComponent())
                                                   w->exportFinished (outcome, file, failure);
                                           });
}

void FullMainComponent::exportFinished (FileExport::Outcome outcome, const juce::File& file, WriteFailure failure)
{
    // Cleared before the outcome is looked at, so a cancelled or failed export also lets the next
    // one start.
    exportChooser.reset();
    if (outcome == FileExport::Outcome::cancelled)
        return;
    if (outcome == FileExport::Outcome::written)
        handOffToDaw();
    statusLabel.setText (FileExport::statusText (outcome, file, failure), juce::dontSendNotification);
}

juce::File FullMainComponent::prepareDragFile (bool midi)
{
    // An empty File stands for "nothing to drag": no file is written while the current curves
    // could not be rendered.
    if (! updateLiveRender (true))
        return {};
    return ::prepareDragFile (midi, currentTakeForExport(), temporaryFilesForDrags());
}

void FullMainComponent::updateDragState()
{
    // Must run before the snapshot: after a take change it drops the liveArrangement that belonged
    // to the old take.
    followCurrentTake();
    const auto current = currentTakeForExport();

    if (waveformViews.size() == 3 && waveformViews[2] != nullptr)
    {
        auto& view = *waveformViews[2];
        if (liveArrangement != nullptr)
            view.setArrangement (*liveArrangement);
        else if (current.take != nullptr)
            view.setArrangement (current.take->arrangement);
        else
            view.setArrangement (quimber::Arrangement()); // clears the events
        view.setDragFile (lastRenderFile);
    }

    if (updateDragHandles (current, temporaryFilesForDrags(), audioDragHandle, midiDragHandle))
        takeInfoLabel.setText (audioOnlyTakeInfo, juce::dontSendNotification);
}

void FullMainComponent::handleDragStarting (const juce::File& file)
{
    unregisterTemporaryFile (file); // the host owns the file now: it must outlive the plug-in
    // Captured before handOffToDaw changes anything, because handleDragStartFailed restores from
    // this snapshot.
    if (auto* q = quimberProcessor())
        dragHandOffTransport = TransportSnapshot::capture (*q);
    dragHandOffMidiTrigger = midiTriggerEnabled;
    handOffToDaw();
}

void FullMainComponent::handleDragStartFailed (const juce::File& file)
{
    // The drag never started: the file is still ours, and the transport goes back as it was.
    registerTemporaryFile (file);
    midiTriggerEnabled = dragHandOffMidiTrigger;
    midiTriggerToggle.setToggleState (midiTriggerEnabled, juce::dontSendNotification);
    if (auto* q = quimberProcessor())
    {
        dragHandOffTransport.restore (*q);
        showPlaybackState (*q);
        q->captureEditorState();
    }
    updateStatusLine();
}
