/*
 * Tests the functions that turn a base note, a page and an asset set into pad notes, labels,
 * enabled states, status texts and rectangles. Most expectations are fixed tables, but one test
 * sends each described note through a real engine and compares the voice or status that results
 * with the label. That ties the model to the engine: if either changes its note mapping or its
 * paging alone, the sweep over base notes and pages fails. The last test checks the geometry for
 * containment and overlaps.
 */
#include "editor/panels/MidiMapModel.h"
#include "tests/unit/editor/MidiMapTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace quimber;
using quimber::test::mapAssetSet;
using quimber::test::mapFirstId;

namespace
{
struct PadNoteCase
{
    int base, pad, note;
};

// What the engine does with one note-on: the voice it started (or none) and the status it reported.
struct Played
{
    int status = 0;
    int voices = 0;
    MidiPerformance::VoiceView voice;
};

// Voices and status are cleared first, so each call stands alone and a result left by the previous
// note cannot pass for this one. The note-on sits at sample 0, so the single 16-sample block is
// enough for the engine to act on it.
Played play (MidiPerformance& engine, int note)
{
    engine.resetVoices();
    engine.statusCode = 0;
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127), 0);
    juce::AudioBuffer<float> out (2, 16);
    engine.process (out, midi, true, 1.0f);

    Played p;
    p.status = engine.statusCode.load();
    p.voices = engine.activeVoices.load();
    // The last sounding voice wins, which is why callers assert a voice count of 1 before they
    // look at it. With no voice sounding, the default view stays.
    for (int v = 0; v < MidiPerformance::voiceCount; ++v)
        if (engine.getVoice (v).sounding)
            p.voice = engine.getVoice (v);
    return p;
}
} // namespace

