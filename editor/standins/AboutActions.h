#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tremwick::release
{
// Stand-in for the about panel until it lands: an empty area on the help overlay's ABOUT tab,
// 132 px high, where the panel's about text, action buttons and status line go.
class AboutActions : public juce::Component
{
public:
    AboutActions() { setComponentID ("release.about-actions"); }

    void parentHierarchyChanged() override {}
    void resized() override {}

private:
    JUCE_DECLARE_NON_COPYABLE (AboutActions)
};
} // namespace tremwick::release
