#include "editor/EditorScale.h"
#include "editor/main/FullMainComponent.h"
#include "editor/panels/WorkflowPanel.h"
#include "processor/QuimberAudioProcessor.h"
#include "tests/unit/common/MessagePump.h"
#include "tools/screenshot/ScreenshotStates.h"
#include "views/ModernLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
using Placement = ModernLookAndFeel::TextPlacement;

// Why the text is not drawn whole when the look places it so on a window shown at this scale:
// empty when every character of it is drawn at the font's height (squeezed at most as far as
// allowed, no ellipsis, not shrunk into more lines) on one line inside the area.
juce::String whyCut (const Placement& p, const juce::String& text, float scale)
{
    const auto area = p.area.toFloat() * scale;
    const auto font = p.font.withHeight (p.font.getHeight() * scale);
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (font, text, area.getX(), area.getY(), area.getWidth(), area.getHeight(), p.justification,
                          p.maximumLines, p.minimumHorizontalScale);

    juce::String drawn;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        if (! glyphs.getGlyph (i).isWhitespace())
            drawn << juce::String::charToString (glyphs.getGlyph (i).getCharacter());
    if (drawn != text.removeCharacters (" \t"))
        return "drawn as \"" + drawn + "\"";
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        const auto& glyph = glyphs.getGlyph (i);
        if (glyph.getBounds().getHeight() < font.getHeight() - 0.01f)
            return "shrunk to " + juce::String (glyph.getBounds().getHeight() / scale, 1) + " px";
        if (glyph.getBaselineY() != glyphs.getGlyph (0).getBaselineY())
            return "broken into lines";
    }

    const auto box = glyphs.getBoundingBox (0, -1, true);
    if (! area.expanded (0.5f * scale).contains (box))
        return "runs out of " + area.toString() + " to " + box.toString();
    return {};
}

// The text a component shows through the look, and where the look puts it; false for
// components that draw no such text.
bool placementOf (juce::Component& c, juce::String& text, Placement& placement)
{
    if (dynamic_cast<quimber::WorkflowPanel::VariationButton*> (&c) != nullptr)
        return false; // the V1-V4 cards draw their own texts

    auto* look = dynamic_cast<ModernLookAndFeel*> (&c.getLookAndFeel());
    if (auto* label = dynamic_cast<juce::Label*> (&c); label != nullptr && ! label->isBeingEdited())
    {
        text = label->getText();
        placement = ModernLookAndFeel::labelTextPlacement (*label);
    }
    else if (auto* toggle = dynamic_cast<juce::ToggleButton*> (&c))
    {
        text = toggle->getButtonText();
        placement = ModernLookAndFeel::toggleTextPlacement (*toggle);
    }
    else if (auto* button = dynamic_cast<juce::TextButton*> (&c); button != nullptr && look != nullptr)
    {
        text = button->getButtonText();
        placement = look->buttonTextPlacement (*button);
    }
    else
    {
        return false;
    }
    return text.trim().isNotEmpty();
}

juce::String pathOf (const juce::Component& c)
{
    juce::StringArray path;
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
        if (const auto name = p->getComponentID().isNotEmpty() ? p->getComponentID() : p->getName(); name.isNotEmpty())
            path.insert (0, name);
    return path.joinIntoString ("/");
}

// Every shown text below root that is not drawn whole, one line each.
void collectCutTexts (juce::Component& root, juce::StringArray& cut)
{
    for (auto* child : root.getChildren())
    {
        if (! child->isVisible())
            continue;

        juce::String text;
        Placement placement;
        if (placementOf (*child, text, placement))
        {
            if (dynamic_cast<ModernLookAndFeel*> (&child->getLookAndFeel()) == nullptr)
                cut.add (pathOf (*child) + " \"" + text + "\": drawn by another look");
            else if (const auto why = whyCut (placement, text, juce::Component::getApproximateScaleFactorForComponent (child));
                     why.isNotEmpty())
                cut.add (pathOf (*child) + " \"" + text + "\": " + why);
        }
        collectCutTexts (*child, cut);
    }
}

