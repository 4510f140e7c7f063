/*
 * Wraps a reference to one window and reads or overwrites its private members directly, which
 * needs the window to name this struct a friend. The setters change the stored value without
 * refreshing controls, so a test follows them with refreshControls(), updateDragState() or a timer
 * tick where the controls matter. The window must outlive this object.
 */
#pragma once

#include "editor/main/FullMainComponent.h"

// Reaches the window's private state for the window's tests.
struct FullMainComponentTestAccess
{
    FullMainComponent& w;

    bool ready() const { return w.ready; }
    bool curvesPanelShown() const { return w.curvesPanelShown; }
    bool autoRegenerateOnChange() const { return w.autoRegenerateOnChange; }
    bool hostSyncEnabled() const { return w.hostSyncEnabled; }
    bool midiTriggerEnabled() const { return w.midiTriggerEnabled; }
    int lastPatternParameter() const { return w.lastPatternParameter; }
    float lastBpmParameter() const { return w.lastBpmParameter; }
    quimber::WorkflowPanel& panel() { return w.workflowPanel; }
    quimber::FileDragHandle& audioHandle() { return w.audioDragHandle; }
    quimber::MidiMapOverlay& midiMap() { return w.midiMapOverlay; }
    // The index is not checked and the pointer is dereferenced at once, so the views must exist
    // and i must be within their array.
    WaveformDisplay& view (int i) { return *w.waveformViews[(size_t) i]; }
    LiveRenderWorker& worker() { return w.liveRenderWorker; }
    void setBpmDialog (juce::AlertWindow* d) { w.bpmDialog = d; }
    // Independent of the WAV bytes below; a test that needs an exportable take sets both.
    void setRenderedTake (bool has) { w.hasRenderedTake = has; }
    void setRenderedWav (const juce::MemoryBlock& wav) { w.renderedWav = wav; }
    quimber::FileDragHandle& midiHandle() { return w.midiDragHandle; }
    quimber::ExportChoiceOverlay& exportOverlay() { return w.exportChoiceOverlay; }
    // The window holds a chooser exactly while an export dialog is pending, so the pointer serves
    // as the flag.
    bool exportOpen() const { return w.exportChooser != nullptr; }
    void setLastRenderFile (const juce::File& f) { w.lastRenderFile = f; }
    void setLiveArrangement (std::shared_ptr<const quimber::Arrangement> a) { w.liveArrangement = std::move (a); }
    void setMidiKey (int key) { w.midiKey = key; }
    void setMidiTriggerEnabled (bool on) { w.midiTriggerEnabled = on; }
    void setLiveRenderFailed (bool failed) { w.liveRenderFailed = failed; }
    juce::String status() const { return w.statusLabel.getText(); }
    juce::String takeInfo() const { return w.takeInfoLabel.getText(); }
};
