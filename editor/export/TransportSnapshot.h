#pragma once

class QuimberAudioProcessor;

// The processor's transport flags as a hand-off to the DAW finds them, so that a drag that does
// not start can put them back. A stopped source audition and stopped MIDI voices stay stopped.
struct TransportSnapshot
{
    bool dawMode = false, midiEnabled = false, previewPlaying = false;

    static TransportSnapshot capture (const QuimberAudioProcessor&);
    void restore (QuimberAudioProcessor&) const;
};
