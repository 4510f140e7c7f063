#pragma once

#include "processor/MidiPerformance.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

// What the MIDI map shows, as plain functions of the engine's control values and asset set:
// pad notes, labels and states, pages, the status line and the card's layout.
namespace quimber::midimap
{
constexpr int padCount = 42;         // CURRENT, V1-V4, four random groups, STOP, 32 slice pads
constexpr int firstSlicePad = 10;
constexpr int slicePadsPerPage = 32;

// The note pad padIndex (0..41) sends for base note base.
int padNote (int padIndex, int base);

struct PadView
{
    int note = 0;
    juce::String label;  // note, " / ", name
    bool enabled = false;
};

// Note, label and enabled state of one pad for the asset set, base note, page and armed state.
PadView describePad (int padIndex, const MidiPerformance::AssetSet& assets, int base, int page, bool armed);

// The current take's audible events (its pad events); 0 without a current take.
int padEventCount (const MidiPerformance::AssetSet& assets);

// Highest page index for that many events (0 for none).
int maxPageFor (int eventCount);

// "SLICES / page 1 of 2 / 33 events".
juce::String slicesHeader (int page, int maxPage, int eventCount);

// Text of a status code, clamped to 0..6.
juce::String statusName (int statusCode);

// What the engine last reported, as read from its control block.
struct StatusSnapshot
{
    int64_t noteOnCount = 0;
    int lastNote = -1;
    int lastChannel = 0;
    int lastVelocity = 0;
    int statusCode = 0;
    int activeVoices = 0;
};

juce::String statusLine (const StatusSnapshot& status, bool dawMode);

// Layout, in the overlay's own coordinates.
juce::Rectangle<int> cardBounds (juce::Rectangle<int> overlay);
juce::Rectangle<int> padBounds (int padIndex, juce::Rectangle<int> card);

enum class Control
{
    close,
    arm,
    baseNote,
    channel,
    sliceGate,
    panic,
    previousPage,
    nextPage
};
juce::Rectangle<int> controlBounds (Control control, juce::Rectangle<int> card);
} // namespace quimber::midimap
