#pragma once

#include "editor/panels/WorkflowPattern.h"
#include "editor/panels/WorkflowSlots.h"
#include "engine/records/RenderedTake.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quimber
{
// The strip of the main window that keeps and compares takes: the take history with undo and
// redo, the variation cards V1-V4, the seed with Keep choices, the 16-step rhythm editor and a
// details line. It reports to the window only through its callbacks.
class WorkflowPanel : public juce::Component
{
public:
    // One card V1-V4. A right click opens the slot menu instead of clicking.
    class VariationButton : public juce::TextButton
    {
    public:
        std::function<void()> onRightClick;
        std::array<float, RenderedTake::overviewSize> overview {};
        juce::String infoText;
        bool saved = false;
        bool selected = false;

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    private:
        bool swallowMouseUp = false;
    };

    WorkflowPanel();
    ~WorkflowPanel() override;

    std::function<void()> onPatternChanged;
    std::function<void()> onAdvancedChanged;
    std::function<void()> onFillEmpty;
    std::function<void (std::shared_ptr<RenderedTake>)> onTakeRestored;
    std::function<void (juce::ValueTree)> onCurvesRestored;

    juce::TextButton curvesButton { "CURVES" };
    std::array<juce::TextButton, stepPatternLength> stepButtons;
    std::array<VariationButton, variationSlotCount> variationButtons;
    juce::ToggleButton keepChoicesToggle { "Keep choices" };
    juce::TextButton undoButton { "Undo" };
    juce::TextButton redoButton { "Redo" };
    juce::TextButton advancedToggle { "Advanced" };
    juce::TextButton fillEmptyButton { "Fill empty takes" };
    juce::Label detailsLabel;

    juce::Random random;
    juce::String pattern { defaultStepPattern };
    bool customPattern = false;
    std::int32_t seed = 0;
    std::int64_t sourceGeneration = 0;
    std::int64_t takeCounter = 0;
    std::vector<std::shared_ptr<RenderedTake>> history;
    std::vector<juce::ValueTree> historyCurves;
    std::array<std::shared_ptr<RenderedTake>, variationSlotCount> slots;
    int historyIndex = -1;

    // Gives the take a new id, its overview, the panel's source generation and (unless
    // keepSeedAndPattern) the panel's seed and pattern, and makes it the newest history entry.
    // A take without WAV bytes is ignored.
    void addTake (RenderedTake take, bool keepSeedAndPattern);
    void pushHistory (std::shared_ptr<RenderedTake> take, juce::ValueTree curves);
    void stepHistory (int delta);
    std::shared_ptr<RenderedTake> currentTake() const;
    std::uint64_t historyMemoryBytes() const;

    // True when a new source generation cleared a non-empty history.
    bool sourcesChanged (std::int64_t generation);
    void markSettingsChanged();
    std::int32_t nextSeed (bool forceNew);
    void setPattern (const juce::String& newPattern, bool custom);
    void refresh();
    bool fillSlot (int slot);

    // With deferred, the takes' slice lists are left for the document's writer (see RenderedTake).
    juce::ValueTree createState (DeferredSliceLists* deferred = nullptr) const;
    void restoreState (const juce::ValueTree& tree);

    void resized() override;
    void paint (juce::Graphics&) override {}

    // Handlers of the cards and the slot menu (1 "Replace with current render", 2 "Clear this
    // variation", anything else: dismissed).
    void cardClicked (int slot);
    void showSlotMenu (int slot);
    void applySlotMenuResult (int slot, int result);

private:
    void stepClicked (int step);
    void setDetails (const juce::String& text);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WorkflowPanel)
};
} // namespace quimber
