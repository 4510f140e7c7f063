// Export of the take as WAV or groove MIDI, and the files dragged to the host.
#include "editor/main/FullMainComponent.h"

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

void FullMainComponent::exportRenderedWav()
{
    // Missing: the WAV export (export work).
}

void FullMainComponent::exportGrooveMidi()
{
    // Missing: the groove MIDI export (export work).
}

juce::File FullMainComponent::prepareDragFile (bool)
{
    return {}; // Missing: the drag files (export work).
}

void FullMainComponent::updateDragState()
{
    // Missing: the handles and the take view in step with the current take (export work).
}

void FullMainComponent::handleDragStarting (const juce::File& file)
{
    unregisterTemporaryFile (file); // the host owns the file now: it must outlive the plug-in
    handOffToDaw();
}
