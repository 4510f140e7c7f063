// Sources A and B: files, drops, slices, ranges, auditions, normalising and the tempo.
#include "editor/main/FullMainComponent.h"

void FullMainComponent::chooseSourceFile (int)
{
    // Missing: the file chooser (sources work).
}

bool FullMainComponent::loadSourceFile (const juce::File&, int)
{
    return false; // Missing: loading into the engine (sources work).
}

void FullMainComponent::refreshSource (int, double)
{
    // Missing: markers and buffer of a source view (sources work).
}

void FullMainComponent::updateSourceLabels (const juce::File&, int)
{
    // Missing: the file information labels (sources work).
}

void FullMainComponent::updateSourceControls()
{
    // Missing: the Load and Normalize buttons (sources work).
}

void FullMainComponent::refreshTransportControls()
{
    // Missing: CREATE, PLAY and EXPORT after loads and tempo changes (sources work).
}

void FullMainComponent::normalizeSource (int)
{
    // Missing: the source gain (sources work).
}

void FullMainComponent::showBpmDialog()
{
    // Missing: the Set BPM dialog (sources work).
}

void FullMainComponent::updateTempoTooltip()
{
    // Missing: the tempo field's state under Host Sync (sources work).
}

bool FullMainComponent::handleSourceKey (const juce::KeyPress&)
{
    return false; // Missing: F, P and Home on the focused source (sources work).
}

void FullMainComponent::auditionSourceSelection (int)
{
    // Missing: the selection audition (sources work).
}

bool FullMainComponent::isInterestedInFileDrag (const juce::StringArray&)
{
    return false; // Missing: source drops (sources work).
}

void FullMainComponent::filesDropped (const juce::StringArray&, int, int)
{
    // Missing: source drops (sources work).
}

void FullMainComponent::sliceMoved (std::int64_t, std::int64_t, int)
{
    // Missing: marker edits into the engine (sources work).
}

void FullMainComponent::sliceRemoved (int, int)
{
    // Missing: marker edits into the engine (sources work).
}

void FullMainComponent::sliceAdded (std::int64_t, int)
{
    // Missing: marker edits into the engine (sources work).
}

void FullMainComponent::applySourceRange (int, double, double)
{
    // Missing: a range edit into the engine (sources work).
}

void FullMainComponent::commitTempoText()
{
    // Missing: the typed tempo (sources work).
}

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
