// The window's background, header and panel cards.
#include "editor/main/FullMainComponent.h"

void FullMainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff050506));
    // Missing: the header band, wordmark, titles and panel cards (painting work).
}
