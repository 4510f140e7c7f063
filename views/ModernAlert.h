#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// Shows a notice (kind 0) or failure (kind 2; kind 3 draws red) over parent: a dimmed backdrop
// with a centred box holding the title, the message and "Click anywhere to dismiss". A click
// anywhere, Return or Escape, or 15 seconds, dismisses it; onDismiss then runs once, when the
// overlay is deleted.
// When the parent is deleted first the overlay goes with it and onDismiss never runs. With a
// null parent nothing is shown and onDismiss never runs. The overlay owns itself.
void showModernAlert (juce::Component* parent, const juce::String& title, const juce::String& message, int kind,
                      std::function<void()> onDismiss);

class ModernAlertWindow : public juce::Component,
                          public juce::Timer,
                          public juce::ComponentListener
{
public:
    ModernAlertWindow (const juce::String& title, const juce::String& message, int kind,
                       std::function<void()> onDismiss);
    ~ModernAlertWindow() override;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    // Return and Escape dismiss; Tab is used too, so the focus stays off the controls underneath.
    // Other keys are left to the parent.
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void timerCallback() override;
    void componentBeingDeleted (juce::Component&) override;

    // Hides the overlay and posts its deletion; only the first call does anything.
    void dismiss();

    const juce::String& getAlertTitle() const noexcept { return title; }
    const juce::String& getAlertMessage() const noexcept { return message; }
    int getKind() const noexcept { return kind; }

    static constexpr int timeoutMs = 15000;
    static inline const juce::Colour failureBorder { 0xffff3b4eu };
    static constexpr const char* hintText = "Click anywhere to dismiss";

    // The box for a message of messageLength characters over an overlay with these bounds.
    static juce::Rectangle<int> boxBounds (int messageLength, juce::Rectangle<int> overlay);

    // The area the message is drawn in, inside a box.
    static juce::Rectangle<int> messageArea (juce::Rectangle<int> box);

    // The message broken into the lines that fit width (its own line breaks start new lines),
    // at most maxLines of them; when the text does not fit, the last line ends in an ellipsis.
    static juce::StringArray layoutMessage (const juce::Font& font, const juce::String& message, float width,
                                            int maxLines);

    static juce::Font titleFont();
    static juce::Font messageFont();
    static juce::Font hintFont();

private:
    friend void showModernAlert (juce::Component*, const juce::String&, const juce::String&, int,
                                 std::function<void()>);

    juce::Component::SafePointer<juce::Component> parent;
    bool dismissed = false;
    juce::String title, message;
    int kind;
    std::function<void()> onDismiss;
    juce::DropShadow shadow;
    std::unique_ptr<juce::DropShadower> shadower;
    juce::Rectangle<int> box;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModernAlertWindow)
};