// The same, with every knob and fader at each end of its range: its value text must fit too.
void collectCutTextsAtEveryKnobEnd (juce::Component& root, juce::StringArray& cut)
{
    collectCutTexts (root, cut);

    std::vector<juce::Slider*> sliders;
    std::function<void (juce::Component&)> find = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (auto* slider = dynamic_cast<juce::Slider*> (child); slider != nullptr && slider->isVisible())
                sliders.push_back (slider);
            find (*child);
        }
    };
    find (root);
    for (auto* slider : sliders)
    {
        const auto value = slider->getValue();
        for (const auto end : { slider->getMinimum(), slider->getMaximum() })
        {
            slider->setValue (end, juce::dontSendNotification);
            juce::StringArray atEnd;
            collectCutTexts (*slider, atEnd);
            for (const auto& line : atEnd)
                cut.addIfNotAlreadyThere (line);
        }
        slider->setValue (value, juce::dontSendNotification);
    }
}
} // namespace

TEST (MainWindowTextFit, TheFitCheckTellsAWholeTextFromASqueezedOrCutOne)
{
    const auto font = ModernLookAndFeel::themeFont (18.0f, juce::Font::bold);
    const auto width = font.getStringWidthFloat ("EXACT RHYTHM");
    ASSERT_GT (width, 20.0f) << "no installed face measures text";

    const auto placementOfWidth = [&] (float w, float squeeze, int lines = 1)
    {
        return Placement { font, { 0, 0, (int) std::ceil (w), 20 }, juce::Justification::centredLeft, lines, squeeze };
    };
    for (float scale : { 0.8f, 1.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        EXPECT_EQ (whyCut (placementOfWidth (width + 1.0f, 1.0f), "EXACT RHYTHM", scale), "");
        EXPECT_EQ (whyCut (placementOfWidth (width * 0.8f, 0.75f), "EXACT RHYTHM", scale), "") << "squeezed as allowed";
        EXPECT_NE (whyCut (placementOfWidth (width * 0.8f, 0.85f), "EXACT RHYTHM", scale), "") << "cut with an ellipsis";
        EXPECT_NE (whyCut (placementOfWidth (width * 0.5f, 0.7f, 2), "EXACT RHYTHM", scale), "") << "shrunk into two lines";
    }
}

// Each arrangement of the window at the smallest, the default and the largest size the editor
// allows: every caption, button, toggle and value text it shows is drawn whole.
TEST (MainWindowTextFit, EveryTextOfTheWindowIsDrawnWholeAtEveryScale)
{
    namespace es = quimber::editorsize;
    struct Size { int width, height; float scale; };
    const Size sizes[] = { { es::minWidth, es::minHeight, 0.8f },
                           { es::logicalWidth, es::logicalHeight, 1.0f },
                           { es::maxWidth, es::maxHeight, 1.5f } };

    for (const auto& state : screenshots::allStates())
    {
        for (const auto& size : sizes)
        {
            SCOPED_TRACE (juce::String (state.name) + " at " + juce::String (size.scale));
            QuimberAudioProcessor processor;
            processor.prepareToPlay (48000.0, 512);
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
            editor->setSize (size.width, size.height);
            quimber::test::pumpMessages (100);
            state.prepare (*editor);
            quimber::test::pumpMessages (200);

            FullMainComponent* window = nullptr;
            for (auto* child : editor->getChildren())
                if (auto* main = dynamic_cast<FullMainComponent*> (child))
                    window = main;
            ASSERT_NE (window, nullptr);
            ASSERT_FLOAT_EQ (juce::Component::getApproximateScaleFactorForComponent (window), size.scale);

            juce::StringArray cut;
            collectCutTextsAtEveryKnobEnd (*window, cut);
            EXPECT_TRUE (cut.isEmpty()) << cut.joinIntoString ("\n");

            // The overlays the window shows over itself, one at a time.
            for (const auto* id : { "midi-map", "export-choice" })
            {
                auto* overlay = window->findChildWithID (id);
                ASSERT_NE (overlay, nullptr) << id;
                overlay->setVisible (true);
                juce::StringArray overlayCut;
                collectCutTextsAtEveryKnobEnd (*overlay, overlayCut);
                EXPECT_TRUE (overlayCut.isEmpty()) << overlayCut.joinIntoString ("\n");
                overlay->setVisible (false);
            }

            editor.reset();
            processor.releaseResources();
        }
    }
}
