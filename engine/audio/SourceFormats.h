#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace quimber
{
// The formats a source may have, in the order they are tried: WAV (the default), AIFF, FLAC,
// Ogg Vorbis, MP3 through libmpg123, then the platform's own decoder where there is one, after MP3
// so that it never takes ".mp3". The loader decodes with them and the window offers and accepts
// files by them, so both always agree.
void registerSourceFormats (juce::AudioFormatManager& formats);
} // namespace quimber
