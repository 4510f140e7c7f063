/*
 * Lays out styled text to the width of the viewport and scrolls it, redoing the layout when the
 * text or the size changes.
 */
#include "editor/panels/RichHelpText.h"

#include <cmath>

namespace quimber
{
RichHelpText::Content::Content()
{
    text.setJustification (juce::Justification::left);
    text.setWordWrap (juce::AttributedString::byWord);
    text.setLineSpacing (0.0f);
}

void RichHelpText::Content::paint (juce::Graphics& g)
{
    layout.draw (g, juce::Rectangle<float> (4.0f, 2.0f, (float) getWidth() - 8.0f, (float) getHeight() - 2.0f));
}

RichHelpText::RichHelpText()
{
    setScrollBarsShown (true, false);
    setWantsKeyboardFocus (false);
    setViewedComponent (&content, false);
}

RichHelpText::~RichHelpText()
{
    // Members are destroyed before the Viewport base, so it lets go of content first.
    setViewedComponent (nullptr, false);
}

void RichHelpText::setText (const juce::AttributedString& newText)
{
    content.text = newText;
    layoutContent();
    juce::Viewport::resized();
    setViewPosition (0, 0);
    content.repaint();
}

void RichHelpText::layoutContent()
{
    // The scroll bar's width stays reserved even while the bar is hidden, and the 8 taken off
    // below are paint()'s two 4-pixel margins.
    const int w = juce::jmax (16, getWidth() - getScrollBarThickness());
    content.layout.createLayout (content.text, (float) (w - 8));
    content.setSize (w, juce::jmax (getHeight(), (int) std::ceil (content.layout.getHeight()) + 4));
}

void RichHelpText::resized()
{
    layoutContent();
    juce::Viewport::resized();
}
} // namespace quimber
