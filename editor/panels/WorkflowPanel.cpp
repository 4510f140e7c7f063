/*
 * Ties the take history, the four variation slots, the seed and the step pattern to the panel's
 * controls. New takes and recalled slots enter the history through pushHistory(), and
 * currentTake() is the entry at historyIndex. Slots are filled with deep clones, so history and
 * slots do not share take objects. Handlers change the state, raise takeCounter and call
 * refresh(), which derives the look of the buttons and cards from that state. history and
 * historyCurves are parallel lists and must be changed together.
 */
#include "editor/panels/WorkflowPanel.h"

#include "editor/panels/WorkflowHistory.h"
#include "editor/panels/WorkflowLayout.h"
#include "editor/panels/WorkflowState.h"
#include "engine/records/TakeOverview.h"

namespace quimber
{
WorkflowPanel::WorkflowPanel()
{
    // The window shows CURVES through the layout and installs its click.
    addChildComponent (curvesButton);

    for (int i = 0; i < stepPatternLength; ++i)
    {
        auto& button = stepButtons[(std::size_t) i];
        button.setComponentID ("step-" + juce::String (i + 1));
        button.getProperties().set ("step", true);
        // Captures i by value, so each button keeps its own step index after the loop has ended.
        button.onClick = [this, i] { stepClicked (i); };
        addAndMakeVisible (button);
    }

    for (int i = 0; i < variationSlotCount; ++i)
    {
        auto& card = variationButtons[(std::size_t) i];
        card.setComponentID ("variation-" + juce::String (i + 1));
        card.setName ("V" + juce::String (i + 1));
        card.onClick = [this, i] { cardClicked (i); };
        card.onRightClick = [this, i] { showSlotMenu (i); };
        addAndMakeVisible (card);
    }

    keepChoicesToggle.setComponentID ("seed-lock");
    keepChoicesToggle.setTooltip ("Keep random choices for controlled edits with UPDATE TAKE. Turn this off for NEW TAKE.");
    // Nothing else to update here: nextSeed() reads the toggle when a seed is asked for.
    keepChoicesToggle.onClick = [this] { ++takeCounter; };
    addAndMakeVisible (keepChoicesToggle);

    undoButton.setComponentID ("undo");
    undoButton.onClick = [this] { stepHistory (-1); };
    addAndMakeVisible (undoButton);

    redoButton.setComponentID ("redo");
    redoButton.onClick = [this] { stepHistory (1); };
    addAndMakeVisible (redoButton);

    advancedToggle.setComponentID ("advanced");
    advancedToggle.setClickingTogglesState (true);
    // The button has already flipped its state when onClick runs, so a listener that reads it sees
    // the new value.
    advancedToggle.onClick = [this]
    {
        ++takeCounter;

        if (onAdvancedChanged)
            onAdvancedChanged();
    };
    addAndMakeVisible (advancedToggle);

    fillEmptyButton.setComponentID ("fill-empty");
    fillEmptyButton.setTooltip ("Generate independent takes into empty V1-V4 slots. Existing saved takes are kept.");
    fillEmptyButton.onClick = [this]
    {
        if (onFillEmpty)
            onFillEmpty();
    };
    addAndMakeVisible (fillEmptyButton);

    detailsLabel.setFont (juce::Font (12.0f));
    addAndMakeVisible (detailsLabel);

    refresh();
}

WorkflowPanel::~WorkflowPanel() = default;

// Takes the record by value, so its fields can be stamped before it is shared through the history.
// The empty-WAV test comes first and leaves history, counter and details line as they were.
void WorkflowPanel::addTake (RenderedTake take, bool keepSeedAndPattern)
{
    if (take.wav.isEmpty())
        return;

    take.overview = computeTakeOverview (take.wav);
    take.takeId = juce::Uuid().toString();
    take.liveCurves = juce::ValueTree();
    take.sourceGeneration = (std::uint64_t) sourceGeneration;

    if (! keepSeedAndPattern)
    {
        // The signed seed is stored by its bit pattern: -1 becomes 4294967295, and the cast in
        // stepHistory() turns it back into -1.
        take.seed = (std::uint32_t) seed;
        take.pattern = pattern.toStdString();
    }

    // The empty braces push an invalid curves tree. As long as the entry has no valid one,
    // stepping to it leaves the live curves alone.
    pushHistory (std::make_shared<RenderedTake> (std::move (take)), {});
    ++takeCounter;
    setDetails ("Take ready - save to V1-V4 or export");
    refresh();
}

void WorkflowPanel::pushHistory (std::shared_ptr<RenderedTake> take, juce::ValueTree curves)
{
    pushHistoryEntry (history, historyCurves, historyIndex, std::move (take), std::move (curves));
}

// Moves the current entry without changing the lists, so undone takes stay reachable until the
// next push cuts them. A step past either end does nothing.
void WorkflowPanel::stepHistory (int delta)
{
    const auto target = historyIndex + delta;

    if (target < 0 || target >= (int) history.size())
        return;

    // Kept for the comparison below: two neighbouring entries may hold the same take, and then the
    // window is not told to restore it again.
    const auto previous = currentTake();
    historyIndex = target;
    ++takeCounter;

    if (auto now = currentTake())
    {
        // The seed follows the restored take and is set before the callback, so nextSeed (false)
        // repeats it unless it is 0.
        seed = (std::int32_t) now->seed;

        if (now != previous && onTakeRestored)
            onTakeRestored (now);
    }

    // Bounds checked again: the window's handler runs in between.
    if (target < (int) historyCurves.size())
    {
        const auto curves = historyCurves[(std::size_t) target];

        // Hands out a copy, so edits by the receiver do not reach the tree kept for this entry.
        if (curves.isValid() && onCurvesRestored)
            onCurvesRestored (curves.createCopy());
    }

    setDetails ("Previous / next rendered take restored");
    refresh();
}

std::shared_ptr<RenderedTake> WorkflowPanel::currentTake() const
{
    if (historyIndex >= 0 && historyIndex < (int) history.size())
        return history[(std::size_t) historyIndex];

    return nullptr;
}

std::uint64_t WorkflowPanel::historyMemoryBytes() const
{
    return quimber::historyMemoryBytes (history);
}

// A generation that differs drops history, curves and slots. The result speaks of the history
// only: with filled slots but no history, the slots are still cleared and false is returned.
bool WorkflowPanel::sourcesChanged (std::int64_t generation)
{
    if (generation == sourceGeneration)
        return false;

    sourceGeneration = generation;
    const bool hadHistory = ! history.empty();
    history.clear();
    historyCurves.clear();
    slots = {};
    historyIndex = -1;
    // Zero means no seed, so the next nextSeed() draws a fresh one even with Keep choices on.
    seed = 0;

    if (hadHistory)
        setDetails ("Sources changed - variations cleared");

    refresh();
    return hadHistory;
}

void WorkflowPanel::markSettingsChanged()
{
    if (currentTake() != nullptr)
        setDetails ("Settings changed - generate to update the result");
}

// Reuses a non-zero seed unless a new one is forced, and Keep choices overrides the force. With
// seed 7, forceNew returns 7 while the toggle is on and a new draw while it is off.
std::int32_t WorkflowPanel::nextSeed (bool forceNew)
{
    if (seed != 0 && (! forceNew || keepChoicesToggle.getToggleState()))
        return seed;

    // Draws again on 0, because 0 is the mark for no seed and would be replaced at the next call.
    do
        seed = random.nextInt();
    while (seed == 0);

    return seed;
}

void WorkflowPanel::setPattern (const juce::String& newPattern, bool custom)
{
    // Rejects anything but 16 valid characters, since refresh() reads pattern[i] for each step
    // button.
    if (! isStepPattern (newPattern))
        return;

    pattern = newPattern;
    customPattern = custom;
    refresh();
}

void WorkflowPanel::stepClicked (int step)
{
    ++takeCounter;
    pattern = withStepCycled (pattern, step);
    customPattern = true;
    refresh();
    setDetails ("Exact rhythm - generate to render");

    // Called last, so the listener finds the new pattern and the custom flag already in place.
    if (onPatternChanged)
        onPatternChanged();
}

// The slot's state picks the action: a filled card recalls its take, an empty one saves the
// current take, and an empty one without a current take does nothing.
void WorkflowPanel::cardClicked (int slot)
{
    if (slot < 0 || slot >= variationSlotCount)
        return;

    auto& stored = slots[(std::size_t) slot];

    if (stored != nullptr)
    {
        ++takeCounter;
        // Pushes a clone, so later changes to the history entry do not reach the saved slot. Being
        // a push, a recall also cuts the redo entries.
        auto recalled = cloneTake (stored);
        // The shared pointer is copied into the push, so recalled stays usable below. The curves
        // are copied once more, which keeps the entry's tree apart from the take's own.
        pushHistory (recalled, recalled->liveCurves.createCopy());
        seed = (std::int32_t) recalled->seed;

        if (onTakeRestored)
            onTakeRestored (recalled);

        setDetails ("Variation V" + juce::String (slot + 1) + " restored");
        refresh();
    }
    else if (auto current = currentTake())
    {
        // stored is a reference into slots, so this assignment fills the slot itself.
        stored = cloneTake (current);
        ++takeCounter;
        refresh();
    }
}

void WorkflowPanel::showSlotMenu (int slot)
{
    if (slot < 0 || slot >= variationSlotCount)
        return;

    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addItem (1, "Replace with current render", currentTake() != nullptr);
    menu.addItem (2, "Clear this variation", slots[(std::size_t) slot] != nullptr);

    // The menu answers later, when the panel may already be gone. The safe pointer turns null then
    // and the answer is dropped.
    juce::Component::SafePointer<WorkflowPanel> safeThis (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&variationButtons[(std::size_t) slot]),
                        [safeThis, slot] (int result)
                        {
                            if (safeThis != nullptr)
                                safeThis->applySlotMenuResult (slot, result);
                        });
}

