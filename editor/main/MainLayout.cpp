/*
 * Computes the window's rectangles by slicing one shrinking area: layOut takes the transport bar
 * from the bottom, then source row, take, controls, knob row and optional lower panel from the
 * top. Each panel's rectangle then goes to a helper that slices it the same way and writes into
 * the shared Layout. Since every removeFrom call changes what is left, the order of the calls
 * decides the positions. The take panel absorbs the height the other rows leave, so it alone
 * shrinks when a lower panel opens.
 */
#include "editor/main/MainLayout.h"

#include "editor/panels/WorkflowLayout.h"

#include <algorithm>

namespace quimber::mainlayout
{
namespace
{
constexpr int gap = 8;          // between panels
constexpr int headerHeight = 60; // the header band ends at 58; the panels start after a gap
constexpr int transportHeight = 66;
constexpr int sourceRowHeight = 172;
constexpr int controlsHeight = 182;
constexpr int knobRowHeight = 76;
constexpr int curvesLowerHeight = 188;
constexpr int advancedLowerHeight = 156;

// Buttons are cut from the right edge inwards, so the load button, cut last, ends up leftmost and
// bounds the info text.
SourcePanel layOutSourcePanel (juce::Rectangle<int> panel)
{
    SourcePanel s;
    auto inner = panel.reduced (10, 7);
    auto header = inner.removeFromTop (26);

    const int titleRight = header.getX() + 96;
    s.full = header.removeFromRight (42);
    header.removeFromRight (4);
    s.play = header.removeFromRight (38);
    header.removeFromRight (4);
    s.normalize = header.removeFromRight (84);
    header.removeFromRight (6);
    s.load = header.removeFromRight (74);

    const int infoLeft = titleRight + 5;
    // The info text fills the space between title and load button: in a 519 wide panel the inner
    // width is 499, load starts at 247 and info at 101, which leaves 141. A narrower panel gives
    // 0, not a negative width.
    s.info = { infoLeft, header.getY(), std::max (0, s.load.getX() - 5 - infoLeft), header.getHeight() };

    inner.removeFromTop (6);
    s.view = inner;
    return s;
}

// The handles come off the right of the title row; the info text gets what remains between them
// and the title.
void layOutTakePanel (Layout& l, juce::Rectangle<int> panel)
{
    auto inner = panel.withTrimmedLeft (10).withTrimmedRight (10).withTrimmedTop (5).withTrimmedBottom (5);
    auto row = inner.removeFromTop (22);
    row.removeFromLeft (156); // the panel title
    l.midiHandle = row.removeFromRight (62);
    row.removeFromRight (6);
    l.audioHandle = row.removeFromRight (68);
    row.removeFromRight (6);
    l.takeInfo = row;

    inner.removeFromTop (3);
    l.takeView = inner;
}

void layOutControlsPanel (Layout& l, juce::Rectangle<int> panel)
{
    auto inner = panel.reduced (10, 8);
    auto row = inner.removeFromTop (28);
    const int left = row.getX();

    l.tempoButton = { left, row.getY(), 46, 28 };
    l.tempoField = { left + 49, row.getY(), 82, 28 };
    l.styleLabel = { left + 152, row.getY(), 62, 28 };
    l.create = row.removeFromRight (140);
    row.removeFromRight (6);
    l.newTakeSelected = row.removeFromRight (180);
    const int styleLeft = left + 214;
    // The style box stretches between its label and the right-hand buttons, so it takes up a
    // change in panel width.
    l.styleBox = { styleLeft, row.getY(), std::max (0, l.newTakeSelected.getX() - 10 - styleLeft), 28 };

    inner.removeFromTop (7);
    l.workflowPanel = inner;

    // The panel lays out its own row; its step buttons go into the details row at the right.
    auto details = layoutWorkflowPanel (l.workflowPanel.withZeroOrigin()).details;
    constexpr int stepWidth = 20, stepGap = 2;
    // Sixteen buttons of 20 with fifteen gaps of 2 make 350. The loop also removes a gap after the
    // last button, when nothing is left to cut.
    const int stepsWidth = stepCount * stepWidth + (stepCount - 1) * stepGap;
    auto steps = details.removeFromRight (stepsWidth);
    for (int i = 0; i < stepCount; ++i)
    {
        l.stepButtons[(size_t) i] = steps.removeFromLeft (stepWidth);
        steps.removeFromLeft (stepGap);
    }
    details.removeFromRight (gap);
    l.workflowDetails = details;
}

void layOutKnobRow (Layout& l, juce::Rectangle<int> row, bool customPattern)
{
    // Integer division drops up to 3 pixels at the right; knobRowSeparators divides the same way,
    // so the lines stay on the cell borders.
    const int cellWidth = row.getWidth() / 4;
    for (int i = 0; i < 4; ++i)
    {
        const int x0 = row.getX() + 10 + cellWidth * i;
        auto& cell = l.knobRow[(size_t) i];
        // Right-aligns the knob in its cell: with a cell width of 262 its right edge is x0 + 242,
        // which leaves 10 before the next cell. Caption and auto button keep to the left.
        cell.knob = { x0 - 108 + std::max (cellWidth - 20, 0), row.getY() + 6, 108, 64 };
        cell.caption = { x0 + 2, row.getY() + 14, 110, 20 };
        cell.autoButton = { x0 + 2, row.getY() - 21 + std::max (row.getHeight() - 12, 0), 62, 23 };
    }

    // Placed in the third cell: 2 * (cellWidth + 5) equals that cell's x0 offset of 10 + 2 *
    // cellWidth. It ends level with the knob's bottom, at row y + 70, and overlaps the fills
    // knob's rectangle.
    l.useSelectedStyle = { row.getX() + 2 * (cellWidth + 5), row.getY() + 64 - 22 + 6, std::max (cellWidth - 20, 0), 22 };
    l.fillsKnobShown = ! customPattern;
    l.fillsCaption = customPattern ? "EXACT RHYTHM" : "FILLS";
}

void layOutAdvanced (Layout& l, juce::Rectangle<int> lower)
{
    // Column 0: Silence, Sensitivity, Variety A; column 1: Timing min, Timing max, Variety B.
    constexpr AdvancedControl columns[2][3] = { { silence, sensitivity, varietyA }, { timingMin, timingMax, varietyB } };

    const int half = lower.getWidth() / 2;
    // With a half of 524 the label gets 140 and the knob 358. For an empty lower panel both clamp
    // to 0, so the cells have no width.
    const int labelWidth = std::max (0, std::min (half - 26, 140));
    const int knobWidth = std::max (0, half - labelWidth - 26);
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < 3; ++r)
        {
            const int x = lower.getX() + 12 + c * half;
            const int y = lower.getY() + 9 + 46 * r;
            auto& cell = l.advanced[(size_t) columns[c][r]];
            cell.label = { x, y, labelWidth, 38 };
            cell.knob = { x + labelWidth, y, knobWidth, 38 };
        }
}

void layOutTransport (Layout& l, juce::Rectangle<int> bar)
{
    // Play and export are cut from the right before the left group, so they keep their widths if
    // the bar gets narrow.
    auto buttons = bar.removeFromTop (32);
    l.exportButton = buttons.removeFromRight (90);
    buttons.removeFromRight (8);
    l.play = buttons.removeFromRight (100);

    l.hostSync = buttons.removeFromLeft (110);
    l.midiTrigger = buttons.removeFromLeft (114);
    l.midiMap = buttons.removeFromLeft (94).reduced (3, 0);
    l.autoRemix = buttons.removeFromLeft (112);
    l.dawMode = buttons.removeFromLeft (130);

    l.status = bar.removeFromBottom (25);
}
} // namespace

