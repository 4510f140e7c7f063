// CREATE, NEW TAKE SELECTED and the delivery of a rendered take.
#include "editor/main/FullMainComponent.h"

#include "processor/QuimberAudioProcessor.h"

void FullMainComponent::createTake()
{
    // Missing: generation and delivery of a new take (take creation work).
}

bool FullMainComponent::deliverRenderedAudio (const juce::MemoryBlock&, double)
{
    return false; // Missing: the delivery road of a rendered WAV (take creation work).
}

void FullMainComponent::captureCurrentTake (const juce::MemoryBlock&, double)
{
    // Missing: the take record for the history (take creation work).
}

void FullMainComponent::createSelectedTake()
{
    // Missing: regeneration of the selected events (take creation work).
}

void FullMainComponent::refreshSelectionControls()
{
    // Missing: NEW TAKE SELECTED's text and enablement (take creation work).
}

void FullMainComponent::registerTemporaryFile (const juce::File& file)
{
    if (auto* q = quimberProcessor())
        q->registerTemporaryFile (file);
}

void FullMainComponent::unregisterTemporaryFile (const juce::File& file)
{
    if (auto* q = quimberProcessor())
        q->unregisterTemporaryFile (file);
}
