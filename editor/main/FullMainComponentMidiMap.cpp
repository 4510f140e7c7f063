// Showing the MIDI map and arming MIDI Trigger from the window.
#include "editor/main/FullMainComponent.h"

void FullMainComponent::showMidiMap()
{
    midiMapOverlay.setVisible (true);
    midiMapOverlay.toFront (true);
    rebuildMidiPerformance();
}

void FullMainComponent::armMidiTriggerFromToggle()
{
    setMidiTrigger (midiTriggerToggle.getToggleState());
    if (midiTriggerEnabled)
        showMidiMap();
}
