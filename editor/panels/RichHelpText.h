#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quimber
{
// The help overlay's scrolling body: laid-out rich text, a vertical scroll bar when needed, never a
// horizontal one. It never takes the keyboard focus.
class RichHelpText : public juce::Viewport
{
public:
    class Content : public juce::Component
    {
    public:
        Content();
        void paint (juce::Graphics& g) override;

        juce::AttributedString text;
        juce::TextLayout layout;
    };

    RichHelpText();
    ~RichHelpText() override;

    // Shows text from its top.
    void setText (const juce::AttributedString& newText);

    void resized() override;

    Content content;

private:
    void layoutContent();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RichHelpText)
};
} // namespace quimber