void WorkflowPanel::applySlotMenuResult (int slot, int result)
{
    if (slot < 0 || slot >= variationSlotCount)
        return;

    if (result == 1)
    {
        // The current take may have gone while the menu was open.
        auto current = currentTake();

        if (current == nullptr)
            return;

        slots[(std::size_t) slot] = cloneTake (current);
    }
    else if (result == 2)
    {
        slots[(std::size_t) slot] = nullptr;
    }
    else
    {
        // A dismissed menu ends here, before takeCounter is raised.
        return;
    }

    ++takeCounter;
    refresh();
}

// Unlike the menu's replace, this never overwrites: it returns true only when an empty slot
// received a clone of the current take.
bool WorkflowPanel::fillSlot (int slot)
{
    if (slot < 0 || slot >= variationSlotCount || slots[(std::size_t) slot] != nullptr)
        return false;

    auto current = currentTake();

    if (current == nullptr)
        return false;

    slots[(std::size_t) slot] = cloneTake (current);
    ++takeCounter;
    refresh();
    return true;
}

void WorkflowPanel::refresh()
{
    undoButton.setEnabled (historyIndex > 0);
    // With 3 entries, index 1 enables both buttons and index 2 only Undo. Index -1 disables both.
    redoButton.setEnabled (historyIndex >= 0 && historyIndex + 1 < (int) history.size());

    for (int i = 0; i < stepPatternLength; ++i)
    {
        auto& button = stepButtons[(std::size_t) i];
        const auto look = stepLook (pattern[i], i);
        button.setButtonText (look.text);
        button.setTitle (look.title);
        button.setTooltip (look.tooltip);
        button.setColour (juce::TextButton::buttonColourId, look.colour);
    }

    const auto current = currentTake();

    for (int n = 0; n < variationSlotCount; ++n)
    {
        auto& card = variationButtons[(std::size_t) n];
        const auto* take = slots[(std::size_t) n].get();
        const bool filled = take != nullptr;

        card.setButtonText ("V" + juce::String (n + 1) + (filled ? " *" : " +"));
        card.saved = filled;
        // Compares the renders, not the pointers, because a slot holds a clone. Several cards can
        // be selected at once if their WAV bytes match.
        card.selected = filled && isSameRender (take, current.get());

        if (filled)
            card.overview = take->overview;
        else
            card.overview.fill (0.0f);

        card.infoText = slotInfoText (take);
        // Only an empty card without a current take is disabled, as a click on it could neither
        // recall nor save.
        card.setEnabled (filled || current != nullptr);
        card.setTooltip (filled ? "Recall saved render. Right-click to replace or clear."
                                : "Save the current rendered result here.");
        // saved, selected, overview and infoText are plain fields, so changing them triggers no
        // redraw by itself.
        card.repaint();
    }
}

