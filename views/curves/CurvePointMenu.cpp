/*
 * Builds the point menu and turns the picked id back into an action. Both sides share ItemId, so a
 * new item needs an id, a menu entry and a decode case.
 */
#include "views/curves/CurvePointMenu.h"

namespace quimber
{
namespace
{
// Ids start at 1 because PopupMenu reports 0 when dismissed. Linear, smooth and step must stay
// consecutive and in shape order: decoding subtracts linearId, so stepId gives 5 - 3 = 2.
enum ItemId
{
    deleteId = 1,
    exactValueId = 2,
    linearId = 3,
    smoothId = 4,
    stepId = 5,
    resetId = 6
};
}

juce::PopupMenu createCurvePointMenu (int selectedPoint, int pointCount, int shape)
{
    const bool selected = selectedPoint >= 0 && selectedPoint < pointCount;
    // End points can't be deleted: of 4 points only indices 1 and 2 pass.
    const bool inner = selected && selectedPoint > 0 && selectedPoint < pointCount - 1;

    juce::PopupMenu menu;
    menu.addItem (deleteId, "Delete point", inner);
    menu.addItem (exactValueId, "Exact value...", selected);
    menu.addSeparator();
    menu.addItem (linearId, "Linear", true, shape == 0);
    menu.addItem (smoothId, "Smooth", true, shape == 1);
    menu.addItem (stepId, "Step", true, shape == 2);
    menu.addItem (resetId, "Reset active curve");
    return menu;
}

CurvePointMenuChoice decodeCurvePointMenuResult (int result) noexcept
{
    using Action = CurvePointMenuChoice::Action;
    switch (result)
    {
        case deleteId:     return { Action::deletePoint, 0 };
        case exactValueId: return { Action::exactValue, 0 };
        case linearId:
        case smoothId:
        case stepId:       return { Action::setShape, result - linearId };
        case resetId:      return { Action::resetCurve, 0 };
        default:           return {};
    }
}
} // namespace quimber
