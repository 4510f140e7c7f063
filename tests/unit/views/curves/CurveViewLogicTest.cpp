/*
 * Checks the curve editor's plain functions without building the editor: value and position texts,
 * parsing of typed entries, grid snapping, the mapping between screen and curve, the point menu
 * and the layout of the controls. The table-driven tests name the current row with SCOPED_TRACE,
 * so a failure shows which case broke. Timing values run from -1 to 1 and are scaled to
 * milliseconds by a TimingRange, while the other values are shown in percent.
 */
#include <gtest/gtest.h>

#include "views/curves/CurveEditorLayout.h"
#include "views/curves/CurvePlot.h"
#include "views/curves/CurvePointMenu.h"
#include "views/curves/CurveValueText.h"

using namespace quimber;

TEST (CurveValueText, DisplayValuesAndTheirInverse)
{
    // The two ends differ, so scaling by the wrong side would show: -0.5 is half of -0.8, while
    // 1.0 is the full 0.6.
    const TimingRange range { -0.8, 0.6 };
    struct Case { double value; bool timing; const char* text; double shown; };
    // The text is rounded but the number is not: 1.234 reads "123 %" and still displays as 123.4.
    // Negative zero must print without a minus sign.
    const Case cases[] = {
        { 1.0, false, "100 %", 100.0 },   { 0.0, false, "0 %", 0.0 },
        { 1.234, false, "123 %", 123.4 }, { 2.0, false, "200 %", 200.0 },
        { -1.0, true, "-0.80 ms", -0.8 }, { -0.5, true, "-0.40 ms", -0.4 },
        { 1.0, true, "0.60 ms", 0.6 },    { 0.0, true, "0.00 ms", 0.0 },
        { -0.0, true, "0.00 ms", 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (formatCurveValue (c.value, c.timing, range), c.text);
        EXPECT_NEAR (curveValueToDisplay (c.value, c.timing, range), c.shown, 1e-12);
        EXPECT_NEAR (displayToCurveValue (c.shown, c.timing, range), c.value, 1e-12);
    }

    // Each side of the timing range scales on its own; a closed side maps to 0.
    EXPECT_DOUBLE_EQ (displayToCurveValue (-0.4, true, { -0.8, 0.8 }), -0.5);
    // A side whose end is 0 has no width to divide by, so the result is 0 and not an infinity.
    EXPECT_EQ (displayToCurveValue (-0.4, true, { 0.0, 0.8 }), 0.0);
    EXPECT_EQ (displayToCurveValue (0.4, true, { -0.8, 0.0 }), 0.0);
}

TEST (CurveValueText, DialogEntriesReadOnlyAsWholeFiniteNumbers)
{
    struct Case { const char* text; bool ok; double value; };
    // White space around the entry, a % or ms unit, a sign, a missing digit on one side of the
    // decimal point and an exponent are accepted. Text left over after the number rejects the
    // entry, as do hex, infinity, NaN, a decimal comma and 1e999, which is too large for a double.
    const Case cases[] = {
        { "25%", true, 25.0 },      { " 25 % ", true, 25.0 },   { "-0.4ms", true, -0.4 },
        { "-0.4 ms", true, -0.4 },  { "+.5", true, 0.5 },       { "12.", true, 12.0 },
        { "1e2", true, 100.0 },     { "3\t", true, 3.0 },       { "0", true, 0.0 },
        { "", false, 0 },           { "   ", false, 0 },        { "%", false, 0 },
        { "ms", false, 0 },         { "abc", false, 0 },        { "12abc", false, 0 },
        { "1 2", false, 0 },        { "-", false, 0 },          { ".", false, 0 },
        { "1e", false, 0 },         { "0x10", false, 0 },       { "inf", false, 0 },
        { "nan", false, 0 },        { "1e999", false, 0 },      { "1,5", false, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // A marker value: a failed parse must leave the output as it was, not set it to 0.
        double value = -123.0;
        EXPECT_EQ (parseCurveEntry (c.text, value), c.ok);
        EXPECT_EQ (value, c.ok ? c.value : -123.0);
    }
}

TEST (CurveValueText, PositionsBeatLabelsAndInfoLines)
{
    EXPECT_EQ (curvePositionText (1.0, 8.0), "End");
    EXPECT_EQ (curvePositionText (0.0, 8.0), "Bar 1 / Beat 1.00");
    // 0.5625 of 8 beats is 4.5 beats. With four beats to a bar that is half a beat into bar 2, and
    // beats count from 1, hence 1.50.
    EXPECT_EQ (curvePositionText (0.5625, 8.0), "Bar 2 / Beat 1.50");
    EXPECT_EQ (curvePositionText (0.75, 4.0), "Bar 1 / Beat 4.00");

    EXPECT_EQ (curveBeatLabel (0, 8), "1.1");
    // Index 6 is one full bar plus 2 beats, counted from 1 as 2.3. An index equal to the beat
    // count is the end of the take, not the start of bar 3.
    EXPECT_EQ (curveBeatLabel (6, 8), "2.3");
    EXPECT_EQ (curveBeatLabel (8, 8), "End");

    const TimingRange range { -0.8, 1.26 };
    EXPECT_EQ (curveInfoText (false, true, 1, range), "");
    EXPECT_EQ (curveInfoText (true, true, 1, range), "Updating live audio");
    EXPECT_EQ (curveInfoText (true, false, 0, range), "Event level and MIDI velocity");
    EXPECT_EQ (curveInfoText (true, false, 1, range), "Advanced range  -0.8 to 1.3 ms");
    EXPECT_EQ (curveInfoText (true, false, 2, range), "100% keeps every event in this take");
}

TEST (CurvePlot, SnappingByTable)
{
    struct Case { double x; int snap; bool alt; double beats; double expected; };
    // The grid has snap * beats / 4 steps and x goes to the nearest one: 0.3 * 24 = 7.2 gives
    // 7/24. In the last row 0.999 * 32 = 31.97 rounds to the final step, x = 1.
    const Case cases[] = {
        { 0.3, 16, false, 4.0, 5.0 / 16.0 },  // 16 steps over 4 beats
        { 0.3, 16, false, 6.0, 7.0 / 24.0 },  // 24 steps over 6 beats
        { 0.3, 16, false, 1.0, 0.25 },        // 4 steps over 1 beat
        { 0.3, 4, false, 1.0, 0.0 },          // one step per beat: 0 or 1
        { 0.6, 4, false, 1.0, 1.0 },
        { 0.3, 32, false, 4.0, 10.0 / 32.0 },
        { 0.3, 0, false, 4.0, 0.3 },          // snap off: free
        { 0.3, 0, true, 4.0, 5.0 / 16.0 },    // Alt with snap off snaps to 16
        { 0.3, 16, true, 4.0, 0.3 },          // Alt with snap on moves freely
        { 0.999, 8, false, 16.0, 1.0 },       // clamped to the take
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.x << " snap " << c.snap << " alt " << c.alt << " beats " << c.beats);
        EXPECT_DOUBLE_EQ (snapCurveX (c.x, c.snap, c.alt, c.beats), c.expected);
    }
}

TEST (CurvePlot, GeometryAndHits)
{
    Curve timing (Curve::timingType, true);
    timing.points = { { 0.0, 0.0 }, { 0.5, 0.5 }, { 0.52, 0.5 }, { 1.0, 0.0 } };

    // 461 x 225 graph: plot 48..448 wide 400, 7..207 high 200.
    const auto plot = CurvePlot::forCurve ({ 0.0f, 0.0f, 461.0f, 225.0f }, timing);
    // The margins are 48 px left, 13 right, 7 top and 18 bottom. Timing covers -1 to 1 over 200
    // px, so a unit is 100 px and value 0.5 lies at 107 - 50 = 57.
    EXPECT_EQ (plot.area, juce::Rectangle<float> (48.0f, 7.0f, 400.0f, 200.0f));
    EXPECT_EQ (plot.toScreen (0.5, 0.5), juce::Point<float> (248.0f, 57.0f));
    const auto back = plot.toCurve ({ 248.0f, 57.0f });
    EXPECT_DOUBLE_EQ (back.x, 0.5);
    EXPECT_DOUBLE_EQ (back.y, 0.5);
    EXPECT_EQ (plot.toCurve ({ -50.0f, 500.0f }).x, 0.0);
    EXPECT_EQ (plot.toCurve ({ -50.0f, 500.0f }).y, -1.0);

    // Points 8 px apart at (248, 57) and (256, 57): the nearer wins, the first on a tie.
    EXPECT_EQ (plot.findPointAt (timing, { 250.0f, 57.0f }), 1);
    EXPECT_EQ (plot.findPointAt (timing, { 255.0f, 57.0f }), 2);
    EXPECT_EQ (plot.findPointAt (timing, { 252.0f, 57.0f }), 1);
    EXPECT_EQ (plot.findPointAt (timing, { 248.0f, 67.0f }), -1); // exactly 10 px: not a hit
    EXPECT_EQ (plot.findPointAt (timing, { 248.0f, 66.9f }), 1);

    // The line at x = 0.25 is at value 0.25 (y = 82): within 10 px vertically is a hit.
    EXPECT_TRUE (plot.hitsLine (timing, { 148.0f, 92.0f }));
    // The line's reach includes its limit, 92 - 82 = 10, whereas a point's radius leaves out
    // exactly 10 px.
    EXPECT_FALSE (plot.hitsLine (timing, { 148.0f, 92.5f }));

    EXPECT_TRUE (plot.acceptsPress ({ 41.0f, 1.0f }));
    EXPECT_FALSE (plot.acceptsPress ({ 39.0f, 100.0f }));
    EXPECT_FALSE (plot.acceptsPress ({ 200.0f, 216.0f }));

    // A graph smaller than its margins has an empty plot, not a negative one.
    const auto tiny = CurvePlot::forCurve ({ 0.0f, 0.0f, 30.0f, 10.0f }, timing);
    EXPECT_EQ (tiny.area.getWidth(), 0.0f);
    EXPECT_EQ (tiny.area.getHeight(), 0.0f);
}

TEST (CurvePointMenu, ItemsAndDecoding)
{
    struct Case { int selected; int shape; bool deleteEnabled; bool exactEnabled; int ticked; };
    // The menu is built for 4 points, so indices 0 and 3 are the ends. The ticked id is the shape
    // plus 3.
    const Case cases[] = {
        { 1, 0, true, true, 3 },   // inner point
        { 0, 1, false, true, 4 },  // end points cannot be deleted
        { 3, 2, false, true, 5 },
        { -1, 0, false, false, 3 }, // nothing selected
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.selected);
        const auto menu = createCurvePointMenu (c.selected, 4, c.shape);
        std::vector<std::tuple<int, juce::String, bool, bool>> items;
        int separators = 0;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSeparator)
                ++separators;
            else
                items.emplace_back (item.itemID, item.text, item.isEnabled, item.isTicked);
        }
        ASSERT_EQ (items.size(), 6u);
        EXPECT_EQ (separators, 1);
        const char* texts[] = { "Delete point", "Exact value...", "Linear", "Smooth", "Step", "Reset active curve" };
        for (int i = 0; i < 6; ++i)
        {
            // Ids start at 1 because JUCE reports 0 for a dismissed menu. The decode table below
            // relies on the same order.
            EXPECT_EQ (std::get<0> (items[(size_t) i]), i + 1);
            EXPECT_EQ (std::get<1> (items[(size_t) i]), texts[i]);
            EXPECT_EQ (std::get<3> (items[(size_t) i]), i + 1 == c.ticked);
        }
        EXPECT_EQ (std::get<2> (items[0]), c.deleteEnabled);
        EXPECT_EQ (std::get<2> (items[1]), c.exactEnabled);
        // The shapes and the reset act on the whole curve, so they stay enabled with no point
        // selected.
        for (int i = 2; i < 6; ++i)
            EXPECT_TRUE (std::get<2> (items[(size_t) i]));
    }

    using Action = CurvePointMenuChoice::Action;
    struct Decode { int id; Action action; int shape; };
    // Ids 3 to 5 decode to shape id - 3. Ids outside the menu, such as 7 and -1, become none.
    const Decode decodes[] = {
        { 0, Action::none, 0 },      { 1, Action::deletePoint, 0 }, { 2, Action::exactValue, 0 },
        { 3, Action::setShape, 0 },  { 4, Action::setShape, 1 },    { 5, Action::setShape, 2 },
        { 6, Action::resetCurve, 0 }, { 7, Action::none, 0 },       { -1, Action::none, 0 },
    };
    for (const auto& d : decodes)
    {
        SCOPED_TRACE (d.id);
        const auto choice = decodeCurvePointMenuResult (d.id);
        EXPECT_EQ (choice.action, d.action);
        EXPECT_EQ (choice.shape, d.shape);
    }
}

