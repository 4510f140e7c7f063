/*
 * Registers with the desktop for every focus change while it lives, and hands focus that lands
 * beneath the front layer to that layer.
 */
#include "editor/main/LayerFocusKeeper.h"

LayerFocusKeeper::LayerFocusKeeper (juce::Component& w, std::function<juce::Component*()> layer)
    : window (w), frontLayer (std::move (layer))
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

LayerFocusKeeper::~LayerFocusKeeper()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void LayerFocusKeeper::globalFocusChanged (juce::Component* focused)
{
    if (focused == nullptr || (focused != &window && ! window.isParentOf (focused)))
        return; // another window's focus, or none: nothing of ours

    auto* layer = frontLayer();
    // Focus already on or inside the layer ends here, so the change caused by grabKeyboardFocus is
    // not answered with another grab.
    if (layer == nullptr || layer == focused || layer->isParentOf (focused) || ! layer->isShowing())
        return;
    layer->grabKeyboardFocus();
}
