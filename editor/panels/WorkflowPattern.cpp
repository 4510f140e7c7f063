/*
 * Checks, edits and describes rhythm patterns kept as plain strings, one character per step. An
 * edit returns a new string and leaves its input alone.
 */
#include "editor/panels/WorkflowPattern.h"

namespace quimber
{
bool isStepPattern (const juce::String& text)
{
    // The length test is needed because containsOnly() also accepts shorter texts, even an empty
    // one.
    return text.length() == stepPatternLength && text.containsOnly ("012");
}

juce::String withStepCycled (const juce::String& pattern, int index)
{
    if (index < 0 || index >= pattern.length())
        return pattern;

    const auto ch = pattern[index];
    // Anything other than '0' or '1' becomes '0', so an unexpected character turns into a rest.
    const juce::juce_wchar next = ch == '0' ? '1' : ch == '1' ? '2' : '0';
    // Index 2 of "1020" joins "10", the new '0' and the remaining "0" into "1000".
    return pattern.substring (0, index) + juce::String::charToString (next) + pattern.substring (index + 1);
}

StepLook stepLook (juce::juce_wchar ch, int index)
{
    StepLook look;
    const auto prefix = "Step " + juce::String (index + 1);

    if (ch == '1')
    {
        look.text = "A";
        look.title = prefix + ": Sample A";
        look.colour = juce::Colour (0xfff8701cu).darker (0.15f);
    }
    else if (ch == '2')
    {
        look.text = "B";
        look.title = prefix + ": Sample B";
        look.colour = juce::Colour (0xff505055u);
    }
    else
    {
        look.text = "-";
        look.title = prefix + ": Rest";
        look.colour = juce::Colour (0xff161618u);
    }

    // Built after the branches because it extends the title they chose, as in "Step 1: Sample A.
    // Click to cycle A / B / rest."
    look.tooltip = look.title + ". Click to cycle A / B / rest.";
    return look;
}
} // namespace quimber
