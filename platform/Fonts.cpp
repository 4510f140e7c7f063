#include "platform/Fonts.h"

#if ! JUCE_WINDOWS
namespace
{
const juce::StringArray& installedFaces()
{
    // Scanning the installed families is slow; they do not change while the plug-in runs.
    static const juce::StringArray faces = juce::Font::findAllTypefaceNames();
    return faces;
}
} // namespace
#endif

juce::String resolveFontFace (const juce::String& requestedName)
{
   #if JUCE_WINDOWS
    return requestedName;
   #else
    const auto& faces = installedFaces();
    for (const juce::String& name : { requestedName, juce::String ("DejaVu Sans"), juce::String ("Liberation Sans") })
    {
        const int index = faces.indexOf (name, true);
        if (index >= 0)
            return faces[index];
    }

    // The framework's own choice among whatever sans-serif faces are installed.
    return juce::Font::getDefaultSansSerifFontName();
   #endif
}
