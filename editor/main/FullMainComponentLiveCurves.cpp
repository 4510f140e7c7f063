// Live curves: the curve editor's gestures, the live render worker and the performance assets.
#include "editor/main/FullMainComponent.h"

juce::ValueTree FullMainComponent::createLiveCurvesTree() const
{
    return liveCurves.toValueTree(); // Missing: the timing range of the element (live-curve work).
}

void FullMainComponent::markLiveRenderDirty()
{
    liveRenderDirty = true;
}

void FullMainComponent::followCurrentTake()
{
    // Missing: following the panel's current take (live-curve work).
}

bool FullMainComponent::updateLiveRender (bool)
{
    return ! liveRenderFailed; // Missing: posting jobs and taking results (live-curve work).
}

void FullMainComponent::submitLiveJob (double, double, double)
{
    // Missing: the job for the worker (live-curve work).
}

void FullMainComponent::commitCurveEdit()
{
    // Missing: the edit into the take and its history (live-curve work).
}

void FullMainComponent::rebuildMidiPerformance()
{
    // Missing: the asset set for the processor and the MIDI map (live-curve work).
}

void FullMainComponent::reloadLiveCurves (const juce::ValueTree&)
{
    // Missing: the curves of a restored history entry (live-curve work).
}
