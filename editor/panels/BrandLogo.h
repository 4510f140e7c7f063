#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quimber
{
// A parsed logo drawn into the whole component, keeping its aspect ratio, left-aligned and
// vertically centred. Clicks go through it.
class BrandLogo : public juce::Component
{
public:
    explicit BrandLogo (std::unique_ptr<juce::Drawable> drawable);

    void paint (juce::Graphics& g) override;

private:
    std::unique_ptr<juce::Drawable> drawable;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrandLogo)
};
} // namespace quimber
