// The window's side of the processor coupling: attach, the editor link the processor calls on
// detach and capture, and the one place that reaches the processor's shared flags.
#include "editor/main/FullMainComponent.h"

#include "processor/QuimberAudioProcessor.h"

void FullMainComponent::attachProcessor (juce::AudioProcessor* p)
{
    processor = p;
    if (auto* q = quimberProcessor())
    {
        // Values present now are the host's starting point, not changes: only later moves apply.
        if (q->patternParameter != nullptr)
            lastPatternParameter = q->patternParameter->get();
        if (q->bpmParameter != nullptr)
            lastBpmParameter = q->bpmParameter->get();
    }
}

void FullMainComponent::cancelPendingDrags()
{
    curveEditor.getGraph().cancelDrag();
    for (size_t i = 0; i < 2 && i < waveformViews.size(); ++i)
        if (waveformViews[i] != nullptr)
            waveformViews[i]->cancelDrag();
}

void FullMainComponent::cancelCurveDrag()
{
    curveEditor.getGraph().cancelDrag();
}

void FullMainComponent::finishPendingLiveRender()
{
    updateLiveRender (true);
}

QuimberAudioProcessor* FullMainComponent::quimberProcessor() const
{
    return dynamic_cast<QuimberAudioProcessor*> (processor);
}

void FullMainComponent::stopSourceAudition()
{
    if (auto* q = quimberProcessor())
    {
        q->auditionPlayer.previewPlaying.exchange (false);
        q->auditionSource.exchange (-1);
    }
}

void FullMainComponent::writeDawMode (bool on)
{
    if (auto* q = quimberProcessor())
    {
        q->mainPlayer.dawMode.exchange (on);
        q->mainPlayer.previewPlaying.exchange (false);
    }
}
