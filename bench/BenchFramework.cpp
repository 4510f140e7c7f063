/*
 * Holds one JUCE GUI initialiser, created on the first call and reused afterwards.
 */
#include "BenchFramework.h"

#include <juce_gui_basics/juce_gui_basics.h>

void benchframework::keepGuiForTheRun()
{
    static auto* gui = new juce::ScopedJuceInitialiser_GUI(); // deliberately never deleted
    (void) gui;
}
