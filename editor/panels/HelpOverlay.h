#pragma once

#include "editor/panels/BrandLogo.h"
#include "editor/panels/RichHelpText.h"
#include "release/AboutActions.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace quimber
{
// The in-window help card: GUIDE, CONTROLS, RECIPES and ABOUT tabs over a scrolling rich-text
// body, CLOSE and the maker's site. ABOUT shows the wordmark, the about panel and the legal text.
// Drawn with the framework's plain look, not the window's theme. Message thread only.
class HelpOverlay : public juce::Component
{
public:
    HelpOverlay();
    ~HelpOverlay() override;

    // Selects tab (clamped to 0..3), shows the overlay in front and, once it is on screen, focuses it.
    void showTab (int tab);
    void selectTab (int tab);
    void buildText();

    int getSelectedTab() const noexcept { return selectedTab; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override; // Escape and Return close; the arrows change tabs
    void mouseDown (const juce::MouseEvent& e) override;

    juce::LookAndFeel_V4 helpLookAndFeel;
    juce::Colour accentColour { 0xfff8701cu };
    juce::Rectangle<float> cardBounds;
    juce::AttributedString textBuilder;
    RichHelpText helpText;
    tremwick::release::AboutActions aboutActions;
    juce::TextButton closeButton { "CLOSE" };
    juce::TextButton websiteButton;
    std::array<juce::TextButton, 4> tabButtons;
    int selectedTab = 0;
    std::unique_ptr<BrandLogo> brandLogo;
    std::unique_ptr<juce::Drawable> brandIcon;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpOverlay)
};
} // namespace quimber
