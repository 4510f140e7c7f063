/*
 * Checks where the main window's parts sit, by holding fixed rectangles against two sources: the
 * layout function ml::layOut on its own, and a real FullMainComponent sized 1080 x 870. One table
 * of names, getters and expected rectangles serves both, so the computed layout and the bounds the
 * window applies must agree on the same numbers. arrange() puts a window into one of three
 * arrangements and lays it out again, after which the tests read bounds and visibility through
 * MainWindowLayoutTestAccess. Further tests cover the custom pattern swap, the step buttons,
 * overlaps and the knob row separators.
 */
#include "editor/main/FullMainComponent.h"
#include "editor/main/MainLayout.h"
#include "editor/panels/WorkflowLayout.h"
#include "tests/unit/editor/MainWindowLayoutTestAccess.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
namespace ml = quimber::mainlayout;
using R = juce::Rectangle<int>;

// The values double as indices: loops run from 0 to 2 and cast to Arrangement, and
// arrangementNames, Row::expected and expectedPanels list their entries in this order. A new or
// moved value has to change those tables too.
enum Arrangement { standard, advanced, curves };
const char* const arrangementNames[] = { "default", "Advanced", "curves" };

// Fills the flags by position: Advanced, curves, custom pattern. At most one of the first two is
// set, and the standard arrangement is the case where both are false.
ml::Flags flagsFor (Arrangement a, bool custom = false)
{
    return { a == advanced, a == curves, custom };
}

R atY (R r, int y) { return r.withY (y); }

// One component of the window: where the layout puts it in each arrangement (empty: hidden
// there, not checked), by component ID or a name MainWindowLayoutTestAccess knows.
struct Row
{
    juce::String name;
    // Reads the component's rectangle from a computed layout. The window test does not use it and
    // looks the component up by name instead.
    std::function<R (const ml::Layout&)> get;
    // Indexed by Arrangement. An empty rectangle skips the bounds check only; the window test
    // still requires that the name leads to a component.
    std::array<R, 3> expected;
};

std::array<R, 3> same (R r) { return { r, r, r }; }
// The controls below the take panel move up by as much as that panel shrinks: its height goes from
// 274 to 110 with Advanced on (164 less) and to 78 with the curves (196 less). A button at y 538
// is therefore expected at 374 and 342, with its x and size unchanged.
std::array<R, 3> controlsRow (R r) { return { r, atY (r, r.getY() - 164), atY (r, r.getY() - 196) }; }

