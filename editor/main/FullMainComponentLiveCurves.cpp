// Live curves: the curve editor's gestures, the live render worker and the performance assets.
#include "editor/main/FullMainComponent.h"

#include "engine/curves/LiveCurveApplication.h"
#include "processor/QuimberAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::String liveRenderFailedStatus { "Could not render current Curves" };

// Rates closer than this count as equal, so a rounding difference does not rebuild an asset.
constexpr double rateTolerance = 0.01;
// A device rate below this is not taken as a reason to rebuild the performance assets.
constexpr double lowestDeviceRate = 8000.0;

// With every point at exactly 0.0 the timing range has nothing to scale, so moving its sliders
// needs no new render. A curve without points also counts as flat.
bool timingCurveIsFlat (const quimber::LiveCurves& curves)
{
    const auto& points = curves.curves[(size_t) quimber::Curve::timingType].points;
    return std::all_of (points.begin(), points.end(), [] (const quimber::CurvePoint& p) { return p.y == 0.0; });
}
} // namespace

// The timing range travels with the curves, because a timing curve only has a definite effect
// together with its range. buildSlotAsset reads the same two properties back from a stored take.
juce::ValueTree FullMainComponent::createLiveCurvesTree() const
{
    auto tree = liveCurves.toValueTree();
    tree.setProperty ("timingMin", timingMinSlider.getValue(), nullptr);
    tree.setProperty ("timingMax", timingMaxSlider.getValue(), nullptr);
    return tree;
}

void FullMainComponent::beginCurveEdit()
{
    autoRegenerateAtMs = 0.0; // a curve gesture is no reason to generate a new take
    // commitCurveEdit compares against this snapshot and puts it into the history as the undo
    // state, so it has to be taken before the gesture changes a point.
    curveEditSnapshot = createLiveCurvesTree();
}

void FullMainComponent::markLiveRenderDirty()
{
    autoRegenerateAtMs = 0.0;
    // If the current take has already changed, followCurrentTake decides about rendering and this
    // mark is left out.
    if (liveTake != nullptr && liveTake == workflowPanel.currentTake() && liveTakeRenderable)
        liveRenderDirty = true;
}

// Makes the live layer belong to the panel's current take. It returns at once while the take is
// unchanged, so it can be called often; on a change it resets every piece of live state, since a
// leftover arrangement or asset would describe the old take.
void FullMainComponent::followCurrentTake()
{
    const auto current = workflowPanel.currentTake();
    if (current == liveTake)
        return;

    // The old take's gesture and render must not land on the new take.
    curveEditor.getGraph().cancelDrag();
    liveRenderWorker.cancel();

    liveTake = current;
    liveCurves = current != nullptr ? quimber::LiveCurves::fromValueTree (current->liveCurves) : quimber::LiveCurves();

    liveArrangement = nullptr;
    liveAsset = nullptr;
    liveRenderFailed = false;
    liveRenderPending = false;
    // Validating a whole arrangement reads all of its audio: once per take, not on every tick.
    liveTakeRenderable = current != nullptr && current->arrangement.isValid();
    liveRenderDirty = liveTakeRenderable; // one pass for every new take

    // The present range becomes the baseline, so the next updateLiveRender does not mistake it for
    // a slider movement.
    liveTimingMin = timingMinSlider.getValue();
    liveTimingMax = timingMaxSlider.getValue();
    curveEditor.setBackgroundWaveform (nullptr);

    double beats = 4.0;
    if (liveRenderDirty)
    {
        const auto& a = current->arrangement;
        // Length in beats: 88200 frames at 44100 Hz last 2 seconds, and at 120 bpm that is 88200 *
        // 120 / (44100 * 60) = 4. Without a renderable take the default of 4 stands and no
        // division by its rate takes place.
        beats = (double) a.frames * a.bpm / (a.rate * 60.0);
    }
    curveEditor.setTakeState (liveRenderDirty, beats);
}

