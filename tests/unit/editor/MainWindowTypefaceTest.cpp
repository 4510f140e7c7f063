/*
 * Checks that the text drawn by the main window comes from one font family, by painting into a
 * recorder that counts glyphs per family instead of comparing pixels. The first test shows that
 * the recorder can tell two families apart, without which the second would prove little. The
 * second paints the editor in two states, then with overlays, help tabs and an alert showing, then
 * the framework's own texts. A single recorder gathers the counts of one state across those
 * paints, so the check at the end covers them together.
 */
#include "editor/main/FullMainComponent.h"
#include "editor/panels/HelpOverlay.h"
#include "platform/Fonts.h"
#include "tests/unit/common/GlyphFamilies.h"
#include "tests/unit/common/MessagePump.h"
#include "tools/screenshot/ScreenshotStates.h"
#include "views/ModernAlert.h"
#include "views/ModernLookAndFeel.h"

#include <gtest/gtest.h>

using quimber::test::describeFamilies;
using quimber::test::GlyphFamilyRecorder;

namespace
{
// The second argument of paintEntireComponent ignores the component's own alpha, so a faded
// component is still drawn in full and its glyphs are counted.
void paintInto (GlyphFamilyRecorder& recorder, juce::Component& c)
{
    juce::Graphics g (recorder);
    c.paintEntireComponent (g, true);
}

// What the framework draws for the window outside its own components, with every look that
// draws in it: popup menu items, tooltips and a text editor's text.
void paintFrameworkTexts (GlyphFamilyRecorder& recorder, juce::Component& root)
{
    std::vector<juce::LookAndFeel*> looks { &juce::LookAndFeel::getDefaultLookAndFeel() };
    // Walks the component tree depth first and keeps each look once, compared by address. A
    // std::function is used because the lambda has to call itself by name.
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
    {
        if (std::find (looks.begin(), looks.end(), &c.getLookAndFeel()) == looks.end())
            looks.push_back (&c.getLookAndFeel());
        for (auto* child : c.getChildren())
            collect (*child);
    };
    collect (root);

    juce::Graphics g (recorder);
    for (auto* look : looks)
    {
        // The flags describe an active, highlighted item that is no separator, since a separator
        // would have no text to record.
        look->drawPopupMenuItem (g, { 0, 0, 300, 24 }, false, true, true, false, false, "Load Source A...", "Ctrl+O",
                                 nullptr, nullptr);
        look->drawPopupMenuSectionHeader (g, { 0, 0, 300, 24 }, "TECHNO");
        look->drawTooltip (g, "BPM is controlled by DAW", 300, 24);

        juce::TextEditor editor;
        editor.setLookAndFeel (look);
        editor.setBounds (0, 0, 200, 30);
        editor.setText ("120.0");
        editor.paintEntireComponent (g, true);

        juce::AlertWindow alert ("Import failed", "Could not load beat.wav.", juce::MessageBoxIconType::WarningIcon);
        alert.setLookAndFeel (look);
        alert.addButton ("OK", 1);
        alert.paintEntireComponent (g, true);
        // The look is borrowed, so both components let go of it before they are destroyed at the
        // end of the iteration.
        alert.setLookAndFeel (nullptr);
        editor.setLookAndFeel (nullptr);
    }
}
} // namespace

TEST (MainWindowTypeface, TheRecorderTellsTheFamiliesApart)
{
    juce::Image image (juce::Image::ARGB, 200, 60, true, juce::SoftwareImageType());
    GlyphFamilyRecorder recorder (image);
    {
        juce::Graphics g (recorder);
        g.setFont (juce::Font ("DejaVu Sans", 14.0f, juce::Font::plain));
        g.drawText ("Sans", 0, 0, 100, 30, juce::Justification::centred);
        g.setFont (juce::Font ("DejaVu Serif", 14.0f, juce::Font::plain));
        g.drawText ("Serif", 0, 30, 100, 30, juce::Justification::centred);
    }
    // If either font were missing and replaced by a fallback, the two texts could share a family,
    // so the count is asserted before the lookups by name.
    ASSERT_EQ (recorder.families().size(), 2u) << describeFamilies (recorder.families());
    // The values are glyph counts: four letters in "Sans" and five in "Serif".
    EXPECT_EQ (recorder.families().at ("DejaVu Sans"), 4);
    EXPECT_EQ (recorder.families().at ("DejaVu Serif"), 5);
}

// Whatever other fonts the machine has (a desktop brings Liberation and Noto beside DejaVu), every
// glyph the window, its overlays and the framework's menus, tooltips, fields and alerts draw comes
// from the face the theme resolves.
TEST (MainWindowTypeface, EveryTextOfTheWindowComesFromTheThemeFamily)
{
    const auto themeFamily = resolveFontFace (ModernLookAndFeel::faceName);
    for (const auto* name : { "main", "advanced" })
    {
        SCOPED_TRACE (name);
        const auto* state = screenshots::findState (name);
        ASSERT_NE (state, nullptr);
        screenshots::withEditor (*state, [&] (juce::AudioProcessorEditor& editor)
        {
            juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
            GlyphFamilyRecorder recorder (image);
            paintInto (recorder, editor);

            FullMainComponent* window = nullptr;
            for (auto* child : editor.getChildren())
                if (auto* main = dynamic_cast<FullMainComponent*> (child))
                    window = main;
            // A failed ASSERT returns from this lambda only, so the loop still goes on to the next
            // state.
            ASSERT_NE (window, nullptr);

            for (const auto* id : { "midi-map", "export-choice" })
            {
                auto* overlay = window->findChildWithID (id);
                ASSERT_NE (overlay, nullptr) << id;
                overlay->setVisible (true);
                paintInto (recorder, editor);
                // Hidden again so that the next overlay is painted without this one over it.
                overlay->setVisible (false);
            }

            auto* help = dynamic_cast<quimber::HelpOverlay*> (window->findChildWithID ("help-overlay"));
            ASSERT_NE (help, nullptr);
            for (int tab = 0; tab < 4; ++tab)
            {
                help->showTab (tab);
                paintInto (recorder, editor);
            }
            help->setVisible (false);

            showModernAlert (window, "Import failed", "Could not load beat.wav. The file is not a sound file.", 2, {});
            paintInto (recorder, editor);
            paintFrameworkTexts (recorder, *window);

            const auto& families = recorder.families();
            // Both checks are needed: one family alone could still be a wrong fallback, and the
            // theme family alone could have others beside it.
            EXPECT_EQ (families.size(), 1u) << describeFamilies (families);
            EXPECT_GT (families.count (themeFamily), 0u) << "theme family " << themeFamily << "; drawn: "
                                                         << describeFamilies (families);
        });
    }
}