TEST (MidiMapModel, PadNotesFollowTheBaseNote)
{
    // At base 60, pad 0 is the base itself, pads 1 to 4 start 24 below it (36 to 39), pads 5 to 8
    // start 12 below it (48 to 51), pad 9 is one below (59), and the slice pads run upwards from
    // 61 to 92.
    const PadNoteCase cases[] = {
        { 60, 0, 60 },  { 60, 1, 36 },  { 60, 4, 39 },  { 60, 5, 48 }, { 60, 8, 51 },
        { 60, 9, 59 },  { 60, 10, 61 }, { 60, 41, 92 }, { 24, 1, 0 },  { 24, 5, 12 },
        { 24, 9, 23 },  { 95, 41, 127 }, { 95, 0, 95 }, { 95, 4, 74 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (midimap::padNote (c.pad, c.base), c.note) << "base " << c.base << " pad " << c.pad;

    // These limits are the widest that keep the notes in the MIDI range: at base 24 pad 1 is
    // already note 0, and at base 95 pad 41 is already note 127.
    for (int base = 24; base <= 95; ++base)
    {
        std::set<int> notes;
        for (int pad = 0; pad < midimap::padCount; ++pad)
        {
            const int note = midimap::padNote (pad, base);
            EXPECT_GE (note, 0);
            EXPECT_LE (note, 127);
            notes.insert (note);
        }
        // A set drops duplicates, so two pads on one note would leave it smaller than the pad
        // count.
        EXPECT_EQ ((int) notes.size(), midimap::padCount) << "two pads share a note at base " << base;
    }
}

// Every pad's note, at every base note and page, makes the engine play what the pad's label says.
TEST (MidiMapModel, EveryPadPlaysWhatItShowsAtEveryBaseAndPage)
{
    constexpr int eventCount = 70; // pages 0..2, the last one partly empty
    auto set = mapAssetSet (eventCount, 4, { mapFirstId + 3, mapFirstId + 40 });
    MidiPerformance engine;
    engine.prepare (quimber::test::mapRate);
    engine.install (set);

    // With 32 slices to a page, 70 events fill pages 0 and 1 and leave six, indices 64 to 69, on
    // page 2. The loops below rely on this to reach both filled and empty slice pads.
    ASSERT_EQ (midimap::maxPageFor (midimap::padEventCount (set)), 2);

    for (int base = 24; base <= 95; ++base)
    {
        engine.performanceBase = base;
        for (int page = 0; page <= 2; ++page)
        {
            engine.performancePage = page;
            for (int pad = 0; pad < midimap::padCount; ++pad)
            {
                // The note that is played comes from the description, not from a separate
                // calculation, so label and sound are checked against the same value.
                const auto view = midimap::describePad (pad, set, base, page, true);
                const auto p = play (engine, view.note);
                SCOPED_TRACE (("base " + juce::String (base) + " page " + juce::String (page) + " " + view.label).toStdString());
                ASSERT_TRUE (view.label.startsWith (juce::String (view.note) + " / "));

                if (pad <= 4)
                {
                    // Pads 0 to 4 start the loop slot of the same number. An event index of -1
                    // marks a voice that plays no slice.
                    ASSERT_EQ (p.voices, 1);
                    EXPECT_EQ (p.voice.slot, pad);
                    EXPECT_EQ (p.voice.eventIndex, -1);
                    EXPECT_TRUE (view.enabled);
                }
                else if (pad <= 8)
                {
                    // The random pads map to the groups in order, pad 5 to group 0 and pad 8 to
                    // group 3. The pick may differ between runs, so any member of the group is
                    // accepted.
                    const auto& group = set.groups[(size_t) (pad - 5)];
                    ASSERT_EQ (p.voices, 1);
                    EXPECT_NE (std::find (group.begin(), group.end(), p.voice.eventIndex), group.end());
                    EXPECT_TRUE (view.enabled);
                }
                else if (pad == 9)
                {
                    // STOP counts as triggered although it leaves no voice sounding, so status and
                    // voice count have to be checked together.
                    EXPECT_EQ (p.status, (int) PerformanceStatus::triggered);
                    EXPECT_EQ (p.voices, 0);
                    EXPECT_TRUE (view.label.endsWith ("STOP"));
                }
                else
                {
                    // On page 2, pad 15 gives 64 + 5 = 69, the last event, and pad 16 gives 70,
                    // which is past the end and must be empty.
                    const int index = 32 * page + (pad - midimap::firstSlicePad);
                    if (index < eventCount)
                    {
                        ASSERT_EQ (p.voices, 1);
                        // The index is a position in padEvents, and the voice reports the event
                        // stored there, so the two numbers need not be equal.
                        EXPECT_EQ (p.voice.eventIndex, set.assets[0]->padEvents[(size_t) index]);
                        EXPECT_EQ (view.label, juce::String (view.note) + " / #" + juce::String (index + 1)
                                                   + (index % 2 == 0 ? " A" : " B"));
                        EXPECT_TRUE (view.enabled);
                    }
                    else
                    {
                        EXPECT_EQ (p.status, (int) PerformanceStatus::noSlice);
                        EXPECT_EQ (view.label, juce::String (view.note) + " / EMPTY");
                        EXPECT_FALSE (view.enabled);
                    }
                }
            }
        }
    }
}

TEST (MidiMapModel, PadsAreEnabledOnlyWhenArmedAndSomethingIsThere)
{
    // No V3/V4, no selected events, one slice.
    const auto set = mapAssetSet (1, 2);
    // The single slice has index 0 and is therefore an A, which turns RANDOM A on and leaves
    // RANDOM B without anything to pick. Labels do not depend on arming: CURRENT and STOP keep
    // their text when disarmed.
    struct Case
    {
        int pad;
        bool armed, enabled;
        const char* name;
    } cases[] = {
        { 0, true, true, "CURRENT" },       { 0, false, false, "CURRENT" },  { 2, true, true, "V2" },
        { 3, true, false, "V3" },           { 4, true, false, "V4" },        { 5, true, true, "RANDOM ALL" },
        { 6, true, true, "RANDOM A" },      { 7, true, false, "RANDOM B" },  { 8, true, false, "RANDOM SELECTED" },
        { 9, true, true, "STOP" },          { 9, false, false, "STOP" },     { 10, true, true, "#1 A" },
        { 11, true, false, "EMPTY" },
    };
    for (const auto& c : cases)
    {
        const auto view = midimap::describePad (c.pad, set, 60, 0, c.armed);
        EXPECT_EQ (view.enabled, c.enabled) << c.pad;
        EXPECT_EQ (view.label.fromFirstOccurrenceOf (" / ", false, false), c.name) << c.pad;
    }

    // Without any take every pad but STOP is off and every slice is empty.
    const MidiPerformance::AssetSet none;
    EXPECT_EQ (midimap::padEventCount (none), 0);
    EXPECT_FALSE (midimap::describePad (0, none, 60, 0, true).enabled);
    EXPECT_TRUE (midimap::describePad (9, none, 60, 0, true).enabled);
    EXPECT_EQ (midimap::describePad (10, none, 60, 0, true).label, "61 / EMPTY");
}

TEST (MidiMapModel, PagesAndHeader)
{
    // Page numbers start at 0 and a page holds 32 events, so 64 events still end on page 1 and the
    // 65th opens page 2. No events still give page 0, not a negative page.
    const int counts[][2] = { { 0, 0 }, { 1, 0 }, { 32, 0 }, { 33, 1 }, { 64, 1 }, { 65, 2 }, { 4096, 127 } };
    for (const auto& c : counts)
        EXPECT_EQ (midimap::maxPageFor (c[0]), c[1]) << c[0];

    // The arguments are the zero-based page, the last page and the event count; the text adds one
    // to both page numbers.
    EXPECT_EQ (midimap::slicesHeader (1, 1, 33), "SLICES / page 2 of 2 / 33 events");
    EXPECT_EQ (midimap::slicesHeader (0, 0, 0), "SLICES / page 1 of 1 / 0 events");
}

TEST (MidiMapModel, StatusTexts)
{
    // Codes below 0 read as "Ready", and those tried from 6 upwards read as "Channel filtered", so
    // an unexpected code still gets a text.
    const std::pair<int, const char*> names[] = {
        { -3, "Ready" },           { 0, "Ready" },         { 1, "Playing" },           { 2, "Unmapped key" },
        { 3, "Take is empty" },    { 4, "Slice pool is empty" }, { 5, "Blocked / arm MIDI" }, { 6, "Channel filtered" },
        { 7, "Channel filtered" }, { 1000, "Channel filtered" },
    };
    for (const auto& [code, text] : names)
        EXPECT_EQ (midimap::statusName (code), text) << code;

    // A zero in the first field of the snapshot selects the "No MIDI" sentence. Otherwise note,
    // channel, velocity, status and voices follow in field order, and the DAW Mode notice goes in
    // front of either form.
    struct Case
    {
        midimap::StatusSnapshot status;
        bool dawMode;
        const char* line;
    } cases[] = {
        { { 0, -1, 0, 0, 0, 0 }, false, "No MIDI received yet - check track input and monitoring. / voices 0" },
        { { 3, 61, 2, 100, 1, 2 }, false, "IN 61 / ch 2 / vel 100 / Playing / voices 2" },
        { { 1, 40, 16, 1, 2, 0 }, false, "IN 40 / ch 16 / vel 1 / Unmapped key / voices 0" },
        { { 1, 60, 1, 127, 5, 0 }, true,
          "DAW Mode blocks MIDI. ARM MIDI explicitly enables playing.  IN 60 / ch 1 / vel 127 / Blocked / arm MIDI / voices 0" },
        { { 0, -1, 0, 0, 0, 0 }, true,
          "DAW Mode blocks MIDI. ARM MIDI explicitly enables playing.  No MIDI received yet - check track input and monitoring. / voices 0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (midimap::statusLine (c.status, c.dawMode), c.line);
}

TEST (MidiMapModel, LayoutFitsTheCardWithoutOverlaps)
{
    const auto card = midimap::cardBounds ({ 0, 0, 1080, 870 });
    // The card is centred: (1080 - 980) / 2 = 50 and (870 - 608) / 2 = 131. An odd pixel left over
    // in the next check is rounded down, so the position stays whole.
    EXPECT_EQ (card, juce::Rectangle<int> (50, 131, 980, 608));
    EXPECT_EQ (midimap::cardBounds ({ 0, 0, 1081, 871 }).getPosition(), juce::Point<int> (50, 131));

    using midimap::Control;
    EXPECT_EQ (midimap::controlBounds (Control::close, card), juce::Rectangle<int> (930, 145, 80, 28));
    EXPECT_EQ (midimap::controlBounds (Control::panic, card), juce::Rectangle<int> (830, 199, 100, 28));
    EXPECT_EQ (midimap::controlBounds (Control::nextPage, card), juce::Rectangle<int> (970, 377, 32, 24));
    EXPECT_EQ (midimap::padBounds (0, card), juce::Rectangle<int> (70, 269, 180, 38));
    EXPECT_EQ (midimap::padBounds (9, card), juce::Rectangle<int> (822, 317, 180, 38));
    EXPECT_EQ (midimap::padBounds (10, card), juce::Rectangle<int> (70, 413, 110, 42));
    // From pad 10 this is seven steps of 118 across and three of 51 down, the far corner of eight
    // columns by four rows.
    EXPECT_EQ (midimap::padBounds (41, card), juce::Rectangle<int> (896, 566, 110, 42));

    std::vector<juce::Rectangle<int>> boxes;
    for (int i = 0; i < midimap::padCount; ++i)
        boxes.push_back (midimap::padBounds (i, card));
    for (auto c : { Control::close, Control::arm, Control::baseNote, Control::channel, Control::sliceGate, Control::panic,
                    Control::previousPage, Control::nextPage })
        boxes.push_back (midimap::controlBounds (c, card));

    const juce::Rectangle<int> statusLine (card.getX() + 20, card.getY() + 502, 940, 24);
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        EXPECT_TRUE (card.contains (boxes[i])) << i;
        EXPECT_FALSE (boxes[i].intersects (statusLine)) << i;
        // Starting at i + 1 compares each pair once and keeps a box from being tested against
        // itself.
        for (size_t j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE (boxes[i].intersects (boxes[j])) << i << " and " << j;
    }
}