// Moves the live render forward one step. With false it collects a finished result if there is one
// and starts the next job; with true it waits, so that renderedWav matches the current curves on
// return. False is returned only after a failed render; having nothing to render counts as
// success.
bool FullMainComponent::updateLiveRender (bool waitForResult)
{
    auto* q = quimberProcessor();
    if (q == nullptr || liveTake == nullptr || ! liveTakeRenderable)
        return true;

    const double rate = q->getDeviceRate();
    const double tMin = timingMinSlider.getValue();
    const double tMax = timingMaxSlider.getValue();

    if (tMin != liveTimingMin || tMax != liveTimingMax)
    {
        // The take remembers the range its curves go with; a running gesture commits it at its end.
        if (liveTake->liveCurves.isValid() && ! curveEditor.getGraph().isDragging())
            liveTake->liveCurves = createLiveCurvesTree();
        if (! timingCurveIsFlat (liveCurves))
            liveRenderDirty = true;
        liveTimingMin = tMin;
        liveTimingMax = tMax;
    }

    // The job is rendered for one device rate, so a new rate calls for a new render even with
    // unchanged curves.
    if (rate != liveDeviceRate)
    {
        liveDeviceRate = rate;
        liveRenderDirty = true;
    }

    // A waiting caller submits before taking the result, otherwise it would receive audio from
    // before the latest change.
    if (waitForResult && liveRenderDirty)
        submitLiveJob (tMin, tMax, rate);

    if (liveRenderPending)
    {
        if (auto output = liveRenderWorker.takeResult (waitForResult))
        {
            liveRenderPending = false;
            applyLiveResult (*output, *q);
        }
        else if (! liveRenderWorker.isBusy())
        {
            // The job was dropped or failed without a result.
            liveRenderPending = false;
            liveRenderFailed = true;
        }
    }

    // Without waiting, the next job goes out only once the previous one is settled. Changes made
    // meanwhile stay collected in liveRenderDirty and become a single job.
    if (! waitForResult && liveRenderDirty && ! liveRenderPending)
        submitLiveJob (tMin, tMax, rate);

    curveEditor.setUpdating (liveRenderPending || liveRenderDirty);

    // The failure stays set until submitLiveJob clears it. Exports and drags therefore keep being
    // refused until a change of curves, range, rate or take brings a new job.
    if (liveRenderFailed)
    {
        statusLabel.setText (liveRenderFailedStatus, juce::dontSendNotification);
        return false;
    }
    return true;
}

void FullMainComponent::applyLiveResult (LiveRenderOutput& output, QuimberAudioProcessor& q)
{
    if (output.playerBuffer == nullptr || output.asset == nullptr || output.result.arrangement == nullptr)
    {
        liveRenderFailed = true; // the previous audio keeps playing
        return;
    }

    liveRenderFailed = false;
    liveArrangement = output.result.arrangement;
    liveAsset = output.asset;
    curveEditor.setBackgroundWaveform (&output.result.audio);

    // Identical WAV bytes leave the player alone, so there is no crossfade into the same audio.
    // The arrangement and asset are still taken over.
    if (output.result.wav != renderedWav)
    {
        renderedWav = std::move (output.result.wav);
        q.installLiveRender (renderedWav, std::move (output.playerBuffer)); // same place, crossfaded
        if (viewsExist())
            waveformViews[2]->setBuffer (&output.result.audio, liveArrangement->rate);
    }

    {
        // The view prunes its selection to the new events; the selection handler stands still.
        const juce::ScopedValueSetter<bool> applying (applyingLiveResult, true);
        if (viewsExist())
            waveformViews[2]->setArrangement (*liveArrangement);
        // Raised before the rebuild because the revision is part of the asset signature; otherwise
        // slot 0 could keep its old asset.
        ++renderRevision;
        rebuildMidiPerformance();
    }
}

void FullMainComponent::submitLiveJob (double timingMinMs, double timingMaxMs, double deviceRate)
{
    LiveRenderJob job;
    job.take = liveTake;
    job.curves = liveCurves;
    job.timingMin = timingMinMs;
    job.timingMax = timingMaxMs;
    job.deviceRate = deviceRate;
    liveRenderWorker.submit (std::move (job)); // replaces a job not yet started

    // Cleared at submission rather than on completion: an edit made while the job runs sets it
    // again and gets a render of its own.
    liveRenderDirty = false;
    liveRenderPending = true;
    liveRenderFailed = false;
}

