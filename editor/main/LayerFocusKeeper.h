#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Keeps the keyboard focus on the layer shown over a window (an alert or an overlay). When the
// window gets the focus back from the system, the framework returns it to the control that last
// had it, which may lie under the layer; such focus goes to the layer instead, so that Return
// cannot click a button the layer hides. Message thread only.
class LayerFocusKeeper : private juce::FocusChangeListener
{
public:
    // frontLayer names the shown layer, or null when none is.
    LayerFocusKeeper (juce::Component& window, std::function<juce::Component*()> frontLayer);
    ~LayerFocusKeeper() override;

private:
    void globalFocusChanged (juce::Component* focused) override;

    juce::Component& window;
    std::function<juce::Component*()> frontLayer;

    JUCE_DECLARE_NON_COPYABLE (LayerFocusKeeper)
};