// Of the history only the current take goes into the document. The other entries and the
// historyCurves list are left out.
juce::ValueTree WorkflowPanel::createState (DeferredSliceLists* deferred) const
{
    WorkflowDocument document;
    document.seed = seed;
    document.keepChoices = keepChoicesToggle.getToggleState();
    document.advanced = advancedToggle.getToggleState();
    document.pattern = pattern;
    document.custom = customPattern;
    document.current = currentTake();
    document.slots = slots;
    return writeWorkflowDocument (document, deferred);
}

void WorkflowPanel::restoreState (const juce::ValueTree& tree)
{
    WorkflowDocument document;

    // Reads into a local document first, so a tree of another type leaves the panel as it was.
    if (! readWorkflowDocument (tree, document))
        return;

    history.clear();
    historyCurves.clear();
    slots = {};
    historyIndex = -1;

    seed = document.seed;
    keepChoicesToggle.setToggleState (document.keepChoices, juce::dontSendNotification);
    // Advanced comes back off whatever was stored. Sending no notification keeps onClick, and with
    // it takeCounter and the callback, out of the restore.
    advancedToggle.setToggleState (false, juce::dontSendNotification);
    // An invalid stored pattern is refused here and the panel keeps the one it had. A valid one
    // calls refresh(), which is why history, slots and index are reset beforehand.
    setPattern (document.pattern, document.custom);

    if (document.current != nullptr)
    {
        // Restored takes get the panel's present generation in place of the one they carry.
        document.current->sourceGeneration = (std::uint64_t) sourceGeneration;
        // Must run before the next line, which moves document.current away and leaves it null.
        historyCurves.push_back (document.current->liveCurves.createCopy());
        history.push_back (std::move (document.current));
        historyIndex = 0;
    }

    for (int i = 0; i < variationSlotCount; ++i)
    {
        auto& take = document.slots[(std::size_t) i];

        if (take != nullptr)
            take->sourceGeneration = (std::uint64_t) sourceGeneration;

        slots[(std::size_t) i] = std::move (take);
    }

    ++takeCounter;
    refresh();
}

void WorkflowPanel::resized()
{
    const auto layout = layoutWorkflowPanel (getLocalBounds());

    for (int i = 0; i < variationSlotCount; ++i)
        variationButtons[(std::size_t) i].setBounds (layout.cards[(std::size_t) i]);

    fillEmptyButton.setBounds (layout.fillEmpty);
    keepChoicesToggle.setBounds (layout.keepChoices);
    undoButton.setBounds (layout.undo);
    redoButton.setBounds (layout.redo);
    advancedToggle.setBounds (layout.advanced);
    curvesButton.setBounds (layout.curves);
    // The constructor adds this button hidden; the first layout brings it into view.
    curvesButton.setVisible (true);
    detailsLabel.setBounds (layout.details);
}

void WorkflowPanel::setDetails (const juce::String& text)
{
    detailsLabel.setText (text, juce::dontSendNotification);
}
} // namespace quimber
