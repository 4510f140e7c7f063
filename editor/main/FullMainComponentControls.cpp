// Buttons, knobs, the style box and the keyboard of the main window.
#include "editor/main/FullMainComponent.h"

#include "editor/main/MainKeys.h"
#include "editor/main/StyleList.h"
#include "processor/QuimberAudioProcessor.h"
#include "views/ModernAlert.h"

// The sender's address picks the action, and for the paired buttons it also gives the source index
// 0 or 1. The three auto buttons only move a slider to the style's default. Because they notify
// synchronously, slider listeners run before setValue returns, so the engine is updated by the
// same path as a hand-turned knob. Auto fills does nothing while a custom pattern is in use.
void FullMainComponent::buttonClicked (juce::Button* button)
{
    if (button == &loadButtons[0] || button == &loadButtons[1])
        chooseSourceFile (button == &loadButtons[0] ? 0 : 1);
    else if (button == &normalizeButtons[0] || button == &normalizeButtons[1])
        normalizeSource (button == &normalizeButtons[0] ? 0 : 1);
    else if (button == &createButton)
    {
        autoRegenerating = false; // a user's CREATE draws its seed as a user request
        createTake();
    }
    else if (button == &playButton)
        togglePlayback();
    else if (button == &tempoButton)
        showBpmDialog();
    else if (button == &exportButton)
        openExportChooser();
    else if (button == &helpButton)
        helpOverlay.showTab (0);
    else if (button == &autoGrooveButton)
        sliceShapeSlider.setValue (getStyleDefaults().shape, juce::sendNotificationSync);
    else if (button == &autoSpreadButton)
        spreadSlider.setValue (getStyleDefaults().spread, juce::sendNotificationSync);
    else if (button == &autoFillsButton && ! workflowPanel.customPattern)
        fillsSlider.setValue (getStyleDefaults().fills, juce::sendNotificationSync);
}

// Units differ between fields: fills and sensitivity are kept as fractions, the rest as the slider
// shows them. A reading of 25 gives fillsValue 0.25 but silenceValue 25. Sliders not listed here,
// such as the variety pair, pass through without effect.
void FullMainComponent::rememberKnobValue (juce::Slider& slider)
{
    const auto value = (float) slider.getValue();
    if (&slider == &sliceShapeSlider)
        sliceShapeValue = value;
    else if (&slider == &spreadSlider)
        spreadValue = value;
    else if (&slider == &fillsSlider)
        fillsValue = value / 100.0f;
    else if (&slider == &timingMinSlider)
        timingMinValue = value;
    else if (&slider == &timingMaxSlider)
        timingMaxValue = value;
    else if (&slider == &silenceSlider)
        silenceValue = value;
    else if (&slider == &sensitivitySlider)
        sensitivityValue = value / 100.0f;
}

// Stores the knob's value, passes it to the engine and then schedules a regeneration. A slider
// that matches no branch returns early, so it never triggers one.
void FullMainComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider == nullptr || engine == nullptr)
        return;
    rememberKnobValue (*slider);

    const auto value = (float) slider->getValue();
    if (slider == &sliceShapeSlider || slider == &spreadSlider)
    {
        // The engine takes shape and spread as a pair, so both sliders are read whichever one
        // moved. The timing and variety branches do the same.
        styleDefaultShape = (float) sliceShapeSlider.getValue();
        styleDefaultSpread = (float) spreadSlider.getValue();
        engine->setGrooveAndSpread (styleDefaultShape, styleDefaultSpread);
    }
    else if (slider == &fillsSlider)
    {
        styleDefaultFills = value / 100.0f;
        engine->setFills (styleDefaultFills);
    }
    else if (slider == &timingMinSlider || slider == &timingMaxSlider)
        engine->setTimingRange ((float) timingMinSlider.getValue(), (float) timingMaxSlider.getValue());
    else if (slider == &silenceSlider)
    {
        // The engine wants a probability, so a slider at 25 is sent as 0.25. createTake divides by
        // 100 too, and the two must stay in step.
        styleDefaultSilence = value / 100.0f;
        engine->setSilenceProbability (styleDefaultSilence);
    }
    else if (slider == &sensitivitySlider)
    {
        styleDefaultSensitivity = value / 100.0f;
        // Sensitivity acts on the sources rather than on an engine setting, so they are detected
        // again before the regeneration is scheduled.
        redetectSourcesAtSensitivity (styleDefaultSensitivity);
    }
    else if (slider == &varietyASlider || slider == &varietyBSlider)
    {
        styleDefaultVarietyA = (int) varietyASlider.getValue();
        styleDefaultVarietyB = (int) varietyBSlider.getValue();
        engine->setVariety (styleDefaultVarietyA, styleDefaultVarietyB);
    }
    else
        return;

    scheduleRegenerationAfterChange();
}

