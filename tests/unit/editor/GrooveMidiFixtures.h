#pragma once

#include "engine/records/Arrangement.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// Small takes whose groove MIDI files are known note for note. The expectations are written by
// hand, so that both the framework's reader and an independent one can check a file against them.
struct ExpectedGrooveNote
{
    int on, off, channel, key, velocity;
};

struct GrooveMidiFixture
{
    juce::String name;
    quimber::Arrangement arrangement;
    int note = 60;
    int tempo = 0;   // microseconds per quarter note
    int length = 0;  // ticks, where End of Track sits
    std::vector<ExpectedGrooveNote> notes; // in the order of their Note On in the file
};

// An event covering [start, start + length) whose audio is silent unless audible.
quimber::Event grooveEvent (std::int64_t id, int start, int length, float velocity, bool audible);

std::vector<GrooveMidiFixture> grooveMidiFixtures();

// The expectations as JSON, for the independent reader.
juce::String describeForReader (const GrooveMidiFixture& fixture);
