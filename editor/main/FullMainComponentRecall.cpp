// Take recall, Fill empty takes and the style defaults.
#include "editor/main/FullMainComponent.h"

void FullMainComponent::restoreTake (std::shared_ptr<quimber::RenderedTake>)
{
    // Missing: recalling a take with its controls (recall work).
}

void FullMainComponent::fillEmptyTakes()
{
    // Missing: fresh takes for the empty slots (recall work).
}

void FullMainComponent::useSelectedStyle()
{
    // Missing: back from an exact rhythm to the selected style (recall work).
}

StyleDefaults FullMainComponent::getStyleDefaults() const
{
    return {}; // Missing: the selected style's own defaults (recall work).
}

void FullMainComponent::applyStyleDefaults()
{
    // Missing: the style's defaults into the Auto tooltips and engine (recall work).
}
