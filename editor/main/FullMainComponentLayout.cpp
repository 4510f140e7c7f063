// Where every part of the window sits, in its logical 1080 x 870 space.
#include "editor/main/FullMainComponent.h"

#include "editor/main/MainLayout.h"

// Places the window's controls from the rectangles ml::layOut computes, so no coordinate is worked
// out here. The advanced toggle, the curves panel and the custom pattern select the layout, which
// also answers with flags for what is shown. Besides size changes, showCurvesOrAdvanced calls it
// at an unchanged size, so running it repeatedly must give the same result. It does nothing until
// the window is ready and the views exist, because all three waveform views are dereferenced.
void FullMainComponent::resized()
{
    if (! ready || ! viewsExist())
        return;

    namespace ml = quimber::mainlayout;
    // Kept so the window knows which pattern state the present layout was made for.
    laidOutCustomPattern = workflowPanel.customPattern;
    const auto layout = ml::layOut ({ workflowPanel.advancedToggle.getToggleState(), curvesPanelShown, laidOutCustomPattern });

    for (size_t i = 0; i < panelAreas.size(); ++i)
        panelAreas[i] = layout.panels[i];

    helpButton.setBounds (layout.help);
    helpButton.setVisible (true);
    menuButton.setBounds (layout.menu);

    // Indices 0 and 1 are the two sources; waveformViews[2] shows the take and is placed
    // separately below.
    for (size_t i = 0; i < 2; ++i)
    {
        const auto& s = layout.sources[i];
        loadButtons[i].setBounds (s.load);
        normalizeButtons[i].setBounds (s.normalize);
        sourcePlayButtons[i].setBounds (s.play);
        fullViewButtons[i].setBounds (s.full);
        sourceInfoLabels[i].setBounds (s.info);
        waveformViews[i]->setBounds (s.view);
    }

    takeInfoLabel.setBounds (layout.takeInfo);
    audioDragHandle.setBounds (layout.audioHandle);
    midiDragHandle.setBounds (layout.midiHandle);
    waveformViews[2]->setBounds (layout.takeView);

    tempoButton.setBounds (layout.tempoButton);
    tempoEditor.setBounds (layout.tempoField);
    styleLabel.setBounds (layout.styleLabel);
    styleBox.setBounds (layout.styleBox);
    newTakeSelectedButton.setBounds (layout.newTakeSelected);
    createButton.setBounds (layout.create);

    // The panel lays out its own rows when its size changes; the step buttons and the shortened
    // details line are the window's, so they are set after it.
    workflowPanel.setBounds (layout.workflowPanel);
    workflowPanel.curvesButton.setVisible (true);
    for (size_t i = 0; i < workflowPanel.stepButtons.size(); ++i)
        workflowPanel.stepButtons[i].setBounds (layout.stepButtons[i]);
    workflowPanel.detailsLabel.setBounds (layout.workflowDetails);

    struct KnobCellParts { juce::Slider& knob; juce::Label& caption; juce::Button& autoButton; };
    // Matched to layout.knobRow by index, so the order here must be the order of the cells in the
    // layout.
    const KnobCellParts cells[] = { { sliceShapeSlider, sliceShapeLabel, autoGrooveButton },
                                    { spreadSlider, spreadLabel, autoSpreadButton },
                                    { fillsSlider, fillsLabel, autoFillsButton },
                                    { swingSlider, swingLabel, autoSwingButton } };
    for (size_t i = 0; i < std::size (cells); ++i)
    {
        cells[i].knob.setBounds (layout.knobRow[i].knob);
        cells[i].caption.setBounds (layout.knobRow[i].caption);
        cells[i].autoButton.setBounds (layout.knobRow[i].autoButton);
    }

    // The fills cell has two uses. With the flag set it shows the knob and its auto button;
    // otherwise both are hidden, useSelectedStyleButton appears and the caption text changes with
    // it.
    fillsSlider.setVisible (layout.fillsKnobShown);
    autoFillsButton.setVisible (layout.fillsKnobShown);
    fillsLabel.setText (layout.fillsCaption, juce::dontSendNotification);
    useSelectedStyleButton.setBounds (layout.useSelectedStyle);
    useSelectedStyleButton.setVisible (! layout.fillsKnobShown);

    curveEditor.setBounds (layout.curveEditor);
    curveEditor.setVisible (layout.curveEditorShown);
    curveEditor.setTimingRange (timingMinSlider.getValue(), timingMaxSlider.getValue());

    struct AdvancedParts { juce::Label& label; juce::Slider& knob; };
    // Also matched by index, here to layout.advanced; a row moved on one side only would put
    // controls in each other's places.
    const AdvancedParts advanced[ml::advancedControlCount] = {
        { timingMinLabel, timingMinSlider }, { timingMaxLabel, timingMaxSlider },
        { silenceLabel, silenceSlider },     { sensitivityLabel, sensitivitySlider },
        { varietyALabel, varietyASlider },   { varietyBLabel, varietyBSlider },
    };
    for (size_t i = 0; i < std::size (advanced); ++i)
    {
        advanced[i].label.setBounds (layout.advanced[i].label);
        advanced[i].knob.setBounds (layout.advanced[i].knob);
        advanced[i].label.setVisible (layout.advancedShown);
        advanced[i].knob.setVisible (layout.advancedShown);
    }

    hostSyncToggle.setBounds (layout.hostSync);
    midiTriggerToggle.setBounds (layout.midiTrigger);
    midiMapButton.setBounds (layout.midiMap);
    autoRemixToggle.setBounds (layout.autoRemix);
    dawModeToggle.setBounds (layout.dawMode);
    playButton.setBounds (layout.play);
    exportButton.setBounds (layout.exportButton);
    statusLabel.setBounds (layout.status);

    // The three overlays share one area. Only their bounds are set, so an open overlay stays open
    // through a new layout.
    exportChoiceOverlay.setBounds (layout.overlays);
    midiMapOverlay.setBounds (layout.overlays);
    helpOverlay.setBounds (layout.overlays);

    // panelAreas are plain rectangles, so changing them marks nothing for painting by itself.
    repaint();
}
