#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace quimber
{
// The formats a source may have, in the order they are tried: WAV (the default), AIFF, FLAC,
// Ogg Vorbis, the platform's own where there is one, and MP3 through libmpg123, ahead of any
// platform decoder that also claims ".mp3". The loader decodes with them and the window offers
// and accepts files by them, so both always agree.
void registerSourceFormats (juce::AudioFormatManager& formats);
} // namespace quimber
