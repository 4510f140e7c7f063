/*
 * Turns the audible events of an arrangement into the bytes of a one-track MIDI file. The events
 * are sorted by start; one pass gives each its tick and channel, and a second pass sets the note
 * ends, which needs the ticks and channels of the later notes. The notes only point into the
 * arrangement's event list, so the arrangement must not change during the call.
 */
#include "editor/export/GrooveMidiFile.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr int ticksPerQuarterNote = 9600;

// One sample above 1e-9 in magnitude is enough; an event without samples, or with zeros only,
// gives no note.
bool isAudible (const quimber::Event& e)
{
    return std::any_of (e.audio.begin(), e.audio.end(), [] (float s) { return std::abs ((double) s) > 1.0e-9; });
}

struct Note
{
    const quimber::Event* event;
    std::int64_t on = 0;
    int channel = 1;
};
} // namespace

juce::MemoryBlock& createGrooveMidiFile (const quimber::Arrangement& a, juce::MemoryBlock& out, int note)
{
    out.reset();
    if (! a.isValid())
        return out;

    // Halves away from zero, in double, in this order of operations: the file must not depend
    // on the build.
    const auto tick = [&a] (std::int64_t frames) {
        // At a rate of 48,000 and 120 bpm, 24,000 frames are 0.5 s, one quarter note, so 9,600
        // ticks.
        return (std::int64_t) std::round ((double) frames / a.rate * a.bpm / 60.0 * (double) ticksPerQuarterNote);
    };
    // At least 1, or the clamp to length - 1 below would get an upper bound under its lower one.
    const auto length = std::max<std::int64_t> (1, tick (a.frames));

    std::vector<Note> notes;
    notes.reserve (a.events.size());
    for (const auto& e : a.events)
        if (isAudible (e))
            notes.push_back ({ &e });

    // The id settles equal starts: std::sort keeps no order among equals, and the order decides
    // the channels.
    std::sort (notes.begin(), notes.end(), [] (const Note& x, const Note& y) {
        if (x.event->start != y.event->start)
            return x.event->start < y.event->start;
        return (std::uint64_t) x.event->id < (std::uint64_t) y.event->id;
    });

    // Events sharing a tick spread over channels 1..16, so that an instrument sees every hit.
    int counter = 0;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        notes[i].on = std::clamp<std::int64_t> (tick (notes[i].event->start), 0, length - 1);
        // Three notes on one tick get channels 1, 2 and 3, a 17th gets 1 again, and the next tick
        // restarts at 1.
        counter = (i > 0 && notes[i].on == notes[i - 1].on) ? counter + 1 : 0;
        notes[i].channel = (counter % 16) + 1;
    }

    const auto key = (juce::uint8) std::clamp (note, 0, 127);

    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent ((int) std::llround (60000000.0 / a.bpm)), 0.0);
    track.addEvent (juce::MidiMessage::timeSignatureMetaEvent (4, 4), 0.0);

    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto& n = notes[i];
        const auto end = tick ((std::int64_t) n.event->start + (std::int64_t) n.event->length);
        auto off = std::min (std::max (end, n.on + 1), length);

        // A note ends no later than the next note on its channel starts, but lasts a tick at least.
        for (size_t j = i + 1; j < notes.size(); ++j)
        {
            if (notes[j].channel == n.channel)
            {
                // A note from tick 0 to 500 ends at 300 when its channel's next note starts there.
                off = std::min (off, std::max (notes[j].on, n.on + 1));
                break;
            }
        }

        // Never 0, because MIDI reads a note-on of velocity 0 as a note-off.
        const auto velocity = (juce::uint8) std::clamp (std::lroundf (n.event->velocity * 127.0f), 1L, 127L);
        track.addEvent (juce::MidiMessage::noteOn (n.channel, key, velocity), (double) n.on);
        track.addEvent (juce::MidiMessage::noteOff (n.channel, key, (juce::uint8) 0), (double) off);
    }

    track.addEvent (juce::MidiMessage::endOfTrack(), (double) length);

    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarterNote);
    file.addTrack (track);

    bool written = false;
    {
        juce::MemoryOutputStream stream (out, false);
        written = file.writeTo (stream, 0);
    }
    if (! written)
        out.reset();
    return out;
}