TEST (CurveEditorLayout, SlotsFromBothEnds)
{
    // Wide enough for every slot: tabs from the left after the title, the rest from the right.
    const auto wide = layoutCurveEditor ({ 0, 0, 1000, 300 });
    EXPECT_EQ (wide.title, juce::Rectangle<int> (10, 6, 114, 26));
    EXPECT_EQ (wide.tabs[0], juce::Rectangle<int> (126, 6, 137, 26));
    EXPECT_EQ (wide.tabs[1], juce::Rectangle<int> (267, 6, 83, 26));
    EXPECT_EQ (wide.tabs[2], juce::Rectangle<int> (354, 6, 84, 26));
    // The right-hand slots are placed from the right edge inwards: live ends at 988, 12 px short
    // of it, and reset ends at 910, 4 px before live begins.
    EXPECT_EQ (wide.live, juce::Rectangle<int> (914, 6, 74, 26));
    EXPECT_EQ (wide.reset, juce::Rectangle<int> (845, 6, 65, 26));
    EXPECT_EQ (wide.snap, juce::Rectangle<int> (737, 6, 104, 26));
    EXPECT_EQ (wide.draw, juce::Rectangle<int> (666, 6, 67, 26));
    EXPECT_EQ (wide.pointer, juce::Rectangle<int> (577, 6, 85, 26));
    EXPECT_EQ (wide.info, juce::Rectangle<int> (58, 276, 932, 18));
    EXPECT_EQ (wide.graph, juce::Rectangle<int> (10, 35, 980, 241));

    // Too narrow: later slots get what is left, never a negative size.
    const auto narrow = layoutCurveEditor ({ 0, 0, 300, 20 });
    // Tab 1 starts at 267 and the row ends 12 px before the edge, at 288, which leaves 21 px.
    // Nothing remains for tab 2 or the pointer button.
    EXPECT_EQ (narrow.tabs[1].getWidth(), 21);
    EXPECT_EQ (narrow.tabs[2].getWidth(), 0);
    EXPECT_EQ (narrow.pointer.getWidth(), 0);
    EXPECT_GE (narrow.info.getHeight(), 0);
    EXPECT_EQ (narrow.graph.getHeight(), 0);
}
