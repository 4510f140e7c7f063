// Buttons, knobs, the style box and the keyboard of the main window.
#include "editor/main/FullMainComponent.h"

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

void FullMainComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider != nullptr)
        rememberKnobValue (*slider);
    // Missing: the engine setters and the Auto Remix schedule for each knob (controls work).
}

void FullMainComponent::swingChanged()
{
    // Missing: the engine's swing and the Auto Remix schedule (controls work).
}

void FullMainComponent::comboBoxChanged (juce::ComboBox*)
{
    // Missing: the style selection into the panel, the engine and the host parameter (controls work).
}

void FullMainComponent::focusLost (FocusChangeType) {}

bool FullMainComponent::keyPressed (const juce::KeyPress& key)
{
    auto& graph = curveEditor.getGraph();
    if (key == juce::KeyPress::escapeKey && graph.isDragging())
    {
        graph.cancelDrag();
        return true;
    }

    // A shown overlay takes every key; the window behind it gets none.
    if (midiMapOverlay.isVisible())
        return midiMapOverlay.keyPressed (key);
    if (exportChoiceOverlay.isVisible())
        return exportChoiceOverlay.keyPressed (key);

    if (dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr)
        return false;

    if (handleSourceKey (key))
        return true;

    if (key.getKeyCode() == juce::KeyPress::spaceKey && hasRenderedTake)
    {
        togglePlayback();
        return true;
    }

    if (key.getModifiers().isCtrlDown() && juce::CharacterFunctions::toLowerCase (key.getTextCharacter()) == 'z')
    {
        graph.cancelDrag();
        workflowPanel.stepHistory (key.getModifiers().isShiftDown() ? 1 : -1);
        return true;
    }

    return false;
}
