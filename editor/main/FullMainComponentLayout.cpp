// Where every part of the window sits, in its logical 1080 x 870 space.
#include "editor/main/FullMainComponent.h"

void FullMainComponent::resized()
{
    if (! ready || ! viewsExist())
        return;

    // Missing: the panels and controls (layout work).

    // The overlays cover the whole window.
    const juce::Rectangle<int> whole (0, 0, logicalWidth, logicalHeight);
    exportChoiceOverlay.setBounds (whole);
    midiMapOverlay.setBounds (whole);
    helpOverlay.setBounds (whole);
}