void FullMainComponent::commitCurveEdit()
{
    if (liveTake == nullptr || liveTake != workflowPanel.currentTake())
        return;

    auto now = createLiveCurvesTree();
    // Compared as text because == on a ValueTree asks whether both refer to the same tree object,
    // not whether the contents are equal.
    if (now.toXmlString() == curveEditSnapshot.toXmlString())
        return; // a click that moved nothing is no history entry

    liveTake->liveCurves = now;

    // Undo goes back to the same take with the curves from before the gesture.
    auto& panel = workflowPanel;
    if (panel.historyIndex >= 0 && panel.historyIndex < (int) panel.historyCurves.size())
        panel.historyCurves[(size_t) panel.historyIndex] = curveEditSnapshot.createCopy();
    panel.pushHistory (liveTake, now.createCopy());
    // The counter is part of the asset signature, so the next rebuildMidiPerformance looks at the
    // slots again.
    ++panel.takeCounter;
    panel.refresh();

    stateSignature.clear();
}

void FullMainComponent::reloadLiveCurves (const juce::ValueTree& curves)
{
    // First, so that the curves below are written to the current take and not to the one shown
    // before.
    followCurrentTake();
    if (liveTake == nullptr)
        return;

    curveEditor.getGraph().cancelDrag();
    liveCurves = quimber::LiveCurves::fromValueTree (curves);
    // The stored range comes from the sliders as they stand now, not from the tree passed in.
    liveTake->liveCurves = createLiveCurvesTree();
    curveEditor.getGraph().clearSelectedPoint();
    curveEditor.updateControls();
    stateSignature.clear();
    markLiveRenderDirty();
}

// Checks in two stages. One signature over everything relevant makes an unchanged call cheap; when
// it differs, each slot is tested on its own, so only slots whose take, curves, rate or revision
// changed are built again.
void FullMainComponent::rebuildMidiPerformance()
{
    auto* q = quimberProcessor();
    if (q == nullptr || ! viewsExist())
        return;

    midiMapOverlay.performanceBlock = &q->getPerformanceControls();

    const auto& selected = waveformViews[2]->getSelectedEventIds();
    juce::String selection;
    for (auto id : selected)
        selection << juce::String (id) << " ";

    const double rate = q->getDeviceRate();
    // With counter 3, source generation 2, revision 5 and events 1 and 4 selected, this starts
    // "3:2:5:1 4 :" and ends with the device rate.
    const auto signature = juce::String (workflowPanel.takeCounter) + ":" + juce::String ((juce::int64) engine->getSourceGeneration())
                           + ":" + juce::String (renderRevision) + ":" + selection + ":" + juce::String (rate);

    if (signature != assetSignature)
    {
        assetSignature = signature;
        const bool liveLayerBusy = liveRenderDirty || liveRenderPending || curveEditor.getGraph().isDragging();

        for (int slot = 0; slot < 5; ++slot)
        {
            // Slot 0 is the current take; slots 1 to 4 are the panel's slots 0 to 3. Slot 0 has no
            // curves text, as renderRevision tracks its changes.
            const auto take = slot == 0 ? workflowPanel.currentTake() : workflowPanel.slots[(size_t) (slot - 1)];
            const auto curvesXml = slot > 0 && take != nullptr && take->liveCurves.isValid() ? take->liveCurves.toXmlString()
                                                                                           : juce::String();

            // The live result brings this slot's new asset.
            if (slot > 0 && take != nullptr && take == liveTake && liveLayerBusy)
                continue;

            auto& asset = performanceAssets.assets[(size_t) slot];
            // An asset made for 44100 Hz no longer holds at 48000 Hz. A missing asset holds only
            // if the slot has no take either, so a failed build is tried again at the next
            // signature change.
            const bool rateHolds = rate < lowestDeviceRate
                                   || (asset != nullptr ? std::abs (asset->sampleRate - rate) < rateTolerance : take == nullptr);
            if (take == assetSlotTakes[(size_t) slot] && curvesXml == assetSlotCurvesXml[(size_t) slot] && rateHolds
                && (slot > 0 || renderRevision == assetRevision))
                continue;

            assetSlotTakes[(size_t) slot] = take;
            assetSlotCurvesXml[(size_t) slot] = curvesXml;
            asset = buildSlotAsset (slot, take, rate, liveLayerBusy);
        }

        // Updated after the loop, because slot 0 is compared with the previous revision inside it.
        assetRevision = renderRevision;
        // Done even if no slot was built again, since a changed selection alone also leads here.
        performanceAssets.rebuildSliceGroups (selected);
        q->installPerformanceAssets (performanceAssets);
    }

    // The one consumer of the sets the audio thread gave back.
    q->freeReturnedPerformanceSets();

    if (midiMapOverlay.isVisible())
        midiMapOverlay.refresh (q->getAssetSet(), midiTriggerEnabled, q->isDawMode());
}

