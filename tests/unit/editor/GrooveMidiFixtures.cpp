#include "GrooveMidiFixtures.h"

namespace
{
quimber::Arrangement arrangement (double rate, double bpm, int frames, std::vector<quimber::Event> events)
{
    quimber::Arrangement a;
    a.rate = rate;
    a.bpm = bpm;
    a.frames = frames;
    a.seed = 7;
    a.events = std::move (events);
    jassert (a.isValid());
    return a;
}
} // namespace

quimber::Event grooveEvent (std::int64_t id, int start, int length, float velocity, bool audible)
{
    quimber::Event e;
    e.id = id;
    e.start = start;
    e.length = length;
    e.in = 0;
    e.out = length;
    e.velocity = velocity;
    e.gain = 1.0f;
    e.audio.assign (2 * (size_t) length, 0.0f);
    // The last sample of the right channel only: the whole of the audio counts.
    if (audible)
        e.audio.back() = -0.25f;
    return e;
}

std::vector<GrooveMidiFixture> grooveMidiFixtures()
{
    std::vector<GrooveMidiFixture> fixtures;

    // 48 kHz at 120 BPM: one frame is 0.4 ticks, the loop 38,400 ticks.
    {
        GrooveMidiFixture f;
        f.name = "basic";
        f.arrangement = arrangement (48000.0, 120.0, 96000, {
            grooveEvent (2, 12000, 6000, 1.0f, true),
            grooveEvent (1, 0, 100, 0.5f, true),        // 63.5 rounds up to 64
            grooveEvent (3, 24000, 500, 0.8f, false),
        });
        f.tempo = 500000;
        f.length = 38400;
        f.notes = { { 0, 40, 1, 60, 64 }, { 4800, 7200, 1, 60, 127 } };
        fixtures.push_back (f);
    }
    {
        GrooveMidiFixture f;
        f.name = "silent";
        auto quiet = grooveEvent (2, 48000, 1000, 1.0f, false);
        quiet.audio.front() = 1.0e-9f; // not above the threshold
        f.arrangement = arrangement (48000.0, 120.0, 96000, { grooveEvent (1, 0, 1000, 1.0f, false), quiet });
        f.tempo = 500000;
        f.length = 38400;
        fixtures.push_back (f);
    }
    {
        GrooveMidiFixture f;
        f.name = "limits";
        f.arrangement = arrangement (48000.0, 120.0, 96000, {
            grooveEvent (10, 0, 1, 0.0f, true),         // ends on its own tick: one tick long; velocity 0 gives 1
            grooveEvent (11, 95999, 1, 1.0f, true),     // rounds onto the loop's end: L - 1 to L
            grooveEvent (12, 50000, 10, 0.5f, true),
        });
        f.note = 200;
        f.tempo = 500000;
        f.length = 38400;
        f.notes = { { 0, 1, 1, 127, 1 }, { 20000, 20004, 1, 127, 64 }, { 38399, 38400, 1, 127, 127 } };
        fixtures.push_back (f);
    }
    // 44.1 kHz at 140 BPM: seventeen hits on one tick wrap around the sixteen channels; the 17th
    // cuts the first short, and an id of -7 sorts last (ids compare unsigned).
    {
        GrooveMidiFixture f;
        f.name = "channels";
        std::vector<quimber::Event> events;
        events.push_back (grooveEvent (-7, 22050, 441, 0.75f, true));
        for (int id = 16; id >= 1; --id)
            events.push_back (grooveEvent (id, 22050, 4410, 0.75f, true));
        events.push_back (grooveEvent (100, 44100, 44100, 0.25f, true));
        f.arrangement = arrangement (44100.0, 140.0, 88200, std::move (events));
        f.note = 36;
        f.tempo = 428571;
        f.length = 44800;
        f.notes.push_back ({ 11200, 11201, 1, 36, 95 });
        for (int channel = 2; channel <= 16; ++channel)
            f.notes.push_back ({ 11200, 13440, channel, 36, 95 });
        f.notes.push_back ({ 11200, 11424, 1, 36, 95 });
        f.notes.push_back ({ 22400, 44800, 1, 36, 32 });
        fixtures.push_back (f);
    }
    return fixtures;
}

juce::String describeForReader (const GrooveMidiFixture& f)
{
    juce::StringArray notes;
    for (const auto& n : f.notes)
        notes.add ("[" + juce::StringArray { juce::String (n.on), juce::String (n.off), juce::String (n.channel),
                                             juce::String (n.key), juce::String (n.velocity) }.joinIntoString (", ") + "]");
    return "{\"name\": \"" + f.name + "\", \"tempo\": " + juce::String (f.tempo) + ", \"length\": " + juce::String (f.length)
         + ", \"notes\": [" + notes.joinIntoString (", ") + "]}";
}
