#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The window's one look: LookAndFeel_V4's dark scheme with our palette, our own buttons, text
// fields, menu bar, combo boxes and labels, and sliders drawn from film-strip pictures. It holds
// no state beyond the colour table; the pictures are shared by every instance (FilmStrips).
class ModernLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // The palette. Every colour the look sets or draws with comes from here.
    struct Palette
    {
        static inline const juce::Colour accent { 0xfff8701cu };
        static inline const juce::Colour buttonFace { 0xff18181au };
        static inline const juce::Colour text { 0xfff4f5f6u };
        static inline const juce::Colour dimText { 0xffa0a0a6u };
        static inline const juce::Colour menuBackground { 0xff141416u };
        static inline const juce::Colour fieldBackground { 0xff101011u };
        static inline const juce::Colour outline { 0xff3a3a40u };
        static inline const juce::Colour outlineHover { 0xff69696fu };
        static inline const juce::Colour knobTrack { 0xff303034u };
    };

    // Button properties read by drawButtonBackground (bools in Component::getProperties()):
    // "primary" marks the main actions, "step" the step-pattern buttons, which keep their own
    // TextButton::buttonColourId as fill.
    static constexpr const char* primaryProperty = "primary";
    static constexpr const char* stepProperty = "step";

    // The face name every text of the window asks for, and a font of it.
    static constexpr const char* faceName = "Segoe UI";
    static juce::Font themeFont (float height, int styleFlags = juce::Font::plain);

    // Fonts made without a face name (the framework's button, toggle, menu, combo box, tooltip,
    // text editor and alert fonts) are resolved through the framework's default look, whichever
    // look draws them; this gives that look the theme's face, so that every text of the module
    // comes from one family whatever else is installed. Every ModernLookAndFeel calls it; an app
    // calls it before it shows anything of its own.
    static void makeThemeFaceTheDefault();

    // Where and how the look draws the text of a label, a text button or a toggle button: the
    // font, the area, the lines it may take and how far it may be squeezed before it is cut.
    // Drawing goes through these, so a check that a text fits its placement holds for the window.
    struct TextPlacement
    {
        juce::Font font;
        juce::Rectangle<int> area;
        juce::Justification justification = juce::Justification::centred;
        int maximumLines = 1;
        float minimumHorizontalScale = 1.0f;
    };
    // A label's own minimum horizontal scale, when it has one, replaces labelSqueeze.
    static constexpr float labelSqueeze = 0.85f;
    static TextPlacement labelTextPlacement (const juce::Label&);
    TextPlacement buttonTextPlacement (juce::TextButton&);
    static TextPlacement toggleTextPlacement (const juce::ToggleButton&);

    ModernLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawMenuBarBackground (juce::Graphics&, int width, int height, bool isMouseOverBar,
                                juce::MenuBarComponent&) override;
    void drawMenuBarItem (juce::Graphics&, int width, int height, int itemIndex, const juce::String& itemText,
                          bool isMouseOverItem, bool isMenuOpen, bool isMouseOverBar,
                          juce::MenuBarComponent&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;

    // V4's text box with a narrower inner margin, so that a value fits the small boxes beside the knobs.
    juce::Label* createSliderTextBox (juce::Slider&) override;

    // Horizontal sliders go to drawFilmStripFader with the accent; other linear styles stay V4's.
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // The film-strip sliders; they use no look-and-feel state, so other components call them too.
    static void drawFilmStripFader (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                    juce::Slider&, juce::Colour valueColour);
    static void drawFilmStripKnob (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                   float rotaryStartAngle, float rotaryEndAngle, juce::Slider&);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModernLookAndFeel)
};
