// The SET menu and the phrase menu.
#include "editor/main/FullMainComponent.h"

void FullMainComponent::showMainMenu()
{
    // Missing: the main menu and its asynchronous result (controls work).
}

void FullMainComponent::showCurveShapesDialog()
{
    // Missing: the phrase menu of the curve shapes (controls work).
}

void FullMainComponent::handleMenuCommand (int)
{
    // Missing: the menu commands (controls work).
}
