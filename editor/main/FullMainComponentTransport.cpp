// The 33 ms timer and the transport: PLAY, DAW Mode, Host Sync, MIDI Trigger, hand-off, status.
#include "editor/main/FullMainComponent.h"

#include "processor/QuimberAudioProcessor.h"

void FullMainComponent::timerCallback()
{
    if (! ready || ! viewsExist())
        return;
    refreshControls();
    updatePlayheads();
}

void FullMainComponent::focusGained (FocusChangeType)
{
    if (ready && viewsExist() && isShowing())
        startTimer (timerIntervalMs);
}

void FullMainComponent::refreshControls()
{
    // Missing: the pending UI state, controls, host tempo and parameters, state capture (timer work).
}

void FullMainComponent::updatePlayheads()
{
    // Missing: the playheads of the views and the curve editor (timer work).
}

void FullMainComponent::scheduleAutoRegenerate()
{
    if (restoringState || fillingEmptyTakes)
        return;
    autoRegenerateAtMs = juce::Time::getMillisecondCounterHiRes() + 180.0;
}

void FullMainComponent::togglePlayback()
{
    // Missing: PLAY/STOP of the take and of MIDI voices (transport work).
}

void FullMainComponent::setMidiTrigger (bool armed)
{
    midiTriggerEnabled = armed;
    midiTriggerToggle.setToggleState (armed, juce::dontSendNotification);
    // Missing: the processor's players, DAW Mode and performance stop, and the state capture (transport work).
    updateStatusLine();
}

void FullMainComponent::handOffToDaw()
{
    // Missing: DAW Mode and MIDI Trigger after an export or drag (transport work).
}

void FullMainComponent::updateStatusLine()
{
    // Missing: the status texts (transport work).
}

void FullMainComponent::dawModeClicked()
{
    writeDawMode (dawModeToggle.getToggleState());
    if (auto* q = quimberProcessor())
        q->captureEditorState();
    updateStatusLine();
}

void FullMainComponent::hostSyncClicked()
{
    hostSyncEnabled = hostSyncToggle.getToggleState();
    updateTempoTooltip();
    if (! hostSyncEnabled)
        hostPlayingShown = false;
}