std::vector<Row> layoutTable()
{
    // The rectangles are in window coordinates. curve-editor is a special case: it is hidden with
    // Advanced on, yet has a rectangle there, because the layout still gives it the area of the
    // lower panel and that is checked as well.
    std::vector<Row> rows {
        { "help", [] (auto& l) { return l.help; }, same ({ 986, 15, 30, 30 }) },
        { "menu", [] (auto& l) { return l.menu; }, same ({ 1022, 15, 42, 30 }) },

        { "take-info", [] (auto& l) { return l.takeInfo; }, same ({ 182, 253, 730, 22 }) },
        { "drag-audio", [] (auto& l) { return l.audioHandle; }, same ({ 918, 253, 68, 22 }) },
        { "drag-midi", [] (auto& l) { return l.midiHandle; }, same ({ 992, 253, 62, 22 }) },
        { "waveform-2", [] (auto& l) { return l.takeView; }, { R (26, 278, 1028, 239), R (26, 278, 1028, 75), R (26, 278, 1028, 43) } },

        { "tempo-label", [] (auto& l) { return l.tempoButton; }, controlsRow ({ 26, 538, 46, 28 }) },
        { "tempo", [] (auto& l) { return l.tempoField; }, controlsRow ({ 75, 538, 82, 28 }) },
        { "style-label", [] (auto& l) { return l.styleLabel; }, controlsRow ({ 178, 538, 62, 28 }) },
        { "pattern-preset", [] (auto& l) { return l.styleBox; }, controlsRow ({ 240, 538, 478, 28 }) },
        { "create-selected", [] (auto& l) { return l.newTakeSelected; }, controlsRow ({ 728, 538, 180, 28 }) },
        { "create", [] (auto& l) { return l.create; }, controlsRow ({ 914, 538, 140, 28 }) },
        { "workflow-panel", [] (auto& l) { return l.workflowPanel; }, controlsRow ({ 26, 573, 1028, 131 }) },

        { "automatic-rhythm", [] (auto& l) { return l.useSelectedStyle; }, controlsRow ({ 550, 768, 242, 22 }) },
        { "curve-editor", [] (auto& l) { return l.curveEditor; }, { R(), R (16, 640, 1048, 156), R (16, 608, 1048, 188) } },

        { "host-sync", [] (auto& l) { return l.hostSync; }, same ({ 16, 804, 110, 32 }) },
        { "midi-trigger", [] (auto& l) { return l.midiTrigger; }, same ({ 126, 804, 114, 32 }) },
        { "midi-map-open", [] (auto& l) { return l.midiMap; }, same ({ 243, 804, 88, 32 }) },
        { "auto-remix", [] (auto& l) { return l.autoRemix; }, same ({ 334, 804, 112, 32 }) },
        { "daw-mode", [] (auto& l) { return l.dawMode; }, same ({ 446, 804, 130, 32 }) },
        { "play", [] (auto& l) { return l.play; }, same ({ 866, 804, 100, 32 }) },
        { "export", [] (auto& l) { return l.exportButton; }, same ({ 974, 804, 90, 32 }) },
        { "main-status", [] (auto& l) { return l.status; }, same ({ 16, 845, 1048, 25 }) },
    };

    // Both source panels: Source B's elements lie 529 px further right.
    const char* const suffix[] = { "a", "b" };
    for (int s = 0; s < 2; ++s)
    {
        // Source A's panel starts at x 16 and Source B's at 545, hence 529. The full-view button,
        // for example, goes from x 483 to 1012.
        const int dx = 529 * s;
        // The getters below capture this by value, since they are called long after the loop has
        // ended.
        const auto i = (size_t) s;
        const auto index = juce::String (s);
        rows.push_back ({ "full-view-" + index, [i] (auto& l) { return l.sources[i].full; }, same ({ 483 + dx, 75, 42, 26 }) });
        rows.push_back ({ "source-play-" + index, [i] (auto& l) { return l.sources[i].play; }, same ({ 441 + dx, 75, 38, 26 }) });
        rows.push_back ({ juce::String ("normalize-") + suffix[s], [i] (auto& l) { return l.sources[i].normalize; }, same ({ 353 + dx, 75, 84, 26 }) });
        rows.push_back ({ juce::String ("load-") + suffix[s], [i] (auto& l) { return l.sources[i].load; }, same ({ 273 + dx, 75, 74, 26 }) });
        rows.push_back ({ "source-info-" + index, [i] (auto& l) { return l.sources[i].info; }, same ({ 127 + dx, 75, 141, 26 }) });
        rows.push_back ({ "waveform-" + index, [i] (auto& l) { return l.sources[i].view; }, same ({ 26 + dx, 107, 499, 126 }) });
    }

    // The knob row: Slice Shape, Spread, Fills, Swing.
    struct Cell { const char* knob; const char* caption; const char* autoButton; };
    // The position in this array is the index into l.knobRow, so the order must match the
    // layout's. The number in a knob's ID says nothing about it: the fourth cell holds knob-9.
    const Cell cells[] = { { "knob-0", "label-groove", "auto-groove" }, { "knob-1", "label-spread", "auto-spread" },
                           { "knob-2", "label-fills", "auto-fills" }, { "knob-9", "label-swing", "auto-swing" } };
    for (size_t c = 0; c < 4; ++c)
    {
        // The row's panel is 1048 wide, which gives four cells of 262. Their contents start 12
        // pixels in, at x 28, 290, 552 and 814.
        const int x = 28 + 262 * (int) c;
        rows.push_back ({ cells[c].knob, [c] (auto& l) { return l.knobRow[c].knob; }, controlsRow ({ x + 132, 726, 108, 64 }) });
        rows.push_back ({ cells[c].caption, [c] (auto& l) { return l.knobRow[c].caption; }, controlsRow ({ x, 734, 110, 20 }) });
        rows.push_back ({ cells[c].autoButton, [c] (auto& l) { return l.knobRow[c].autoButton; }, controlsRow ({ x, 763, 62, 23 }) });
    }

    // The advanced controls, shown only with Advanced on: column 0 Silence, Sensitivity,
    // Variety A; column 1 Timing min, Timing max, Variety B.
    struct Advanced { const char* label; const char* knob; ml::AdvancedControl which; int column, row; };
    const Advanced advancedCells[] = {
        { "label-silence", "knob-5", ml::silence, 0, 0 },       { "label-sensitivity", "knob-6", ml::sensitivity, 0, 1 },
        { "label-variety-a", "knob-7", ml::varietyA, 0, 2 },    { "label-timing-min", "knob-3", ml::timingMin, 1, 0 },
        { "label-timing-max", "knob-4", ml::timingMax, 1, 1 },  { "label-variety-b", "knob-8", ml::varietyB, 1, 2 },
    };
    for (const auto& a : advancedCells)
    {
        // Three rows, 46 apart, at y 649, 695 and 741. The last one ends at 779, inside the lower
        // panel that spans 640 to 796.
        const int y = 649 + 46 * a.row;
        // The enum value picks the entry in l.advanced, not the position in advancedCells, so that
        // table can be reordered without changing what is checked.
        const auto k = (size_t) a.which;
        // A column is as wide as two knob cells (524 = 2 x 262), which lines the labels up with
        // the first and third knob captions at x 28 and 552.
        rows.push_back ({ a.label, [k] (auto& l) { return l.advanced[k].label; }, { R(), R (28 + 524 * a.column, y, 140, 38), R() } });
        rows.push_back ({ a.knob, [k] (auto& l) { return l.advanced[k].knob; }, { R(), R (168 + 524 * a.column, y, 358, 38), R() } });
    }
    return rows;
}

