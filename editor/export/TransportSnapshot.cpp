#include "editor/export/TransportSnapshot.h"

#include "processor/QuimberAudioProcessor.h"

TransportSnapshot TransportSnapshot::capture (const QuimberAudioProcessor& p)
{
    return { p.isDawMode(), p.isMidiEnabled(), p.isPreviewPlaying() };
}

void TransportSnapshot::restore (QuimberAudioProcessor& p) const
{
    // DAW Mode goes off before MIDI comes back on and on only after it: no block sees both.
    if (! dawMode)
        p.setDawMode (false);
    p.setMidiEnabled (midiEnabled);
    p.setPreviewPlaying (previewPlaying);
    if (dawMode)
        p.setDawMode (true);
}
