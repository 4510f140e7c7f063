// The window's side of the processor coupling: attach, and the editor link the processor calls
// on detach and capture.
#include "editor/main/FullMainComponent.h"

#include "editor/main/TransportRules.h"
#include "editor/standalone/AudioOutputStatus.h"
#include "processor/QuimberAudioProcessor.h"

void FullMainComponent::attachProcessor (juce::AudioProcessor* p)
{
    processor = p;
    if (auto* q = quimberProcessor())
    {
        // Values present now are the host's starting point, not changes: only later moves apply.
        lastPatternParameter = transport::patternIndex (q->getParameterValue ("pattern"));
        lastBpmParameter = q->getParameterValue ("bpm");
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

void FullMainComponent::setAudioOutputStatus (const AudioOutputStatus* status)
{
    audioOutput = status;
}

bool FullMainComponent::audioOutputMissing() const
{
    return audioOutput != nullptr && ! audioOutput->isOutputRunning();
}

void FullMainComponent::stopSourceAudition()
{
    if (auto* q = quimberProcessor())
        q->stopAudition();
}

void FullMainComponent::writeDawMode (bool on)
{
    if (auto* q = quimberProcessor())
    {
        q->setDawMode (on);
        q->setPreviewPlaying (false);
    }
}
