/*
 * Keeps the toolbar, the graph and the LiveCurves record being edited in step. A control's handler
 * stores its choice in an editor field or in the record behind curves, then calls updateControls,
 * which derives the look of the controls from that state and repaints the graph. Handlers that
 * change the record do so between onBeginEdit and onEndEdit. Tab and tool are the editor's own
 * state and need no such bracket, but changing either first cancels a running drag. The owner
 * feeds in take, waveform, playhead and timing range through the setters.
 */
#include "views/curves/CurveEditor.h"

#include "views/curves/CurveEditorLayout.h"
#include "views/curves/CurvePalette.h"

#include <algorithm>
#include <cmath>

namespace quimber
{
namespace
{
// The position here is the curve's index: each tab button passes it to selectTab, and activeCurve
// indexes the record with it. Reordering the names alone would mislabel the curves.
constexpr const char* tabNames[] = { "ACCENT / VELOCITY", "TIMING", "DENSITY" };
// A ComboBox reports id 0 when nothing is selected, so "off", stored as 0 in the record, needs
// another id. The steps serve as their own ids, so none of them may be 1.
constexpr int snapOffId = 1;
constexpr int snapSteps[] = { 4, 8, 16, 32 };
} // namespace

CurveEditor::CurveEditor()
{
    setComponentID ("curve-editor");

    graph.setComponentID ("curve-graph");
    graph.setWantsKeyboardFocus (true);
    addAndMakeVisible (graph);

    for (size_t i = 0; i < tabButtons.size(); ++i)
    {
        auto& tab = tabButtons[i];
        tab.setButtonText (tabNames[i]);
        tab.setComponentID ("curve-tab-" + juce::String ((int) i));
        // i is captured by value because the handler runs long after the loop has ended.
        tab.onClick = [this, i] { selectTab ((int) i); };
        addAndMakeVisible (tab);
    }

    pointerButton.setComponentID ("curve-pointer");
    pointerButton.setTooltip ("Drag points or pull the line to add a point. Shift makes small adjustments. Alt toggles Snap.");
    pointerButton.onClick = [this] { selectTool (false); };

    drawButton.setComponentID ("curve-draw");
    drawButton.setTooltip ("Draw across the graph. The stroke is sampled on the grid or simplified with Snap Off.");
    drawButton.onClick = [this] { selectTool (true); };

    resetButton.setComponentID ("curve-reset");
    resetButton.setTooltip ("Reset the active curve only.");
    resetButton.onClick = [this] { resetActiveCurve(); };

    liveButton.setComponentID ("curve-live");
    liveButton.setTooltip ("Toggle the entire live layer against the original take.");
    liveButton.onClick = [this] { toggleBypass(); };

    for (auto* b : { &pointerButton, &drawButton, &resetButton, &liveButton })
        addAndMakeVisible (*b);

    snapBox.setComponentID ("curve-snap");
    snapBox.setTooltip ("Set the edit grid. The playhead always follows the audio.");
    snapBox.addItem ("SNAP OFF", snapOffId);
    for (auto step : snapSteps)
        snapBox.addItem ("SNAP 1/" + juce::String (step), step);
    snapBox.onChange = [this] { snapChosen(); };
    addAndMakeVisible (snapBox);

    infoLabel.setColour (juce::Label::textColourId, juce::Colour (curvePalette::dimText));
    infoLabel.setFont (curvePalette::font (11.0f));
    infoLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (infoLabel);

    updateControls();
}

CurveEditor::~CurveEditor()
{
    // The dialog first, while the graph its callback may name still exists.
    pointDialog.reset();
}

void CurveEditor::setLiveCurves (LiveCurves* curvesToEdit)
{
    // The pointer is kept, so the record must outlive its use here. Falling back to ownCurves
    // keeps curves non-null, which the other methods rely on when they dereference it unchecked.
    curves = curvesToEdit != nullptr ? curvesToEdit : &ownCurves;
    graph.clearSelectedPoint();
    updateControls();
}

void CurveEditor::setTakeState (bool takeIsEditable, double beats)
{
    // Edit contexts taken for the previous take carry the old count and stop matching from here
    // on.
    ++changeCounter;
    hasEditableTake = takeIsEditable;
    graph.clearSelectedPoint();
    // NaN would pass through clamp unchanged, hence the finite test. 32 beats become 16, 0.5
    // becomes 1, and a non-finite value becomes 4.
    takeBeats = std::isfinite (beats) ? std::clamp (beats, 1.0, 16.0) : 4.0;

    // With an editable take the old peaks stay in place until setBackgroundWaveform is called.
    if (! hasEditableTake)
    {
        backgroundPeaks.fill (0.0f);
        playhead = -1.0;
    }

    updateControls();
}

// Reduces the buffer to the highest absolute sample per column across all channels. A null, empty
// or cleared buffer leaves a flat line. Nothing of the buffer is kept after the call.
void CurveEditor::setBackgroundWaveform (const juce::AudioBuffer<float>* buffer)
{
    backgroundPeaks.fill (0.0f);

    if (buffer != nullptr && buffer->getNumSamples() > 0 && buffer->getNumChannels() > 0 && ! buffer->hasBeenCleared())
    {
        // 64-bit column bounds: i * samples overflows 32 bits for long takes.
        const auto samples = (juce::int64) buffer->getNumSamples();
        for (juce::int64 i = 0; i < peakColumns; ++i)
        {
            const auto start = i * samples / peakColumns;
            // Each column ends where the next starts, so no sample is skipped: 48000 samples give
            // 0 to 88, then 88 to 177. With fewer samples than columns some ranges are empty and
            // are widened to one sample; start stays below samples, so that read is within the
            // buffer.
            const auto length = std::max ((i + 1) * samples / peakColumns - start, (juce::int64) 1);
            float peak = 0.0f;
            for (int ch = 0; ch < buffer->getNumChannels(); ++ch)
                peak = std::max (peak, buffer->getMagnitude (ch, (int) start, (int) length));
            backgroundPeaks[(size_t) i] = peak;
        }
    }

    graph.repaint();
}

void CurveEditor::setPlayheadPosition (double fraction)
{
    if (fraction == playhead)
        return;

    playhead = fraction;
    // The position is stored even while the editor is hidden; only the repaint is saved.
    if (isVisible())
        graph.repaint();
}

void CurveEditor::setUpdating (bool isUpdating)
{
    if (isUpdating == updating)
        return;

    updating = isUpdating;
    // During a drag the label is left alone; the stored flag shows at the next updateInfoText.
    if (! graph.isDragging())
        updateInfoText();
}

void CurveEditor::setTimingRange (double minMs, double maxMs)
{
    if (minMs == timingMin && maxMs == timingMax)
        return;

    timingMin = minMs;
    timingMax = maxMs;
    // Other tabs need no refresh, since selectTab runs updateControls when the timing tab is
    // opened.
    if (isTimingTab())
    {
        updateInfoText();
        graph.repaint();
    }
}

void CurveEditor::updateControls()
{
    // The buttons do not toggle themselves on a click; their lit state comes from here.
    // dontSendNotification keeps this from being taken for user input.
    for (size_t i = 0; i < tabButtons.size(); ++i)
        tabButtons[i].setToggleState ((int) i == activeTab, juce::dontSendNotification);

    for (auto* c : std::initializer_list<juce::Component*> { &tabButtons[0], &tabButtons[1], &tabButtons[2], &pointerButton,
                                                            &drawButton, &resetButton, &liveButton, &snapBox })
        c->setEnabled (hasEditableTake);

    pointerButton.setToggleState (! drawTool, juce::dontSendNotification);
    drawButton.setToggleState (drawTool, juce::dontSendNotification);

    const auto bypassed = curves->bypass;
    liveButton.setToggleState (! bypassed, juce::dontSendNotification);
    liveButton.setButtonText (bypassed ? "BYPASS" : "LIVE");

    // A notification here would run snapChosen and report an edit the user never made.
    snapBox.setSelectedId (curves->snap == 0 ? snapOffId : (int) curves->snap, juce::dontSendNotification);

    graph.setMouseCursor (drawTool ? juce::MouseCursor::CrosshairCursor : juce::MouseCursor::NormalCursor);
    updateInfoText();
    graph.repaint();
}

void CurveEditor::updateInfoText()
{
    infoLabel.setText (curveInfoText (hasEditableTake, updating, activeTab, { timingMin, timingMax }), juce::dontSendNotification);
}

void CurveEditor::selectTab (int index)
{
    // This comes before activeTab changes, while activeCurve still names the curve being dragged.
    graph.cancelDrag();
    activeTab = std::clamp (index, 0, 2);
    graph.clearSelectedPoint();
    updateControls();
}

void CurveEditor::selectTool (bool draw)
{
    graph.cancelDrag();
    drawTool = draw;
    updateControls();
}

void CurveEditor::resetActiveCurve()
{
    // The owner is told before the reset, while the record still holds the old curve.
    call (onBeginEdit);
    activeCurve().resetToDefault();
    // The selected index may not exist in the default curve.
    graph.clearSelectedPoint();
    graph.repaint();
    call (onCurveChanged);
    updateControls();
    call (onEndEdit);
}

void CurveEditor::toggleBypass()
{
    call (onBeginEdit);
    // The flag belongs to the record, not to one curve, so it acts on all three tabs.
    curves->bypass = ! curves->bypass;
    repaint();
    call (onCurveChanged);
    updateControls();
    call (onEndEdit);
}

void CurveEditor::snapChosen()
{
    const auto id = snapBox.getSelectedId();
    // Nothing is selected, so no edit is reported.
    if (id == 0)
        return;

    call (onBeginEdit);
    // "SNAP 1/16" stores 16 and "SNAP OFF" (id 1) stores 0. onCurveChanged is not called, as the
    // curves themselves stay the same.
    curves->snap = id == snapOffId ? 0 : id;
    updateControls();
    call (onEndEdit);
}

void CurveEditor::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (curvePalette::accent));
    g.setFont (curvePalette::font (16.0f, true));
    g.drawText ("LIVE CURVE", titleArea, juce::Justification::centredLeft, true);
}

void CurveEditor::resized()
{
    const auto layout = layoutCurveEditor (getLocalBounds());
    // The title is painted, not a child component, so its area is kept for paint.
    titleArea = layout.title;
    for (size_t i = 0; i < tabButtons.size(); ++i)
        tabButtons[i].setBounds (layout.tabs[i]);
    pointerButton.setBounds (layout.pointer);
    drawButton.setBounds (layout.draw);
    snapBox.setBounds (layout.snap);
    resetButton.setBounds (layout.reset);
    liveButton.setBounds (layout.live);
    infoLabel.setBounds (layout.info);
    graph.setBounds (layout.graph);
}
} // namespace quimber