// The rectangles the layout computes for the six panels.
const std::array<std::array<R, 6>, 3> expectedPanels { {
    { R (16, 68, 519, 172), R (545, 68, 519, 172), R (16, 248, 1048, 274), R (16, 530, 1048, 182), R (16, 720, 1048, 76), R() },
    { R (16, 68, 519, 172), R (545, 68, 519, 172), R (16, 248, 1048, 110), R (16, 366, 1048, 182), R (16, 556, 1048, 76), R (16, 640, 1048, 156) },
    { R (16, 68, 519, 172), R (545, 68, 519, 172), R (16, 248, 1048, 78), R (16, 334, 1048, 182), R (16, 524, 1048, 76), R (16, 608, 1048, 188) },
} };

// Drives a real window into an arrangement the way a user does.
void arrange (FullMainComponent& window, Arrangement a, bool custom)
{
    MainWindowLayoutTestAccess access { window };
    auto& panel = access.panel();
    // The toggle is set without a notification, so its click handler does not run here; the call
    // to resized() below is what applies the new arrangement.
    panel.advancedToggle.setToggleState (a == advanced, juce::dontSendNotification);
    // Both the Advanced state and this flag are written on each call, so neither can stay on from
    // the arrangement before.
    access.curvesPanelShown() = a == curves;
    // The pattern and its flag go together: passing the default pattern with false clears a custom
    // one that an earlier call had set.
    panel.setPattern (custom ? "1111000022220000" : quimber::defaultStepPattern, custom);
    window.resized();
}
} // namespace

// Needs no window: the flags for each arrangement go into ml::layOut and the result is compared
// with both tables. A failure here points at the layout function, while a failure in the window
// test alone points at how the window applies it.
TEST (MainLayout, EveryNamedComponentSitsWhereTheTablesPutItInEachArrangement)
{
    const auto rows = layoutTable();
    for (int a = 0; a < 3; ++a)
    {
        const auto layout = ml::layOut (flagsFor ((Arrangement) a));
        for (size_t p = 0; p < 6; ++p)
            EXPECT_EQ (layout.panels[p], expectedPanels[(size_t) a][p]) << arrangementNames[a] << " panel " << p;
        for (const auto& row : rows)
            if (! row.expected[(size_t) a].isEmpty())
            {
                EXPECT_EQ (row.get (layout), row.expected[(size_t) a]) << arrangementNames[a] << ": " << row.name;
            }

        EXPECT_EQ (layout.curveEditorShown, a == curves) << arrangementNames[a];
        EXPECT_EQ (layout.advancedShown, a == advanced) << arrangementNames[a];
        // The overlays take the full window area in each arrangement. The overlap test relies on
        // this to tell them from ordinary controls.
        EXPECT_EQ (layout.overlays, R (0, 0, 1080, 870));
    }
}

