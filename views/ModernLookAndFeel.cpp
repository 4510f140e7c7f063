/*
 * Paints buttons, toggles, fields, menus, labels and sliders in one palette and one type family.
 * The constructor fills the colour table and sets the face on this look and on JUCE's default
 * look. Text on labels, text buttons and toggles takes two steps: a placement function works out
 * font, area and squeeze, and the matching draw method hands these unchanged to drawFittedText.
 * Sliders are passed on to FilmStrips, except for linear styles other than horizontal, which
 * LookAndFeel_V4 draws.
 */
#include "views/ModernLookAndFeel.h"

#include "platform/Fonts.h"
#include "views/FilmStrips.h"

// The name is resolved on each call, so the font carries whatever resolveFontFace returns for
// faceName.
juce::Font ModernLookAndFeel::themeFont (float height, int styleFlags)
{
    return juce::Font (resolveFontFace (faceName), height, styleFlags);
}

// Only the height and the bold flag of the label's own font survive; its typeface, italics and
// underline are dropped. Heights under 16 are raised, so a label set to 12 is drawn at 16 and
// needs room for that.
ModernLookAndFeel::TextPlacement ModernLookAndFeel::labelTextPlacement (const juce::Label& label)
{
    const auto& labelFont = label.getFont();
    // Zero means the label has no scale of its own, and labelSqueeze (0.85) is used below.
    const auto squeeze = label.getMinimumHorizontalScale();
    return { themeFont (std::max (labelFont.getHeight(), 16.0f), labelFont.isBold() ? juce::Font::bold : juce::Font::plain),
             label.getBorderSize().subtractedFrom (label.getLocalBounds()), label.getJustificationType(), 1,
             squeeze > 0.0f ? squeeze : labelSqueeze };
}

