/*
 * Gives the caller's manager one new instance of each decoder the build enables; the manager owns
 * them from then on.
 */
#include "engine/audio/SourceFormats.h"

#include "engine/audio/Mp3Format.h"

namespace quimber
{
void registerSourceFormats (juce::AudioFormatManager& formats)
{
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
   #if JUCE_USE_FLAC
    formats.registerFormat (new juce::FlacAudioFormat(), false);
   #endif
   #if JUCE_USE_OGGVORBIS
    formats.registerFormat (new juce::OggVorbisAudioFormat(), false);
   #endif
    // No build switch guards this one, so MP3 is registered even where the platform adds no
    // decoder of its own.
    formats.registerFormat (new Mp3Format(), false);
   #if JUCE_MAC
    formats.registerFormat (new juce::CoreAudioFormat(), false);
   #endif
   #if JUCE_USE_WINDOWS_MEDIA_FORMAT
    formats.registerFormat (new juce::WindowsMediaAudioFormat(), false);
   #endif
}
} // namespace quimber
