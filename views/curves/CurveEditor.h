#pragma once

#include "engine/curves/LiveCurves.h"
#include "views/curves/CurveStroke.h"
#include "views/curves/CurveValueText.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace quimber
{
// Edits the three live curves of the current take in place: tabs for the curve, POINTER and
// DRAW tools, snap, RESET and LIVE/BYPASS over a graph. It renders nothing itself: the owner
// hears of every gesture through the four callbacks. Message thread only.
class CurveEditor : public juce::Component
{
public:
    // The plot: points, the line, freehand strokes, the point menu and the exact-value dialog.
    class Graph : public juce::Component
    {
    public:
        explicit Graph (CurveEditor& owner);
        ~Graph() override;

        // Reverts a running drag to the curve as it was at the press (onEditCancelled).
        void cancelDrag();
        bool isDragging() const noexcept { return dragging; }
        void clearSelectedPoint() noexcept { selectedPoint = -1; }
        int getSelectedPoint() const noexcept { return selectedPoint; }
        int getHoveredPoint() const noexcept { return hoveredPoint; }
        CurveEditor& getEditor() noexcept { return owner; }

        // What a menu or dialog result must still match to be applied.
        struct EditContext
        {
            int tab = 0;
            juce::int64 changeCounter = 0;
            int pointIndex = -1;
        };
        EditContext makeEditContext (int pointIndex) const noexcept;

        // Shows the point menu for the selected point; its result arrives asynchronously.
        void showPointMenu();

        // A point-menu result (0: dismissed). Dropped when the graph's editor has moved on since
        // context was taken (other tab, new take) or editing is not allowed.
        void handlePointMenuResult (int result, EditContext context);

        // The exact-value dialog's texts for the point in context, applied when both read as
        // numbers and the context still holds. True when the point was moved.
        bool applyPointEntry (EditContext context, const juce::String& xText, const juce::String& yText);

        void paint (juce::Graphics&) override;
        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        bool keyPressed (const juce::KeyPress&) override;

    private:
        friend class CurveEditor;

        bool isCurrent (const EditContext& context) const noexcept;
        void drawStroke (double x, double value, bool altDown);
        void updateHover (juce::Point<float> mouse);
        double snapX (double x, bool altDown) const noexcept;

        CurveEditor& owner;
        int selectedPoint = -1;
        int hoveredPoint = -1;
        bool dragging = false;
        bool pullingLine = false;
        juce::Point<float> pressPosition;
        CurvePoint pressPoint;
        CurveStroke stroke;
        Curve snapshot;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Graph)
    };

    CurveEditor();
    ~CurveEditor() override;

    std::function<void()> onBeginEdit;    // before a gesture changes the curves
    std::function<void()> onCurveChanged; // after each change of a curve or of the bypass
    std::function<void()> onEndEdit;      // a gesture finished
    std::function<void()> onEditCancelled; // a drag was reverted

    // The record to edit from now on (the owner's own); null goes back to the editor's own.
    void setLiveCurves (LiveCurves* curvesToEdit);
    LiveCurves& getLiveCurves() noexcept { return *curves; }

    // A new take (or none): late menu and dialog results are dropped from here on.
    void setTakeState (bool takeIsEditable, double beats);
    void setBackgroundWaveform (const juce::AudioBuffer<float>* buffer);
    void setPlayheadPosition (double fraction);
    void setUpdating (bool isUpdating);
    void setTimingRange (double minMs, double maxMs);
    void updateControls();

    Graph& getGraph() noexcept { return graph; }

    int getActiveTab() const noexcept { return activeTab; }
    bool isDrawToolSelected() const noexcept { return drawTool; }
    bool isEditable() const noexcept { return hasEditableTake; }
    double getTakeBeats() const noexcept { return takeBeats; }
    double getPlayheadPosition() const noexcept { return playhead; }
    TimingRange getTimingRange() const noexcept { return { timingMin, timingMax }; }
    const std::array<float, 540>& getBackgroundPeaks() const noexcept { return backgroundPeaks; }
    juce::String getInfoText() const { return infoLabel.getText(); }

    // The exact-value dialog while it is open (it never outlives the editor).
    juce::AlertWindow* getPointDialog() const noexcept { return pointDialog.get(); }

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int peakColumns = 540;

private:
    friend void showCurvePointDialog (Graph& graph, int pointIndex);

    Curve& activeCurve() noexcept { return curves->curves[(size_t) activeTab]; }
    const Curve& activeCurve() const noexcept { return curves->curves[(size_t) activeTab]; }
    bool isTimingTab() const noexcept { return activeTab == Curve::timingType; }

    void selectTab (int index);
    void selectTool (bool draw);
    void resetActiveCurve();
    void toggleBypass();
    void snapChosen();
    void updateInfoText();

    static void call (const std::function<void()>& callback)
    {
        if (callback)
            callback();
    }

    Graph graph { *this };
    LiveCurves ownCurves;
    LiveCurves* curves = &ownCurves;
    int activeTab = 0;
    juce::int64 changeCounter = 0;
    bool hasEditableTake = false;
    bool updating = false;
    bool drawTool = false;
    double takeBeats = 4.0;
    double playhead = -1.0;
    double timingMin = -0.8, timingMax = 0.8;
    std::array<float, peakColumns> backgroundPeaks {};

    std::array<juce::TextButton, 3> tabButtons;
    juce::TextButton pointerButton { "POINTER" }, drawButton { "DRAW" }, resetButton { "RESET" }, liveButton { "LIVE" };
    juce::ComboBox snapBox;
    juce::Label infoLabel;
    juce::Rectangle<int> titleArea;

    // Last, so that it goes first: a dialog left open when the editor closes is cancelled and
    // applies nothing.
    std::unique_ptr<juce::AlertWindow> pointDialog;
    int pointDialogSerial = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveEditor)
};
} // namespace quimber
