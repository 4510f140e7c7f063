/*
 * Copies takes for the variation slots, tells whether two takes are the same render and builds the
 * info line of a card.
 */
#include "editor/panels/WorkflowSlots.h"

#include "engine/records/StrictProperties.h"

namespace quimber
{
std::shared_ptr<RenderedTake> cloneTake (const std::shared_ptr<RenderedTake>& take)
{
    if (take == nullptr)
        return nullptr;

    // A ValueTree copies as a reference to shared data, so without the two createCopy() calls both
    // takes would edit the same trees.
    auto copy = std::make_shared<RenderedTake> (*take);
    copy->controls = take->controls.createCopy();
    copy->liveCurves = take->liveCurves.createCopy();
    return copy;
}

bool isSameRender (const RenderedTake* slot, const RenderedTake* current)
{
    // Compares contents because slots are filled with clones, whose addresses differ from the
    // current take's.
    return slot != nullptr && current != nullptr && slot->wav == current->wav;
}

juce::String slotInfoText (const RenderedTake* take)
{
    if (take == nullptr)
        return {};

    const auto bpm = strictDoubleOr (take->controls, "bpm", 120.0);
    return take->styleName + " / " + juce::String (bpm, 1) + " BPM";
}
} // namespace quimber
