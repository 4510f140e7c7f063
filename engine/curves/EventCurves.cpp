/*
 * Loads and stores the three phrase curves; each child names its slot by its type, so child order
 * does not matter.
 */
#include "engine/curves/EventCurves.h"

#include "engine/records/StrictProperties.h"
#include "engine/records/UiDocumentNames.h"

namespace quimber
{
void EventCurves::readFrom (const juce::ValueTree& parent)
{
    // Resetting first means a missing tree, another version or an absent curve leaves defaults,
    // not earlier curves.
    curves = makeDefaultCurves();

    const auto tree = parent.getChildWithName (uidoc::eventCurves);
    std::int32_t version = 0;
    if (! tree.isValid() || ! readStrictInt (tree, "version", 0, version) || version != 1)
        return;

    for (const auto& child : tree)
    {
        std::int32_t type = -1;
        // The range check guards the index; among duplicates the last wins.
        if (readStrictInt (child, "type", -1, type) && type >= 0 && type <= 2)
            curves[(size_t) type] = readCurve (child, type, false);
    }
}

juce::ValueTree createEventCurvesTree (const EventCurves& eventCurves)
{
    juce::ValueTree tree (uidoc::eventCurves);
    tree.setProperty ("version", 1, nullptr);

    for (const auto& curve : eventCurves.curves)
        tree.appendChild (createCurveTree (curve), nullptr);

    return tree;
}
} // namespace quimber