// Slot 0 is built from renderedWav with an arrangement. The other slots use their take's WAV
// without one, bent by the take's stored curves where these have an effect. An existing live asset
// is reused where it fits.
std::shared_ptr<const quimber::MidiPerformance::Asset>
FullMainComponent::buildSlotAsset (int slot, const std::shared_ptr<quimber::RenderedTake>& take, double deviceRate,
                                   bool liveLayerBusy) const
{
    using quimber::MidiPerformance;

    if (slot == 0)
    {
        if (liveAsset != nullptr && take == liveTake)
            return liveAsset;

        // A copy: the asset goes to the processor, which may free it on another thread, and a
        // take's value trees belong to this one.
        std::shared_ptr<const quimber::Arrangement> arrangement;
        if (take != nullptr && take->arrangement.isValid())
            arrangement = std::make_shared<const quimber::Arrangement> (take->arrangement);
        return MidiPerformance::buildAsset (renderedWav, std::move (arrangement), deviceRate);
    }

    if (take == nullptr)
        return nullptr;

    if (take == liveTake && liveAsset != nullptr && ! liveLayerBusy)
        return liveAsset;

    // The range is the one stored with this take; the sliders on screen belong to the current take
    // and may stand elsewhere.
    const double tMin = quimber::storedTimingBound (take->liveCurves, take->controls, "timingMin", -0.8);
    const double tMax = quimber::storedTimingBound (take->liveCurves, take->controls, "timingMax", 0.8);
    const auto curves = quimber::LiveCurves::fromValueTree (take->liveCurves);

    juce::MemoryBlock bent;
    // This renders right here, not on the worker, so curves without effect skip it. An empty
    // result falls back to the take's unbent WAV below.
    if (curves.hasEffect (tMin, tMax))
        bent = applyLiveCurves (take, curves, tMin, tMax).wav;

    return MidiPerformance::buildAsset (bent.isEmpty() ? take->wav : bent, nullptr, deviceRate);
}

// The curves panel and the advanced controls exclude each other, though both may be closed. The
// toggle is switched silently because showCurvesOrAdvanced does the layout once for both changes.
void FullMainComponent::toggleCurvesPanel()
{
    curveEditor.getGraph().cancelDrag();
    curvesPanelShown = ! curvesPanelShown;
    if (curvesPanelShown)
        workflowPanel.advancedToggle.setToggleState (false, juce::dontSendNotification);
    showCurvesOrAdvanced();
}

void FullMainComponent::advancedChanged()
{
    // Switching advanced off does not bring the curves panel back.
    if (workflowPanel.advancedToggle.getToggleState())
    {
        curveEditor.getGraph().cancelDrag();
        curvesPanelShown = false;
    }
    showCurvesOrAdvanced();
}

void FullMainComponent::showCurvesOrAdvanced()
{
    workflowPanel.curvesButton.setToggleState (curvesPanelShown, juce::dontSendNotification);
    // Called directly because the window's size has not changed, so JUCE would not call it.
    resized();
    repaint();
}