// As LookAndFeel_V2 places a text button's text, with V4's font.
ModernLookAndFeel::TextPlacement ModernLookAndFeel::buttonTextPlacement (juce::TextButton& button)
{
    // Worked example for a free-standing 100 x 30 button with a 16 px font: yIndent is min (4, 9)
    // = 4, cornerSize 15, fontHeight 10, and both side indents are min (10, 2 + 15 / 2) = 9, which
    // leaves the area { 9, 4, 82, 22 }.
    const auto font = getTextButtonFont (button, button.getHeight());
    const int yIndent = std::min (4, button.proportionOfHeight (0.3f));
    const int cornerSize = std::min (button.getHeight(), button.getWidth()) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    // A side joined to a neighbouring button gets the smaller indent: with cornerSize 15 it is 2 +
    // 15 / 4 = 5 instead of 9. The divisions are on integers and round down.
    const int leftIndent = std::min (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = std::min (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    // The width goes negative on very narrow buttons: 4 px wide gives indents of 3 and 3, hence
    // -2. Callers must check it, as drawButtonText does.
    return { font,
             { leftIndent, yIndent, button.getWidth() - leftIndent - rightIndent, button.getHeight() - yIndent * 2 },
             juce::Justification::centred, 2, juce::Font::getDefaultMinimumHorizontalScaleFactor() };
}

// As LookAndFeel_V4 places a toggle button's text beside its tick box.
ModernLookAndFeel::TextPlacement ModernLookAndFeel::toggleTextPlacement (const juce::ToggleButton& button)
{
    // At a height of 16 the font is 12 px and the tick box 13.2 px, so the text starts at x = 13 +
    // 10 = 23. From a height of 20 upwards the font stays at 15 px.
    const auto fontSize = std::min (15.0f, (float) button.getHeight() * 0.75f);
    const auto tickWidth = fontSize * 1.1f;
    return { juce::Font (fontSize),
             button.getLocalBounds().withTrimmedLeft (juce::roundToInt (tickWidth) + 10).withTrimmedRight (2),
             juce::Justification::centredLeft, 10, juce::Font::getDefaultMinimumHorizontalScaleFactor() };
}

void ModernLookAndFeel::makeThemeFaceTheDefault()
{
    // Without an installed stand-in the face is the framework's own sans-serif choice already.
    const auto face = resolveFontFace (faceName);
    // The default look is shared by the whole process, so this also reaches components that never
    // had a ModernLookAndFeel set.
    if (face != juce::Font::getDefaultSansSerifFontName())
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (face);
}

ModernLookAndFeel::ModernLookAndFeel()
{
    // This call covers only this instance; the next one covers fonts that are resolved through the
    // default look.
    setDefaultSansSerifTypefaceName (resolveFontFace (faceName));
    makeThemeFaceTheDefault();

    // This is also the fill of a step button that has set no buttonColourId itself, because
    // drawButtonBackground looks the colour up with findColour.
    setColour (juce::TextButton::buttonColourId, Palette::buttonFace);
    setColour (juce::TextButton::textColourOffId, Palette::text);
    setColour (juce::TextButton::textColourOnId, Palette::accent);
    setColour (juce::ToggleButton::textColourId, Palette::text);
    setColour (juce::ToggleButton::tickColourId, Palette::accent);
    setColour (juce::ToggleButton::tickDisabledColourId, Palette::dimText);
    setColour (juce::PopupMenu::backgroundColourId, Palette::menuBackground);
    setColour (juce::PopupMenu::textColourId, Palette::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::accent.withAlpha (0.2f));
    setColour (juce::PopupMenu::highlightedTextColourId, Palette::text);
    setColour (juce::ComboBox::backgroundColourId, Palette::fieldBackground);
}

// The fill is chosen first, then shifted for hover and press, then faded when disabled. The colour
// JUCE passes in is ignored, so a button's own buttonColourId shows only when it carries
// stepProperty.
void ModernLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Half a pixel in on each side keeps the 1 px outline, which is centred on its path, inside
    // the bounds.
    const auto area = button.getLocalBounds().toFloat().reduced (0.5f);
    const auto& properties = button.getProperties();
    const bool primary = (bool) properties.getWithDefault (primaryProperty, false);
    const bool step = (bool) properties.getWithDefault (stepProperty, false);
    const bool toggled = button.getToggleState();

    // primaryProperty wins when a button carries both properties.
    auto base = primary ? Palette::accent
              : step    ? button.findColour (juce::TextButton::buttonColourId, false)
                        : Palette::buttonFace;
    // A toggled step button gives up its own fill for the accent tint; a primary button is solid
    // accent already and keeps it. The tint is mostly transparent, so what lies behind the button
    // shows through.
    if (toggled && ! primary)
        base = Palette::accent.withAlpha (0.17f);
    // Hover and press are applied in turn, so a button pressed under the mouse is brightened and
    // then darkened. This must follow the toggle tint, which replaces base outright.
    if (shouldDrawButtonAsHighlighted)
        base = base.brighter (0.13f);
    if (shouldDrawButtonAsDown)
        base = base.darker (0.15f);

    // The factor scales the existing alpha instead of replacing it, so a disabled toggled button
    // ends at 0.17 x 0.36, about 0.06.
    const float factor = button.isEnabled() ? 1.0f : 0.36f;
    constexpr float corner = 5.0f;
    g.setGradientFill (juce::ColourGradient::vertical (base.brighter (0.06f).withMultipliedAlpha (factor), area.getY(),
                                                       base.darker (0.08f).withMultipliedAlpha (factor), area.getBottom()));
    g.fillRoundedRectangle (area, corner);

    // Primary and toggled buttons keep the accent outline under the mouse; on those, hover shows
    // in the fill alone.
    const auto outline = (primary || toggled) ? Palette::accent
                       : shouldDrawButtonAsHighlighted ? Palette::outlineHover
                                                       : Palette::outline;
    g.setColour (outline.withMultipliedAlpha (factor));
    g.drawRoundedRectangle (area, corner, 1.0f);
}

void ModernLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto placement = buttonTextPlacement (button);
    // The indents can use up the whole width of a very narrow button, and then there is no room
    // for text.
    if (placement.area.getWidth() <= 0)
        return;
    g.setFont (placement.font);
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    g.drawFittedText (button.getButtonText(), placement.area, placement.justification, placement.maximumLines,
                      placement.minimumHorizontalScale);
}

void ModernLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                          bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto placement = toggleTextPlacement (button);
    // This repeats the 1.1 ratio of toggleTextPlacement, which reserves room for the box. Change
    // both together, or the box and the text drift apart.
    const auto tickWidth = placement.font.getHeight() * 1.1f;
    drawTickBox (g, button, 4.0f, ((float) button.getHeight() - tickWidth) * 0.5f, tickWidth, tickWidth,
                 button.getToggleState(), button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (placement.font);
    // setOpacity acts on the current colour, so it has to come after setColour, which would bring
    // back full opacity.
    if (! button.isEnabled())
        g.setOpacity (0.5f);
    g.drawFittedText (button.getButtonText(), placement.area, placement.justification, placement.maximumLines,
                      placement.minimumHorizontalScale);
}

void ModernLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Passing true also counts focus held by a child component of the editor.
    g.setColour (editor.hasKeyboardFocus (true) ? Palette::accent : Palette::outline);
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 4.0f, 1.0f);
}

void ModernLookAndFeel::drawMenuBarBackground (juce::Graphics& g, int width, int height, bool, juce::MenuBarComponent&)
{
    g.setColour (Palette::fieldBackground);
    g.fillRect (0, 0, width, height);
}

void ModernLookAndFeel::drawMenuBarItem (juce::Graphics& g, int width, int height, int, const juce::String& itemText,
                                         bool isMouseOverItem, bool isMenuOpen, bool, juce::MenuBarComponent&)
{
    g.setFont (themeFont (12.0f));
    // The open state is tested as well, so a title stays lit while the mouse is down in its menu.
    g.setColour (isMouseOverItem || isMenuOpen ? Palette::accent : Palette::dimText);
    g.drawText (itemText, 0, 0, width, height, juce::Justification::centred, true);
}

void ModernLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                      juce::ComboBox& box)
{
    // The clamp keeps the size from going negative when the box is laid out at zero width or
    // height.
    const juce::Rectangle<float> area (0.5f, 0.5f, std::max ((float) width - 1.0f, 0.0f),
                                       std::max ((float) height - 1.0f, 0.0f));
    constexpr float corner = 5.0f;
    g.setColour (Palette::fieldBackground);
    g.fillRoundedRectangle (area, corner);
    g.setColour (Palette::outline);
    g.drawRoundedRectangle (area, corner, 1.0f);

    // The arrow sits at fixed distances from the right edge and scales only with the height; the
    // button rectangle JUCE passes is not used. In a 100 x 24 box it runs from (80, 10.8) down to
    // (85, 14.4) and up to (90, 10.8).
    juce::Path chevron;
    chevron.startNewSubPath ((float) width - 20.0f, 0.45f * (float) height);
    chevron.lineTo ((float) width - 15.0f, 0.6f * (float) height);
    chevron.lineTo ((float) width - 10.0f, 0.45f * (float) height);
    g.setColour (box.isEnabled() ? Palette::accent : Palette::dimText);
    g.strokePath (chevron, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void ModernLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    // During editing the label's text editor shows the text, so drawing it here as well would show
    // it twice.
    if (label.isBeingEdited())
        return;

    const auto placement = labelTextPlacement (label);
    g.setFont (placement.font);
    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (label.isEnabled() ? 1.0f : 0.4f));
    g.drawFittedText (label.getText(), placement.area, placement.justification, placement.maximumLines,
                      placement.minimumHorizontalScale);
}

juce::Label* ModernLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* box = LookAndFeel_V4::createSliderTextBox (slider);
    // The order is top, left, bottom, right. labelTextPlacement subtracts this border, so 49 px
    // leaves 45 px for text, where a label's default 5 px sides would leave 39.
    box->setBorderSize ({ 1, 2, 1, 2 }); // "100 ms" in the 49 px box of the Spread knob
    return box;
}

void ModernLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                          juce::Slider& slider)
{
    if (style == juce::Slider::LinearHorizontal)
        drawFilmStripFader (g, x, y, width, height, sliderPos, slider, Palette::accent);
    else
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void ModernLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                          juce::Slider& slider)
{
    drawFilmStripKnob (g, x, y, width, height, sliderPosProportional, rotaryStartAngle, rotaryEndAngle, slider);
}

// The caller picks valueColour; drawLinearSlider passes the accent.
void ModernLookAndFeel::drawFilmStripFader (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                            juce::Slider& slider, juce::Colour valueColour)
{
    FilmStrips::drawFader (g, FilmStrips::faderStrip(), x, y, width, height, sliderPos, slider, valueColour);
}

void ModernLookAndFeel::drawFilmStripKnob (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    FilmStrips::drawKnob (g, FilmStrips::knobStrip(), FilmStrips::scaleRing(), x, y, width, height, sliderPos,
                          rotaryStartAngle, rotaryEndAngle, slider);
}
