/*
 * Turns the engine's asset set and control values into what the MIDI map shows, and computes where
 * each pad and control sits. The functions keep no state, so the same inputs give the same
 * results. describePad() joins the note from padNote() with a name and an availability test, and
 * for slices sliceName() follows the current take's pad list to an arrangement event. padBounds()
 * and controlBounds() work relative to the card that cardBounds() centres.
 */
#include "editor/panels/MidiMapModel.h"

#include "engine/records/Arrangement.h"

#include <algorithm>

namespace quimber::midimap
{
namespace
{
constexpr int cardWidth = 980;
constexpr int cardHeight = 608;

// The pointer is borrowed from slot 0 and is null when that slot is empty, so callers test it
// before use.
const MidiPerformance::Asset* currentTake (const MidiPerformance::AssetSet& assets)
{
    return assets.assets[0].get();
}

// The name of slice pad t on page: "#n A", "#n B", or "EMPTY" when no event stands behind it.
juce::String sliceName (const MidiPerformance::AssetSet& assets, int page, int t, bool& exists)
{
    exists = false;
    const auto* take = currentTake (assets);
    if (take == nullptr)
        return "EMPTY";

    // Pads number on across pages: the first slice pad of page 1 is index 32 and reads "#33". The
    // 64-bit product keeps a large page from overflowing before the range check.
    const int64_t index = (int64_t) slicePadsPerPage * page + t;
    if (index < 0 || index >= (int64_t) take->padEvents.size())
        return "EMPTY";

    const int event = take->padEvents[(size_t) index];
    const auto* arrangement = take->arrangement.get();
    if (arrangement == nullptr || event < 0 || event >= (int) arrangement->events.size())
        return "EMPTY";

    exists = true;
    return "#" + juce::String (index + 1) + (arrangement->events[(size_t) event].source == 0 ? " A" : " B");
}
} // namespace

// Every pad keeps a fixed distance from the base, and no two share a note. With base 60, V1-V4 get
// 36-39, the random groups 48-51, STOP 59 and the slices 61-92.
int padNote (int padIndex, int base)
{
    if (padIndex == 0)
        return base;
    if (padIndex <= 4)
        return base - 25 + padIndex;
    if (padIndex <= 8)
        return base - 12 + (padIndex - 5);
    if (padIndex == 9)
        return base - 1;
    return base + 1 + (padIndex - firstSlicePad);
}

PadView describePad (int padIndex, const MidiPerformance::AssetSet& assets, int base, int page, bool armed)
{
    static const char* const groupNames[] = { "RANDOM ALL", "RANDOM A", "RANDOM B", "RANDOM SELECTED" };

    PadView view;
    view.note = padNote (padIndex, base);

    juce::String name;
    bool available = false;
    if (padIndex == 0)
    {
        name = "CURRENT";
        available = assets.assets[0] != nullptr;
    }
    else if (padIndex <= 4)
    {
        // Pad numbers 1-4 double as asset slots, since slot 0 holds the current take.
        name = "V" + juce::String (padIndex);
        available = assets.assets[(size_t) padIndex] != nullptr;
    }
    else if (padIndex <= 8)
    {
        name = groupNames[padIndex - 5];
        available = ! assets.groups[(size_t) (padIndex - 5)].empty();
    }
    else if (padIndex == 9)
    {
        name = "STOP";
        available = true;
    }
    else
    {
        name = sliceName (assets, page, padIndex - firstSlicePad, available);
    }

    view.label = juce::String (view.note) + " / " + name;
    // An unarmed map disables every pad, STOP included, though the labels still show the names.
    view.enabled = armed && available;
    return view;
}

int padEventCount (const MidiPerformance::AssetSet& assets)
{
    const auto* take = currentTake (assets);
    return take != nullptr ? (int) take->padEvents.size() : 0;
}

// Pages count from 0. Subtracting one first keeps an exactly full page from opening another: 32
// events give 0, 33 give 1.
int maxPageFor (int eventCount)
{
    return eventCount > 0 ? (eventCount - 1) / slicePadsPerPage : 0;
}

juce::String slicesHeader (int page, int maxPage, int eventCount)
{
    return "SLICES / page " + juce::String (page + 1) + " of " + juce::String (maxPage + 1) + " / "
           + juce::String (eventCount) + " events";
}

juce::String statusName (int statusCode)
{
    static const char* const names[] = { "Ready",         "Playing",           "Unmapped key",     "Take is empty",
                                         "Slice pool is empty", "Blocked / arm MIDI", "Channel filtered" };
    return names[std::clamp (statusCode, 0, 6)];
}

// Until the first note-on, a hint takes the place of the note and status name; the voice count
// follows in both cases.
juce::String statusLine (const StatusSnapshot& status, bool dawMode)
{
    juce::String text;
    if (status.noteOnCount == 0)
        text = "No MIDI received yet - check track input and monitoring.";
    else
        text = "IN " + juce::String (status.lastNote) + " / ch " + juce::String (status.lastChannel) + " / vel "
               + juce::String (status.lastVelocity) + " / " + statusName (status.statusCode);

    text << " / voices " << status.activeVoices;

    if (dawMode)
        text = "DAW Mode blocks MIDI. ARM MIDI explicitly enables playing.  " + text;
    return text;
}

juce::Rectangle<int> cardBounds (juce::Rectangle<int> overlay)
{
    const auto centre = overlay.getCentre();
    return { centre.x - cardWidth / 2, centre.y - cardHeight / 2, cardWidth, cardHeight };
}

// The first ten pads fill two rows of five, the slices four rows of eight. Pad 7 falls in column
// 2, row 1, at card offset (396, 186).
juce::Rectangle<int> padBounds (int padIndex, juce::Rectangle<int> card)
{
    if (padIndex < firstSlicePad)
        return { card.getX() + 20 + 188 * (padIndex % 5), card.getY() + 138 + 48 * (padIndex / 5), 180, 38 };

    const int t = padIndex - firstSlicePad;
    return { card.getX() + 20 + 118 * (t % 8), card.getY() + 282 + 51 * (t / 8), 110, 42 };
}

juce::Rectangle<int> controlBounds (Control control, juce::Rectangle<int> card)
{
    juce::Rectangle<int> r;
    switch (control)
    {
        case Control::close:        r = { 880, 14, 80, 28 }; break;
        case Control::arm:          r = { 20, 68, 100, 28 }; break;
        case Control::baseNote:     r = { 170, 68, 95, 28 }; break;
        case Control::channel:      r = { 280, 68, 142, 28 }; break;
        case Control::sliceGate:    r = { 445, 68, 155, 28 }; break;
        case Control::panic:        r = { cardWidth - 200, 68, 100, 28 }; break;
        case Control::previousPage: r = { cardWidth - 100, 246, 32, 24 }; break;
        case Control::nextPage:     r = { cardWidth - 60, 246, 32, 24 }; break;
    }
    return r + card.getPosition();
}
} // namespace quimber::midimap