// Both shown flags are copied straight from the input; the rectangles are filled in either way, so
// the caller must look at the flags as well.
Layout layOut (Flags flags)
{
    using namespace quimber::editorsize;
    Layout l;

    l.help = { logicalWidth - 94, 15, 30, 30 };
    l.menu = { logicalWidth - 58, 15, 42, 30 };
    l.overlays = { 0, 0, logicalWidth, logicalHeight };

    juce::Rectangle<int> area (0, 0, logicalWidth, logicalHeight);
    area = area.withTrimmedLeft (16).withTrimmedRight (16);
    area.removeFromTop (headerHeight);
    layOutTransport (l, area.removeFromBottom (transportHeight));
    area.removeFromBottom (gap);
    area.removeFromTop (gap);

    auto sourceRow = area.removeFromTop (sourceRowHeight);
    l.panels[sourceAPanel] = sourceRow.removeFromLeft ((sourceRow.getWidth() - 10) / 2);
    sourceRow.removeFromLeft (10);
    l.panels[sourceBPanel] = sourceRow;
    for (int i = 0; i < 2; ++i)
        l.sources[(size_t) i] = layOutSourcePanel (l.panels[(size_t) i]);
    area.removeFromTop (gap);

    // The curve editor's height wins when both flags are set.
    const int lowerHeight = flags.curvesPanel ? curvesLowerHeight : flags.advanced ? advancedLowerHeight : 0;
    const int extra = (flags.curvesPanel || flags.advanced) ? 1 : 0;

    const int remaining = area.getHeight();
    // The take panel gets the rest: with 548 remaining and 274 for the fixed rows and gaps, it is
    // 274 high alone, 110 above the advanced controls (8 + 156 less) and 78 above the curve editor
    // (8 + 188 less). A new row below it must be counted here too.
    const int takeHeight = std::min (remaining, remaining - gap * extra - lowerHeight - (controlsHeight + gap + knobRowHeight + gap));
    l.panels[takePanel] = area.removeFromTop (std::max (0, takeHeight));
    layOutTakePanel (l, l.panels[takePanel]);

    area.removeFromTop (gap);
    l.panels[controlsPanel] = area.removeFromTop (controlsHeight);
    layOutControlsPanel (l, l.panels[controlsPanel]);

    area.removeFromTop (gap);
    l.panels[knobRowPanel] = area.removeFromTop (knobRowHeight);
    layOutKnobRow (l, l.panels[knobRowPanel], flags.customPattern);

    if (extra == 1)
    {
        area.removeFromTop (gap);
        // Takes all that is left, which equals lowerHeight as long as the take height was not
        // clamped.
        l.panels[lowerPanel] = area;
    }

    l.curveEditor = l.panels[lowerPanel];
    l.curveEditorShown = flags.curvesPanel;
    layOutAdvanced (l, l.panels[lowerPanel]);
    l.advancedShown = flags.advanced;
    return l;
}

std::array<int, 3> knobRowSeparators (juce::Rectangle<int> knobRow)
{
    const int cell = knobRow.getWidth() / 4;
    return { knobRow.getX() + cell, knobRow.getX() + 2 * cell, knobRow.getX() + 3 * cell };
}
} // namespace quimber::mainlayout
