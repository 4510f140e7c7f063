/*
 * Shows a tabbed help card over the window. Tab changes by button, arrow key or showTab go through
 * selectTab, which clamps the index, syncs the tab buttons, shows or hides the ABOUT children,
 * rebuilds the text and lays everything out again. resized takes its rectangles from
 * help::layoutFor and keeps the card in cardBounds, which paint and mouseDown then use. Closing
 * only hides the component, so the selected tab is kept.
 */
#include "editor/panels/HelpOverlay.h"

#include "editor/panels/HelpOverlayLayout.h"
#include "editor/panels/HelpTexts.h"
#include "platform/SystemServices.h"
#include "release/MakerSite.h"

#if __has_include("BinaryData.h")
 #include "BinaryData.h"
 #define OSTREL_HAS_ARTWORK 1
#else
 #define OSTREL_HAS_ARTWORK 0
#endif

namespace quimber
{
namespace
{
constexpr int tabRadioGroup = 1612;

// Gives null for absent or empty data, and createFromImageData gives null for data it cannot read,
// so callers test the result.
[[maybe_unused]] std::unique_ptr<juce::Drawable> parseLogo ([[maybe_unused]] const char* data, [[maybe_unused]] int size)
{
#if OSTREL_HAS_ARTWORK
    if (data != nullptr && size > 0)
        return juce::Drawable::createFromImageData (data, (size_t) size);
#endif
    return nullptr;
}
} // namespace

HelpOverlay::HelpOverlay()
{
    // Set on the overlay, this also reaches the children that have no look of their own.
    setLookAndFeel (&helpLookAndFeel);
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
    setComponentID ("help-overlay");

    // Set once: the clear in buildText drops the text and its attributes but leaves these two
    // settings.
    textBuilder.setJustification (juce::Justification::left);
    textBuilder.setWordWrap (juce::AttributedString::byWord);

    helpText.setComponentID ("help-body");
    addAndMakeVisible (helpText);
    addChildComponent (aboutActions);

    static const char* const tabNames[] = { "GUIDE", "CONTROLS", "RECIPES", "ABOUT" };
    for (int i = 0; i < (int) tabButtons.size(); ++i)
    {
        auto& tab = tabButtons[(size_t) i];
        tab.setButtonText (tabNames[i]);
        tab.setComponentID ("help-tab-" + juce::String (i));
        tab.setClickingTogglesState (true);
        // The group makes the tabs exclusive, and a click on the tab that is already on leaves it
        // on.
        tab.setRadioGroupId (tabRadioGroup);
        tab.setConnectedEdges (i == 0   ? juce::Button::ConnectedOnRight
                               : i == 3 ? juce::Button::ConnectedOnLeft
                                        : juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
        tab.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff141416u));
        tab.setColour (juce::TextButton::buttonOnColourId, accentColour.withAlpha (0.3f));
        tab.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffa0a0a6u));
        tab.setColour (juce::TextButton::textColourOnId, juce::Colour (0xfff4f5f6u));
        tab.onClick = [this, i] { selectTab (i); };
        addAndMakeVisible (tab);
    }

    closeButton.setComponentID ("help-close");
    closeButton.setColour (juce::TextButton::buttonColourId, accentColour.withAlpha (0.28f));
    closeButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xfff4f5f6u));
    closeButton.onClick = [this] { setVisible (false); };
    addAndMakeVisible (closeButton);

    websiteButton.setButtonText (tremwick::release::getMakerSiteHostName());
    websiteButton.setComponentID ("help-website");
    websiteButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff141416u));
    websiteButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffa0a0a6u));
    websiteButton.onClick = [] { SystemServices::current().openWebPage (tremwick::release::getMakerSiteAddress()); };
    addAndMakeVisible (websiteButton);

#if OSTREL_HAS_ARTWORK
    if (auto wordmark = parseLogo (BinaryData::brand_wordmark_svg, BinaryData::brand_wordmark_svgSize))
    {
        brandLogo = std::make_unique<BrandLogo> (std::move (wordmark));
        // Added hidden; selectTab shows it on ABOUT only.
        addChildComponent (*brandLogo);
    }
    brandIcon = parseLogo (BinaryData::brand_icon_svg, BinaryData::brand_icon_svgSize);
#endif

    // Comes last because it sets the visibility and bounds of the children made above, the
    // optional logo included.
    selectTab (0);
}

HelpOverlay::~HelpOverlay()
{
    // Members are destroyed before the Component base, so the base must let go of helpLookAndFeel
    // first.
    setLookAndFeel (nullptr);
}