// One window passes through the arrangements in turn, so bounds left over from the one before show
// up as a mismatch. The height of waveform-2, for instance, has to go from 239 to 75 and then to
// 43.
TEST (MainLayout, TheWindowAppliesTheLayoutToEachNamedComponent)
{
    FullMainComponent window;
    // The expected rectangles hold for this size only, so it has to be set before the first
    // comparison.
    window.setSize (1080, 870);
    MainWindowLayoutTestAccess access { window };
    const auto rows = layoutTable();

    for (int a = 0; a < 3; ++a)
    {
        arrange (window, (Arrangement) a, false);
        for (size_t p = 0; p < 6; ++p)
            EXPECT_EQ (access.panelAreas()[p], expectedPanels[(size_t) a][p]) << arrangementNames[a] << " panel " << p;
        for (const auto& row : rows)
        {
            auto* component = access.find (row.name);
            // Stops the test before a null component is used, and names the table row whose
            // component could not be found.
            ASSERT_NE (component, nullptr) << row.name;
            const auto& expected = row.expected[(size_t) a];
            if (! expected.isEmpty())
            {
                EXPECT_EQ (component->getBounds(), expected) << arrangementNames[a] << ": " << row.name;
            }
        }
    }
}

// Each pass first gives the components the opposite of the visibility it expects and then lays the
// window out. A check can therefore pass only when the layout itself sets the state, not because
// the component happened to start that way.
TEST (MainLayout, ArrangementDecidesWhatIsShown)
{
    FullMainComponent window;
    window.setSize (1080, 870);
    MainWindowLayoutTestAccess access { window };
    const char* const advancedNames[] = { "knob-3", "knob-4", "knob-5", "knob-6", "knob-7", "knob-8",
                                          "label-timing-min", "label-timing-max", "label-silence",
                                          "label-sensitivity", "label-variety-a", "label-variety-b" };

    for (int a = 0; a < 3; ++a)
    {
        // What an earlier step showed or hid does not survive a layout.
        access.find ("curve-editor")->setVisible (a != curves);
        // These two are shown in all three arrangements, so hidden is the wrong state for them to
        // start from.
        access.find ("help")->setVisible (false);
        access.find ("groove-curves")->setVisible (false);
        for (auto* name : advancedNames)
            access.find (name)->setVisible (a != advanced);

        arrange (window, (Arrangement) a, false);
        SCOPED_TRACE (arrangementNames[a]);
        EXPECT_EQ (access.find ("curve-editor")->isVisible(), a == curves);
        EXPECT_TRUE (access.find ("help")->isVisible());
        EXPECT_TRUE (access.find ("groove-curves")->isVisible());
        for (auto* name : advancedNames)
            EXPECT_EQ (access.find (name)->isVisible(), a == advanced) << name;
    }
}

// Checks the swap in the computed layout first and then in a window. Both sides cannot be shown
// together: automatic-rhythm covers x 550 to 792 and y 768 to 790, which lies over the lower part
// of the fills knob and over its auto button.
TEST (MainLayout, CustomPatternSwapsTheFillsKnobForUseSelectedStyle)
{
    for (const bool custom : { true, false })
        for (int a = 0; a < 3; ++a)
        {
            const auto layout = ml::layOut (flagsFor ((Arrangement) a, custom));
            EXPECT_EQ (layout.fillsKnobShown, ! custom);
            EXPECT_EQ (layout.fillsCaption, custom ? "EXACT RHYTHM" : "FILLS");
        }

    FullMainComponent window;
    window.setSize (1080, 870);
    MainWindowLayoutTestAccess access { window };

    // Custom, then cleared again: the swap follows the flag both ways in every arrangement.
    for (int a = 0; a < 3; ++a)
        for (const bool custom : { true, false })
        {
            arrange (window, (Arrangement) a, custom);
            SCOPED_TRACE (juce::String (arrangementNames[a]) + (custom ? " custom" : " style"));
            EXPECT_EQ (access.laidOutCustomPattern(), custom);
            EXPECT_EQ (access.find ("knob-2")->isVisible(), ! custom);
            EXPECT_EQ (access.find ("auto-fills")->isVisible(), ! custom);
            EXPECT_EQ (access.find ("automatic-rhythm")->isVisible(), custom);
            // Unlike the knob, the caption is not exchanged for another component: the same label
            // changes its text.
            EXPECT_EQ (access.fillsCaption().getText(), custom ? "EXACT RHYTHM" : "FILLS");
        }
}

