#pragma once

#include "engine/records/Arrangement.h"

#include <juce_core/juce_core.h>

// The rhythm and velocity of a take as a Standard MIDI File (format 0, one track, 9,600 ticks
// per quarter note): tempo and 4/4 at tick 0, one note of the given key per audible event, End of
// Track at the loop's end. out is emptied first and stays empty for an invalid arrangement or a
// failed write; returns out.
juce::MemoryBlock& createGrooveMidiFile (const quimber::Arrangement& arrangement, juce::MemoryBlock& out, int note);