void HelpOverlay::showTab (int tab)
{
    selectTab (tab);
    setVisible (true);
    toFront (false);
    // Tested after setVisible, and still false when a parent is hidden or not on screen, where the
    // focus could not be taken.
    if (isShowing())
        grabKeyboardFocus();
}

void HelpOverlay::selectTab (int tab)
{
    selectedTab = juce::jlimit (0, help::tabCount - 1, tab);
    // No notification is sent, so setting the buttons does not run their onClick and enter
    // selectTab again.
    for (int i = 0; i < (int) tabButtons.size(); ++i)
        tabButtons[(size_t) i].setToggleState (i == selectedTab, juce::dontSendNotification);

    const bool about = selectedTab == 3;
    if (brandLogo != nullptr)
        brandLogo->setVisible (about);
    aboutActions.setVisible (about);
    websiteButton.setVisible (! about);

    buildText();
    // Called directly, because a tab change alters the layout without changing the overlay's size.
    resized();
}

void HelpOverlay::buildText()
{
    // appendTab only adds to the string, so the previous tab's text has to go first.
    textBuilder.clear();
    help::appendTab (textBuilder, selectedTab, tremwick::release::getMakerSiteHostName());
    helpText.setText (textBuilder);
}

void HelpOverlay::resized()
{
    const auto layout = help::layoutFor (getLocalBounds(), selectedTab == 3, brandLogo != nullptr);
    cardBounds = layout.card;

    for (size_t i = 0; i < tabButtons.size(); ++i)
        tabButtons[i].setBounds (layout.tabs[i]);
    closeButton.setBounds (layout.close);
    websiteButton.setBounds (layout.website);
    // On the other tabs these two rectangles are empty, and the hidden children keep their old
    // bounds.
    if (selectedTab == 3)
    {
        if (brandLogo != nullptr)
            brandLogo->setBounds (layout.logo);
        aboutActions.setBounds (layout.about);
    }
    helpText.setBounds (layout.body);
}

void HelpOverlay::paint (juce::Graphics& g)
{
    constexpr float corner = 14.0f;
    g.fillAll (juce::Colours::black.withAlpha (0.74f));

    g.setColour (juce::Colour (0xff0b0b0cu));
    g.fillRoundedRectangle (cardBounds, corner);

    if (brandIcon != nullptr)
    {
        // Lifts the clip again at the end of this block, before the outline is drawn.
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path clip;
        clip.addRoundedRectangle (cardBounds, corner);
        g.reduceClipRegion (clip);
        const float s = cardBounds.getHeight() * 0.92f;
        // The square's centre lies 0.3 s inside the right edge, so 0.2 s hangs over it for the
        // clip to cut: a card 532 high gives s = 489.4 and about 98 pixels cut off.
        const juce::Rectangle<float> square (cardBounds.getRight() - 0.3f * s - 0.5f * s, cardBounds.getCentreY() - 0.5f * s, s, s);
        brandIcon->drawWithin (g, square, juce::RectanglePlacement::centred, 0.03f);
    }

    // Half a pixel in on each side; jmax keeps a card under one pixel from getting a negative
    // size.
    const juce::Rectangle<float> outline (cardBounds.getX() + 0.5f, cardBounds.getY() + 0.5f,
                                          juce::jmax (0.0f, cardBounds.getWidth() - 1.0f),
                                          juce::jmax (0.0f, cardBounds.getHeight() - 1.0f));
    g.setColour (accentColour.withAlpha (0.55f));
    g.drawRoundedRectangle (outline, corner, 1.4f);

    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.drawLine (cardBounds.getX() + 14.0f, cardBounds.getY() + 2.0f, cardBounds.getRight() - 14.0f, cardBounds.getY() + 2.0f, 1.0f);
}

// The arrows wrap round. With four tabs, adding 3 and taking the remainder is one step back: 2
// goes to 1 and 0 goes to 3.
bool HelpOverlay::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey || key == juce::KeyPress::returnKey)
        setVisible (false);
    else if (key == juce::KeyPress::rightKey)
        selectTab ((selectedTab + 1) % help::tabCount);
    else if (key == juce::KeyPress::leftKey)
        selectTab ((selectedTab + 3) % help::tabCount);
    else
        return false;
    return true;
}

void HelpOverlay::mouseDown (const juce::MouseEvent& e)
{
    if (! cardBounds.contains (e.getEventRelativeTo (this).position))
        setVisible (false);
}
} // namespace quimber