// The buttons are 20 wide with 2 pixels between them, so the first starts at x 678 and the
// sixteenth at 678 + 22 x 15 = 1008, ending on the panel's right edge at 1028. The details text
// ends at 670, which leaves 8 pixels before the first button.
TEST (MainLayout, StepButtonsFillTheRightOfTheWorkflowDetailsRow)
{
    for (int a = 0; a < 3; ++a)
    {
        const auto layout = ml::layOut (flagsFor ((Arrangement) a));
        // The step buttons and the details row are placed relative to the workflow panel, so its
        // rectangle is moved to the origin before the two layouts are compared.
        const auto panelLocal = layout.workflowPanel.withZeroOrigin();
        const auto own = quimber::layoutWorkflowPanel (panelLocal);
        SCOPED_TRACE (arrangementNames[a]);

        // The details row is the panel's last 20-pixel row: y 110 in a 131-pixel panel.
        ASSERT_EQ (own.details, R (0, 110, 1028, 20));
        for (int i = 0; i < ml::stepCount; ++i)
            EXPECT_EQ (layout.stepButtons[(size_t) i], R (678 + 22 * i, 110, 20, 20)) << "step " << i + 1;
        EXPECT_EQ (layout.stepButtons.back().getRight(), panelLocal.getRight());
        EXPECT_EQ (layout.workflowDetails, R (0, 110, 670, 20));

        // Nothing the panel lays out itself lies under a step button.
        std::vector<R> panelParts (own.cards.begin(), own.cards.end());
        for (auto r : { own.fillEmpty, own.keepChoices, own.undo, own.redo, own.curves, own.advanced, layout.workflowDetails })
            panelParts.push_back (r);
        for (const auto& step : layout.stepButtons)
            for (const auto& part : panelParts)
                EXPECT_FALSE (step.intersects (part)) << step.toString() << " / " << part.toString();
    }

    // The window puts them there, and a panel that only moves keeps them.
    FullMainComponent window;
    window.setSize (1080, 870);
    MainWindowLayoutTestAccess access { window };
    // Between arrangements the panel keeps its 1028 x 131 size and changes only its y (573, 409,
    // 377). JUCE calls resized() only when the size changes, so the buttons must keep the bounds
    // they already have. The second standard pass covers the move back down.
    for (const int a : { standard, advanced, curves, standard })
    {
        arrange (window, (Arrangement) a, false);
        for (int i = 0; i < ml::stepCount; ++i)
            EXPECT_EQ (access.find ("step-" + juce::String (i + 1))->getBounds(), R (678 + 22 * i, 110, 20, 20));
        EXPECT_EQ (access.find ("workflow-details")->getBounds(), R (0, 110, 670, 20));
    }
}

// Collects the window's visible direct children and compares each pair once, in six states.
// Components nested deeper, such as the step buttons, are not visited. Touching edges are allowed:
// host-sync ends at x 126, where midi-trigger begins, and JUCE does not count that as an
// intersection.
TEST (MainLayout, NoTwoShownControlsOverlapInAnyArrangement)
{
    FullMainComponent window;
    window.setSize (1080, 870);

    for (int a = 0; a < 3; ++a)
        for (const bool custom : { false, true })
        {
            arrange (window, (Arrangement) a, custom);
            SCOPED_TRACE (juce::String (arrangementNames[a]) + (custom ? " custom" : ""));

            std::vector<juce::Component*> shown;
            for (auto* c : window.getChildren())
                if (c->isVisible() && c->getBounds() != window.getLocalBounds()) // the overlays cover all
                    shown.push_back (c);
            for (size_t i = 0; i < shown.size(); ++i)
            {
                EXPECT_TRUE (window.getLocalBounds().contains (shown[i]->getBounds())) << shown[i]->getComponentID();
                // An empty rectangle intersects nothing, so without this check a shown control
                // that never got any bounds would pass the overlap test.
                EXPECT_FALSE (shown[i]->getBounds().isEmpty()) << shown[i]->getComponentID() << " " << (int) i;
                for (size_t j = i + 1; j < shown.size(); ++j)
                    EXPECT_FALSE (shown[i]->getBounds().intersects (shown[j]->getBounds()))
                        << shown[i]->getComponentID() << " " << shown[i]->getBounds().toString() << " / "
                        << shown[j]->getComponentID() << " " << shown[j]->getBounds().toString();
            }
        }
}

// Separators lie at multiples of a quarter of the width, counted from the left edge: 16 + 262, 16
// + 524 and 16 + 786. The second case fixes the rounding: 103 / 4 is cut to 25 before it is
// multiplied, so the 3 spare pixels go to the last cell.
TEST (MainLayout, KnobRowSeparatorsFallBetweenTheCells)
{
    EXPECT_EQ (ml::knobRowSeparators ({ 16, 720, 1048, 76 }), (std::array<int, 3> { 278, 540, 802 }));
    EXPECT_EQ (ml::knobRowSeparators ({ 0, 0, 103, 10 }), (std::array<int, 3> { 25, 50, 75 }));
}
