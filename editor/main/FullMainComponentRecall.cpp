// Take recall, Fill empty takes and the style defaults.
#include "editor/main/FullMainComponent.h"

#include "editor/main/UiStateRules.h"
#include "engine/records/StrictProperties.h"
#include "engine/records/UiDocumentNames.h"
#include "processor/QuimberAudioProcessor.h"

#include <cmath>

namespace doc = quimber::uidoc;

// Puts a stored take back in three stages: the controls, then the engine's settings, source rates
// and slices, then the rendered audio. A take whose source generation differs from the engine's is
// refused before anything changes.
void FullMainComponent::restoreTake (std::shared_ptr<quimber::RenderedTake> take)
{
    // A take of other sources cannot be recalled onto these.
    if (take == nullptr || engine == nullptr || ! viewsExist() || engine->getSourceGeneration() != take->sourceGeneration)
        return;

    // Held until the last line, so that the control changes below do not schedule a regeneration.
    // There is no return between here and the reset; one added there would leave the flag set.
    restoringState = true;
    const auto& controls = take->controls;
    applyControlsTree (controls);
    autoRegenerateAtMs = 0.0;

    applyTempoAndStyle (controls, true);
    workflowPanel.setPattern (juce::String (take->pattern), quimber::strictBoolOr (controls, doc::custom, false));
    // Under Host Sync the tempo parameter is left alone. Otherwise it is written only for a real
    // difference: 120.005 against 120 stays, 121 against 120 is sent.
    if (auto* q = quimberProcessor(); q != nullptr && ! hostSyncEnabled && std::abs (q->getParameterValue ("bpm") - bpm) > 0.01f)
        q->setParameterFromEditor ("bpm", bpm);

    for (const auto* name : { doc::groove, doc::spread, doc::fills, doc::swing, doc::timingMin, doc::timingMax, doc::silence,
                              doc::sensitivity, doc::varietyA })
        setKnobFromControls (controls, name);
    // The take's live curves bend timing within their own range.
    if (take->liveCurves.isValid())
        for (const auto* name : { doc::timingMin, doc::timingMax })
            setKnobFromControls (take->liveCurves, name);
    setKnobFromControls (controls, doc::varietyB);

    // Combo box ids start at 1 and engine patterns at 0, so id 3 selects pattern 2.
    engine->setPatternIndex (styleBox.getSelectedId() - 1);
    engine->setVariety ((int) varietyASlider.getValue(), (int) varietyBSlider.getValue());
    engine->setSwing ((float) swingSlider.getValue());
    for (int i = 0; i < 2; ++i)
    {
        if (! isSourceLoaded (i))
            continue;
        // The rate is read back from the engine instead of copied from the take, so refreshSource
        // below gets the rate the source really has. Slices are restored only after both sources
        // are resampled.
        engine->resampleSource (i, i == 0 ? take->rateA : take->rateB);
        sourceSampleRates[(size_t) i] = engine->getSources().getSampleRate (i);
    }
    engine->restoreSlicesFromTake (take->slices);

    deliverRenderedAudio (take->wav, take->rate, take->arrangement.isValid() ? take->arrangement.bpm : (double) bpm);
    updateDragState();
    for (int i = 0; i < 2; ++i)
        refreshSource (i, sourceSampleRates[(size_t) i]);

    // Taken once every control has its recalled value, so this snapshot describes the take now
    // shown.
    lastRenderedControlsXml = createControlsTree().toXmlString();
    restoringState = false;
}

// Renders one take with a fresh random seed for each empty slot. Occupied slots are never chosen.
void FullMainComponent::fillEmptyTakes()
{
    auto& slots = workflowPanel.slots;
    const auto firstEmpty = [&slots]
    {
        for (int k = 0; k < (int) slots.size(); ++k)
            if (slots[(size_t) k] == nullptr)
                return k;
        return -1;
    };

    if (fillingEmptyTakes || firstEmpty() < 0 || engine == nullptr || (! isSourceLoaded (0) && ! isSourceLoaded (1)))
        return;

    const bool wasFilling = fillingEmptyTakes;
    fillingEmptyTakes = true;
    int filled = 0;

    // The first empty slot is searched anew each round, and the count limits the rounds to the
    // number of slots.
    for (int k = firstEmpty(); k >= 0 && filled < (int) slots.size(); k = firstEmpty())
    {
        const auto counter = workflowPanel.takeCounter;
        do
            workflowPanel.seed = workflowPanel.random.nextInt();
        while (workflowPanel.seed == 0);
        autoRegenerating = false;
        createTake();

        // An unchanged counter means createTake delivered no new take. Stopping here keeps the
        // previous take from being stored a second time.
        if (workflowPanel.takeCounter == counter || ! workflowPanel.fillSlot (k))
            break;
        ++filled;
    }

    fillingEmptyTakes = wasFilling;
    statusLabel.setText ("Saved " + juce::String (filled) + " new take(s). Existing takes kept. Click V1-V4 to compare.",
                         juce::dontSendNotification);
}

// Passing false marks the pattern as not custom, which ends an imported exact rhythm. With nothing
// selected, style is -1 and the pattern stays.
void FullMainComponent::useSelectedStyle()
{
    const int style = styleBox.getSelectedId() - 1;
    if (engine != nullptr && style >= 0 && style < engine->getNumPatterns())
        workflowPanel.setPattern (juce::String (engine->getPattern (style).roles), false);
    resized();
    if (autoRegenerateOnChange && hasRenderedTake)
        scheduleAutoRegenerate(); // stands still while a state is restored or slots are filled
}

StyleDefaults FullMainComponent::getStyleDefaults() const
{
    return quimber::styledefaults::forStyle (styleBox.getSelectedId() - 1, *patternManager);
}

// Refreshes only the Auto tooltips and the remembered style; no knob moves here. The values apply
// when an Auto button is clicked.
void FullMainComponent::applyStyleDefaults()
{
    rememberedStyleId = styleBox.getSelectedId();
    const auto tooltips = quimber::styledefaults::autoTooltips (getStyleDefaults(), styleBox.getText());
    autoGrooveButton.setTooltip (tooltips.shape);
    autoSpreadButton.setTooltip (tooltips.spread);
    autoFillsButton.setTooltip (tooltips.fills);
    autoSwingButton.setTooltip (tooltips.swing);
    useSelectedStyleButton.setTooltip (quimber::styledefaults::useSelectedStyleTooltip);
}