void FullMainComponent::swingChanged()
{
    if (engine != nullptr)
        engine->setSwing ((float) swingSlider.getValue());
    scheduleRegenerationAfterChange();
}

void FullMainComponent::comboBoxChanged (juce::ComboBox* box)
{
    // A null box counts as id 0. A negative index means there is no pattern to look up, so it must
    // be rejected before getPattern.
    const int id = box != nullptr ? box->getSelectedId() : 0;
    const int index = quimber::stylelist::engineIndexForItemId (id);
    if (index < 0 || engine == nullptr)
        return;

    workflowPanel.setPattern (juce::String (engine->getPattern (index).roles), false);

    if (box == &styleBox)
    {
        // The parameter is a float, so it is rounded before the comparison with the integer index.
        engine->setPatternIndex (index);
        // Also reached when the window follows the host's own "pattern": then the values agree and
        // nothing is written back.
        if (auto* q = quimberProcessor())
            if (juce::roundToInt (q->getParameterValue ("pattern")) != index)
                q->setParameterFromEditor ("pattern", (float) index);
    }

    scheduleRegenerationAfterChange();
}

void FullMainComponent::focusLost (FocusChangeType) {}

// JUCE paints later children on top, so walking back from the last child makes the first match the
// front one. Returns null when no alert or overlay is visible.
juce::Component* FullMainComponent::frontLayer() const
{
    // The frontmost shown one: alerts stay on top of everything, an overlay comes to the front when shown.
    for (int i = getNumChildComponents(); --i >= 0;)
    {
        auto* child = getChildComponent (i);
        const bool layer = dynamic_cast<ModernAlertWindow*> (child) != nullptr || child == &exportChoiceOverlay
                           || child == &midiMapOverlay || child == &helpOverlay;
        if (layer && child->isVisible())
            return child;
    }
    return nullptr;
}

// Gathers the window's state into a context, lets decideKey choose who gets the key, and handles
// it here only on the window route. Returning true consumes the key.
bool FullMainComponent::keyPressed (const juce::KeyPress& key)
{
    using namespace quimber::mainkeys;
    auto& graph = curveEditor.getGraph();
    auto* alert = dynamic_cast<ModernAlertWindow*> (frontLayer());

    KeyContext context;
    // An alert counts only when it is the front layer; with a visible overlay above it, this is
    // false.
    context.alertShown = alert != nullptr;
    context.curveDragging = graph.isDragging();
    context.midiMapVisible = midiMapOverlay.isVisible();
    context.exportChooserVisible = exportChoiceOverlay.isVisible();
    context.helpVisible = helpOverlay.isVisible();
    context.textEditorFocused = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr;
    context.hasRenderedTake = hasRenderedTake;

    const auto decision = decideKey (key, context);
    switch (decision.route)
    {
        // The pointer is null unless alertShown was set, so decideKey must choose this route only
        // with that flag.
        case Route::alert: return alert->keyPressed (key);
        case Route::cancelCurveDrag: graph.cancelDrag(); return true;
        case Route::midiMap: return midiMapOverlay.keyPressed (key);
        case Route::exportChooser: return exportChoiceOverlay.keyPressed (key);
        case Route::help: return helpOverlay.keyPressed (key);
        // Leaves the key unconsumed and skips the window's shortcuts, so typing cannot start
        // playback or step the history.
        case Route::textEditor: return false;
        case Route::window: break;
    }

    // Source keys come before the window's commands: a key taken here never reaches the switch
    // below, whatever command was decided.
    if (handleSourceKey (key))
        return true;

    switch (decision.command)
    {
        case Command::togglePlayback:
            togglePlayback();
            return true;
        case Command::historyBack:
        case Command::historyForward:
            // Any curve drag in progress is dropped before the history moves, so it cannot carry
            // on over the take being recalled.
            graph.cancelDrag();
            workflowPanel.stepHistory (decision.command == Command::historyForward ? 1 : -1);
            return true;
        case Command::none: break;
    }
    // An unclaimed key is reported as unused, which lets JUCE offer it to the parent component.
    return false;
}
