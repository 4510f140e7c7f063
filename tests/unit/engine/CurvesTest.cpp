/*
 * Checks how the engine's curves are evaluated, defaulted, read from value trees and written back.
 * Tests build curves in code with makeCurve, which skips the reader's checks, or as XML text that
 * parseTree turns into a tree for readCurve, LiveCurves::fromValueTree or EventCurves::readFrom.
 * The expected results follow one rule: a curve is taken whole or replaced by the default of its
 * type, while the containers fall back part by part. viaXml and viaBinary carry a written tree
 * through both storage forms, and curves are compared exactly afterwards. The tests share no
 * state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "engine/curves/Curves.h"
#include "engine/curves/EventCurves.h"
#include "engine/curves/LiveCurves.h"

#include <cmath>
#include <limits>

using quimber::Curve;
using quimber::CurvePoint;
using quimber::EventCurves;
using quimber::LiveCurves;

namespace
{
// Comparisons with NaN are false, so an x of NaN tests that evaluation still lands on a defined
// branch. The table expects the first point's value for it.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Sets shape and points directly after construction, so a test can hold what the reader would
// refuse, such as an empty curve or a single point.
Curve makeCurve (int type, bool live, int shape, std::vector<CurvePoint> points)
{
    Curve c (type, live);
    c.shape = shape;
    c.points = std::move (points);
    return c;
}

// Malformed XML gives an invalid tree. The reader tests assert isValid first, because a reader
// that falls back to defaults could otherwise hide a typing slip in a fixture.
juce::ValueTree parseTree (const juce::String& xml)
{
    auto element = juce::parseXML (xml);
    return element != nullptr ? juce::ValueTree::fromXml (*element) : juce::ValueTree();
}

// Through XML text and back, as stored trees travel.
juce::ValueTree viaXml (const juce::ValueTree& tree)
{
    // Properties come back as strings, so the reader has to parse the numbers again.
    return parseTree (tree.toXmlString());
}

// Keeps the type of each stored var, unlike XML, so ints, doubles, bools and arrays reach the
// reader as themselves.
juce::ValueTree viaBinary (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return juce::ValueTree::readFromData (out.getData(), out.getDataSize());
}

// Builds points evenly spaced from x = 0 to x = 1, all at y = 1, so that their number is the only
// thing a reader can object to. For 9 points the step is 1/8 and the last x is 8/8, exactly 1.
juce::String pointsXml (int count)
{
    juce::String s;
    // A single point would divide 0 by 0, hence the separate branch. A count of 0 returns an empty
    // string.
    for (int i = 0; i < count; ++i)
        s << "<Point x=\"" << (count > 1 ? (double) i / (count - 1) : 0.0) << "\" y=\"1\"/>";
    return s;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Evaluation

TEST (Curves, EvaluationPerShape)
{
    // Shape 0 is linear, 1 eases in and out, and 2 holds the left point until the next one is
    // reached. The eased value is 3t^2 - 2t^3 for the position t inside the segment: at t = 0.25
    // that is 0.1875 - 0.03125 = 0.15625.
    struct Case { int shape; double x; double expected; };

    // Points (0, 0), (1, 1).
    const Case ramp[] = {
        { 0, 0.5, 0.5 }, { 1, 0.5, 0.5 }, { 2, 0.5, 0.0 },
        { 0, 0.25, 0.25 }, { 1, 0.25, 0.15625 }, { 2, 0.25, 0.0 },
        { 0, 0.0, 0.0 }, { 1, 0.0, 0.0 }, { 2, 0.0, 0.0 },
        { 0, -3.0, 0.0 }, { 1, -3.0, 0.0 }, { 2, -3.0, 0.0 },
        { 0, notANumber, 0.0 }, { 1, notANumber, 0.0 }, { 2, notANumber, 0.0 },
        { 0, 1.0, 1.0 }, { 1, 1.0, 1.0 }, { 2, 1.0, 1.0 },
        { 0, 7.5, 1.0 }, { 1, 7.5, 1.0 }, { 2, 7.5, 1.0 },
        { 0, infinity, 1.0 }, { 2, -infinity, 0.0 },
    };

    // Outside 0 to 1 the end values hold, infinities included: -3 gives 0 and 7.5 gives 1.
    for (const auto& c : ramp)
    {
        const auto curve = makeCurve (Curve::accentType, false, c.shape, { { 0, 0 }, { 1, 1 } });
        EXPECT_DOUBLE_EQ (curve.valueAt (c.x), c.expected) << "shape " << c.shape << " x " << c.x;
    }

    // Points (0, 0), (0.5, 2), (1, 1): segment choice and the step's hold-left rule.
    const Case multi[] = {
        { 0, 0.125, 0.5 }, { 1, 0.125, 0.3125 }, { 2, 0.125, 0.0 },
        { 0, 0.5, 2.0 }, { 1, 0.5, 2.0 }, { 2, 0.5, 2.0 },
        { 2, 0.4999, 0.0 },
        { 0, 0.75, 1.5 }, { 1, 0.75, 1.5 }, { 2, 0.75, 2.0 },
        { 1, 0.875, 2.0 - 0.84375 }, { 2, 0.9999, 2.0 },
    };

    // At x = 0.125 the segment is 0.5 wide, so t = 0.25 and the eased result is 0.15625 * 2 =
    // 0.3125. At x = 0.875 the second segment gives t = 0.75 and has fallen from 2 by 0.84375. At
    // x = 0.5 itself the step already shows the middle point's 2.
    for (const auto& c : multi)
    {
        const auto curve = makeCurve (Curve::accentType, false, c.shape, { { 0, 0 }, { 0.5, 2 }, { 1, 1 } });
        EXPECT_DOUBLE_EQ (curve.valueAt (c.x), c.expected) << "shape " << c.shape << " x " << c.x;
    }
}

// One point acts as a constant for all three shapes, on both sides of its x. The comparison is
// exact because interpolation has nothing to add to the value.
TEST (Curves, DegenerateCurvesEvaluate)
{
    for (int shape : { 0, 1, 2 })
    {
        const auto single = makeCurve (Curve::timingType, false, shape, { { 0.3, -0.4 } });
        for (double x : { 0.0, 0.2, 0.3, 0.9, 1.0 })
            EXPECT_EQ (single.valueAt (x), -0.4);
    }

    // No points: the neutral value of the type.
    EXPECT_EQ (makeCurve (Curve::timingType, true, 0, {}).valueAt (0.5), 0.0);
    // Neutral is 1 for accent and density but 0 for timing, so a curve without points stands for
    // no change.
    EXPECT_EQ (makeCurve (Curve::accentType, true, 1, {}).valueAt (0.5), 1.0);
    EXPECT_EQ (makeCurve (Curve::densityType, false, 2, {}).valueAt (0.5), 1.0);
}

// The live flag changes two things in this table: the point limit, 129 against 8, and the upper
// bound of density, 1 against 2. The reader tests below probe the same bounds, so a change here
// has to be carried over to them.
TEST (Curves, LimitsAndDefaults)
{
    struct Row { int type; bool live; double neutral, lowest, highest; int maxPoints; };
    const Row rows[] = {
        { 0, false, 1, 0, 2, 8 },   { 1, false, 0, -1, 1, 8 },   { 2, false, 1, 0, 2, 8 },
        { 0, true, 1, 0, 2, 129 },  { 1, true, 0, -1, 1, 129 },  { 2, true, 1, 0, 1, 129 },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.type) + (r.live ? " live" : " event"));
        const Curve c (r.type, r.live);
        EXPECT_EQ (c.getNeutralValue(), r.neutral);
        EXPECT_EQ (c.getMinValue(), r.lowest);
        EXPECT_EQ (c.getMaxValue(), r.highest);
        EXPECT_EQ (c.getMaxPoints(), r.maxPoints);
        // A fresh curve has a point at both ends, as the reader demands of stored curves, and it
        // has to be neutral so that unedited data changes nothing.
        EXPECT_EQ (c.points, (std::vector<CurvePoint> { { 0, r.neutral }, { 1, r.neutral } }));
        EXPECT_TRUE (c.isNeutral());
    }

    const Curve plain;
    EXPECT_EQ (plain.type, 0);
    EXPECT_EQ (plain.shape, 0);
    EXPECT_FALSE (plain.liveRange);
    EXPECT_EQ (plain.points, (std::vector<CurvePoint> { { 0, 1 }, { 1, 1 } }));

    // The index in the returned array equals the type, and the curves use the event limits, not
    // the live ones.
    const auto defaults = quimber::makeDefaultCurves();
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ (defaults[(size_t) t], Curve (t, false));

    // A reset replaces the points alone. The timing type puts them at 0, while shape 2 and the
    // live flag stay as they were.
    auto edited = makeCurve (Curve::timingType, true, 2, { { 0, 0.5 }, { 0.4, -1 }, { 1, 0.25 } });
    edited.resetToDefault();
    EXPECT_EQ (edited, makeCurve (Curve::timingType, true, 2, { { 0, 0 }, { 1, 0 } }));
}

// Neutrality is an exact test without tolerance: a deviation of 1e-12 in a middle point already
// counts. It is measured against the curve's own type, so a density curve flat at 0 is not neutral
// although a timing curve flat at 0 is.
TEST (Curves, Neutrality)
{
    EXPECT_TRUE (makeCurve (0, false, 0, {}).isNeutral());
    EXPECT_TRUE (makeCurve (1, false, 0, { { 0, 0 }, { 0.5, 0 }, { 1, 0 } }).isNeutral());
    EXPECT_FALSE (makeCurve (1, false, 0, { { 0, 0 }, { 0.5, 1e-12 }, { 1, 0 } }).isNeutral());
    EXPECT_FALSE (makeCurve (0, false, 0, { { 0, 1 }, { 1, 1.0000001 } }).isNeutral());
    EXPECT_FALSE (makeCurve (2, true, 0, { { 0, 0 }, { 1, 0 } }).isNeutral());
}

// ---------------------------------------------------------------------------------------------
// Reading one curve

TEST (Curves, ReaderAcceptsValidCurves)
{
    // type and live serve both as arguments of readCurve and as expected results, because the
    // caller says which kind of curve it wants and the XML holds no live flag.
    struct Case { const char* xml; int type; bool live; int shape; std::vector<CurvePoint> points; };
    const Case cases[] = {
        { R"(<Curve type="0"><Point x="0" y="0.5"/><Point x="1" y="2"/></Curve>)", 0, false, 0, { { 0, 0.5 }, { 1, 2 } } },
        { R"(<Curve type="1"><Point x="0" y="-1"/><Point x="0.5" y="1"/><Point x="1" y="0"/></Curve>)", 1, true, 0, { { 0, -1 }, { 0.5, 1 }, { 1, 0 } } },
        // An event density curve may rise to 2.
        { R"(<Curve type="2"><Point x="0" y="1.5"/><Point x="1" y="0"/></Curve>)", 2, false, 0, { { 0, 1.5 }, { 1, 0 } } },
        // Missing y reads the neutral value.
        { R"(<Curve type="1"><Point x="0"/><Point x="1" y="0.25"/></Curve>)", 1, false, 0, { { 0, 0 }, { 1, 0.25 } } },
        { R"(<Curve type="0"><Point x="0"/><Point x="1"/></Curve>)", 0, true, 0, { { 0, 1 }, { 1, 1 } } },
        // Spacing of exactly 0.0001 (as binary values 0.0001 and 0.0002 differ by slightly more).
        { R"(<Curve type="0"><Point x="0" y="1"/><Point x="0.0001" y="0"/><Point x="1" y="1"/></Curve>)", 0, false, 0, { { 0, 1 }, { 0.0001, 0 }, { 1, 1 } } },
        // Live curves read their shape, clamped to 0..2; event curves ignore it.
        { R"(<Curve type="0" shape="1"><Point x="0" y="1"/><Point x="1" y="1"/></Curve>)", 0, true, 1, { { 0, 1 }, { 1, 1 } } },
        { R"(<Curve type="0" shape="7"><Point x="0" y="1"/><Point x="1" y="1"/></Curve>)", 0, true, 2, { { 0, 1 }, { 1, 1 } } },
        { R"(<Curve type="0" shape="-3"><Point x="0" y="1"/><Point x="1" y="1"/></Curve>)", 0, true, 0, { { 0, 1 }, { 1, 1 } } },
        { R"(<Curve type="0" shape="two"><Point x="0" y="1"/><Point x="1" y="1"/></Curve>)", 0, true, 0, { { 0, 1 }, { 1, 1 } } },
        { R"(<Curve type="0" shape="2"><Point x="0" y="1"/><Point x="1" y="1"/></Curve>)", 0, false, 0, { { 0, 1 }, { 1, 1 } } },
        // Number text with surrounding blanks and an exponent.
        { R"(<Curve type=" 2 "><Point x="0.0e0" y=" 2.5E-1"/><Point x="1" y="+1"/></Curve>)", 2, true, 0, { { 0, 0.25 }, { 1, 1 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xml);
        const auto tree = parseTree (c.xml);
        ASSERT_TRUE (tree.isValid());
        const auto curve = quimber::readCurve (tree, c.type, c.live);
        EXPECT_EQ (curve.type, c.type);
        EXPECT_EQ (curve.liveRange, c.live);
        EXPECT_EQ (curve.shape, c.shape);
        // Exact comparison also checks the number parsing: the text 0.0001 must give the same
        // double as the literal, and 2.5E-1 must give 0.25.
        EXPECT_EQ (curve.points, c.points);
    }
}

// A single fault discards the curve, and the result is the default for the requested type and
// range. Good points are not kept and a bad value is not clamped, in contrast to shape in the test
// above, where 7 becomes 2.
TEST (Curves, ReaderRefusesMalformedCurvesAsAWhole)
{
    // Spacing and values are legal in these, so only the count decides: 9 is one more than an
    // event curve may hold, 130 is one more than a live curve may hold, and 129 is the live limit
    // itself.
    const juce::String nine = pointsXml (9), many = pointsXml (130), most = pointsXml (129);

    struct Case { juce::String xml; int type; bool live; };
    // -1e999 is too large for a double and so counts as non-finite. 4294967296 is 2^32, which
    // would become 0, the requested type, if it were narrowed to 32 bits before the check. A gap
    // of 0.00005 lies below the smallest spacing of 0.0001, and points at 0.6 and then 0.4 break
    // the ascending order.
    const Case cases[] = {
        // Non-finite or unreadable numbers.
        { R"(<Curve type="0"><Point x="0" y="nan"/><Point x="1" y="1"/></Curve>)", 0, true },
        { R"(<Curve type="0"><Point x="0" y="inf"/><Point x="1" y="1"/></Curve>)", 0, false },
        { R"(<Curve type="1"><Point x="0" y="-1e999"/><Point x="1" y="0"/></Curve>)", 1, false },
        { R"(<Curve type="0"><Point x="NaN" y="1"/><Point x="1" y="1"/></Curve>)", 0, false },
        { R"(<Curve type="0"><Point x="0" y="abc"/><Point x="1" y="1"/></Curve>)", 0, false },
        { R"(<Curve type="0"><Point x="0" y=""/><Point x="1" y="1"/></Curve>)", 0, false },
        { R"(<Curve type="0"><Point x="0" y="1.5x"/><Point x="1" y="1"/></Curve>)", 0, false },
        { R"(<Curve type="0"><Point x="0x0" y="1"/><Point x="1" y="1"/></Curve>)", 0, false },
        // Missing fields.
        { R"(<Curve type="0"><Point y="1"/><Point x="1" y="1"/></Curve>)", 0, false },
        { R"(<Curve><Point x="0" y="1"/><Point x="1" y="1"/></Curve>)", 0, false },
        // Wrong element types or curve type.
        { R"(<Curves type="0"><Point x="0" y="0.5"/><Point x="1" y="1"/></Curves>)", 0, false },
        { R"(<Curve type="0"><Point x="0" y="0.5"/><Pt x="1" y="1"/></Curve>)", 0, false },
        { R"(<Curve type="1"><Point x="0" y="0.5"/><Point x="1" y="1"/></Curve>)", 0, false },
        { R"(<Curve type="zero"><Point x="0" y="0.5"/><Point x="1" y="1"/></Curve>)", 0, false },
        { R"(<Curve type="0.5"><Point x="0" y="0.5"/><Point x="1" y="1"/></Curve>)", 0, false },
        { R"(<Curve type="4294967296"><Point x="0" y="0.5"/><Point x="1" y="1"/></Curve>)", 0, false },
        // Point counts.
        { R"(<Curve type="0"><Point x="0" y="0.5"/></Curve>)", 0, true },
        { "<Curve type=\"0\">" + nine + "</Curve>", 0, false },
        { "<Curve type=\"0\">" + many + "</Curve>", 0, true },
        { "<Curve type=\"0\">" + many + "</Curve>", 0, false },
        // Ends and spacing.
        { R"(<Curve type="0"><Point x="0.1" y="0.5"/><Point x="1" y="1"/></Curve>)", 0, false },
        { R"(<Curve type="0"><Point x="0" y="0.5"/><Point x="0.5" y="1"/><Point x="0.9999" y="1"/></Curve>)", 0, false },
        { R"(<Curve type="0"><Point x="0" y="0.5"/><Point x="0.00005" y="1"/><Point x="1" y="1"/></Curve>)", 0, false },
        { R"(<Curve type="0"><Point x="0" y="0.5"/><Point x="0.6" y="1"/><Point x="0.4" y="1"/><Point x="1" y="1"/></Curve>)", 0, false },
        { R"(<Curve type="0"><Point x="0" y="0.5"/><Point x="1.5" y="1"/><Point x="1" y="1"/></Curve>)", 0, false },
        { R"(<Curve type="0"><Point x="-0.5" y="0.5"/><Point x="0" y="1"/><Point x="1" y="1"/></Curve>)", 0, false },
        // Values outside the row.
        { R"(<Curve type="2"><Point x="0" y="1.5"/><Point x="1" y="1"/></Curve>)", 2, true },
        { R"(<Curve type="0"><Point x="0" y="2.01"/><Point x="1" y="1"/></Curve>)", 0, false },
        { R"(<Curve type="0"><Point x="0" y="-0.01"/><Point x="1" y="1"/></Curve>)", 0, true },
        { R"(<Curve type="1"><Point x="0" y="-1.01"/><Point x="1" y="0"/></Curve>)", 1, false },
        { R"(<Curve type="1"><Point x="0" y="1.01"/><Point x="1" y="0"/></Curve>)", 1, true },
    };

    for (const auto& c : cases)
    {
        // Cuts the trace text, as a curve of 130 points would flood the output.
        SCOPED_TRACE (c.xml.substring (0, 160));
        const auto tree = parseTree (c.xml);
        ASSERT_TRUE (tree.isValid());
        const auto curve = quimber::readCurve (tree, c.type, c.live);
        EXPECT_EQ (curve, Curve (c.type, c.live));
    }

    // The largest live curve is accepted; the same count is too many for an event curve.
    const auto most129 = parseTree ("<Curve type=\"0\">" + most + "</Curve>");
    EXPECT_EQ (quimber::readCurve (most129, 0, true).points.size(), 129u);
    // The same nine points were refused for an event curve above, so the limit follows the live
    // argument and not the data.
    EXPECT_EQ (quimber::readCurve (parseTree ("<Curve type=\"0\">" + nine + "</Curve>"), 0, true).points.size(), 9u);
}

// XML turns values into strings, so a binary trip is used here to bring arrays, blocks and bools
// to the reader with their types intact.
TEST (Curves, ReaderRefusesWrongTypedValuesInBinaryTrees)
{
    // Varies the first point alone and keeps the type and the second point valid, so a refusal can
    // only come from the x or y passed in.
    auto make = [] (const juce::var& x, const juce::var& y)
    {
        juce::ValueTree t ("Curve");
        t.setProperty ("type", 0, nullptr);
        juce::ValueTree a ("Point"), b ("Point");
        a.setProperty ("x", x, nullptr);
        a.setProperty ("y", y, nullptr);
        b.setProperty ("x", 1.0, nullptr);
        b.setProperty ("y", 1.0, nullptr);
        t.appendChild (a, nullptr);
        t.appendChild (b, nullptr);
        return t;
    };

    juce::MemoryBlock block ("\x01\x02", 2);
    // Rows hold x, then y. NaN and infinity arrive as ordinary doubles here, so the finite check
    // must also cover numbers that needed no parsing.
    const juce::var refused[][2] = {
        { 0.0, notANumber }, { 0.0, infinity }, { notANumber, 1.0 },
        { 0.0, juce::var (juce::Array<juce::var> { 1.0 }) },
        { 0.0, juce::var (block) },
        { 0.0, juce::var (true) },
    };

    for (const auto& r : refused)
        EXPECT_EQ (quimber::readCurve (viaBinary (make (r[0], r[1])), 0, false), Curve (0, false)) << r[1].toString();

    // Numbers stored as numbers, including an integral int64, are read.
    const auto accepted = quimber::readCurve (viaBinary (make (juce::var ((juce::int64) 0), 0.75)), 0, false);
    // The int64 0 ends up as the double 0 in the point, so the stored number type leaves no trace
    // in the curve.
    EXPECT_EQ (accepted.points, (std::vector<CurvePoint> { { 0, 0.75 }, { 1, 1 } }));
}

// ---------------------------------------------------------------------------------------------
// Live curves

namespace
{
// Departs from the defaults in bypass, snap and the points of all three curves, so a field lost on
// the way shows up in a comparison. Values such as 0.3333333333333333 and 0.123456789012345 need
// nearly all digits of a double and would expose rounding in the text form.
LiveCurves makeEditedLiveCurves()
{
    LiveCurves live;
    live.bypass = true;
    live.snap = 32;
    live.curves[0] = makeCurve (0, true, 1, { { 0, 0.1 }, { 0.3333333333333333, 1.9 }, { 1, 2 } });
    live.curves[1] = makeCurve (1, true, 2, { { 0, -1 }, { 0.7, 0.123456789012345 }, { 1, 1 } });

    std::vector<CurvePoint> dense;
    // Fills the live limit of 129 points. x = i / 128 is exact in binary and ends at 1, and y
    // cycles through 0, 0.5 and 1, which stays within the live density maximum of 1.
    for (int i = 0; i < Curve::maxLivePoints; ++i)
        dense.push_back ({ i / 128.0, (i % 3) / 2.0 });
    live.curves[2] = makeCurve (2, true, 0, dense);
    return live;
}
} // namespace

// Pins down the stored layout, because reading matches names and the version and gives plain
// defaults when they differ.
TEST (LiveCurves, DefaultsAndTreeLayout)
{
    const LiveCurves defaults;
    EXPECT_FALSE (defaults.bypass);
    EXPECT_EQ (defaults.snap, 16);
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ (defaults.curves[(size_t) t], Curve (t, true));

    const auto tree = makeEditedLiveCurves().toValueTree();
    EXPECT_EQ (tree.getType().toString(), "LiveCurves");
    EXPECT_TRUE (tree["version"].isInt());
    EXPECT_EQ ((int) tree["version"], 1);
    EXPECT_TRUE (tree["bypass"].isBool());
    EXPECT_EQ ((int) tree["snap"], 32);
    ASSERT_EQ (tree.getNumChildren(), 3);
    // Children come in type order, and a live curve writes its shape, which an event curve leaves
    // out.
    for (int t = 0; t < 3; ++t)
    {
        const auto c = tree.getChild (t);
        EXPECT_EQ (c.getType().toString(), "Curve");
        EXPECT_EQ ((int) c["type"], t);
        EXPECT_TRUE (c.hasProperty ("shape"));
        EXPECT_EQ (c.getChild (0).getType().toString(), "Point");
        EXPECT_TRUE (c.getChild (0)["x"].isDouble());
        EXPECT_TRUE (c.getChild (0)["y"].isDouble());
    }
}

TEST (LiveCurves, RoundTripsThroughXmlAndBinary)
{
    const auto edited = makeEditedLiveCurves();
    EXPECT_EQ (LiveCurves::fromValueTree (viaXml (edited.toValueTree())), edited);
    EXPECT_EQ (LiveCurves::fromValueTree (viaBinary (edited.toValueTree())), edited);

    const LiveCurves defaults;
    EXPECT_EQ (LiveCurves::fromValueTree (viaXml (defaults.toValueTree())), defaults);
}

// Bypass, snap and the curves fall back on their own: snap 12 is not accepted and becomes 16,
// while the accent curve beside it is still read. Snap 0 is a real value and must not be mistaken
// for a missing one.
TEST (LiveCurves, ReaderFallsBackFieldByField)
{
    const juce::String accent = R"(<Curve type="0"><Point x="0" y="0.5"/><Point x="1" y="1"/></Curve>)";
    // Ends at x = 0.5 instead of 1, so the reader refuses it.
    const juce::String badAccent = R"(<Curve type="0"><Point x="0" y="0.5"/><Point x="0.5" y="1"/></Curve>)";
    const auto edited = makeCurve (0, true, 0, { { 0, 0.5 }, { 1, 1 } });

    // accentRead chooses the expected accent curve: the one in the XML or the live default.
    struct Case { juce::String xml; bool bypass; int snap; bool accentRead; };
    const Case cases[] = {
        { "<LiveCurves version=\"1\" bypass=\"1\" snap=\"8\">" + accent + "</LiveCurves>", true, 8, true },
        { "<LiveCurves version=\"1\" snap=\"12\">" + accent + "</LiveCurves>", false, 16, true },
        { "<LiveCurves version=\"1\" snap=\"0\">" + accent + "</LiveCurves>", false, 0, true },
        { "<LiveCurves version=\"1\" snap=\"x\" bypass=\"maybe\">" + accent + "</LiveCurves>", false, 16, true },
        // Wrong name or version: everything default.
        { "<LiveCurves version=\"2\" bypass=\"1\" snap=\"8\">" + accent + "</LiveCurves>", false, 16, false },
        { "<LiveCurves bypass=\"1\" snap=\"8\">" + accent + "</LiveCurves>", false, 16, false },
        { "<LiveCurves version=\"one\" bypass=\"1\">" + accent + "</LiveCurves>", false, 16, false },
        { "<Live version=\"1\" bypass=\"1\" snap=\"8\">" + accent + "</Live>", false, 16, false },
        // Several children of one type: the last decides, even when it is unacceptable.
        { "<LiveCurves version=\"1\">" + accent + badAccent + "</LiveCurves>", false, 16, false },
        { "<LiveCurves version=\"1\">" + badAccent + accent + "</LiveCurves>", false, 16, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xml.substring (0, 80));
        const auto live = LiveCurves::fromValueTree (parseTree (c.xml));
        EXPECT_EQ (live.bypass, c.bypass);
        EXPECT_EQ (live.snap, c.snap);
        EXPECT_EQ (live.curves[0], c.accentRead ? edited : Curve (0, true));
        // No case holds a timing or density child, so these two keep their defaults throughout.
        EXPECT_EQ (live.curves[1], Curve (1, true));
        EXPECT_EQ (live.curves[2], Curve (2, true));
    }

    // An invalid tree counts as absent data and gives the defaults.
    EXPECT_EQ (LiveCurves::fromValueTree ({}), LiveCurves());
}

TEST (LiveCurves, HasEffect)
{
    // Moves only the last point of one default curve away from neutral, which relies on default
    // curves having two points.
    auto with = [] (int type, double y, bool bypass)
    {
        LiveCurves live;
        live.bypass = bypass;
        live.curves[(size_t) type].points[1].y = y;
        return live;
    };

    // Timing needs a range as well as a bent curve. One end other than 0 is enough, and a curve at
    // 0.5 with only a minimum still counts, so the sign of the curve is not weighed against the
    // range. Accent and density have an effect without a range.
    struct Case { LiveCurves live; double tMin, tMax; bool expected; const char* what; };
    const Case cases[] = {
        { LiveCurves(), -0.8, 0.8, false, "all neutral" },
        { with (1, 0.5, false), 0.0, 0.0, false, "timing with a zero range" },
        { with (1, 0.5, false), -0.8, 0.8, true, "timing with a range" },
        { with (1, 0.5, false), 0.0, 3.0, true, "timing with only a maximum" },
        { with (1, 0.5, false), -3.0, 0.0, true, "timing with only a minimum" },
        { with (0, 1.2, false), 0.0, 0.0, true, "accent" },
        { with (0, 1.2, true), 0.0, 0.0, false, "accent bypassed" },
        { with (2, 0.5, false), 0.0, 0.0, true, "density" },
        { with (1, 0.5, true), -0.8, 0.8, false, "timing bypassed" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.live.hasEffect (c.tMin, c.tMax), c.expected) << c.what;
}

// ---------------------------------------------------------------------------------------------
// Event curves

TEST (EventCurves, TreeCarriesNoShapeAndRoundTrips)
{
    // Curves 0 and 1 get shapes 1 and 2, which the event tree does not store, so only their points
    // can match after reading. The last has shape 0 and can be compared whole.
    EventCurves written;
    written.curves[0] = makeCurve (0, false, 1, { { 0, 0 }, { 0.25, 2 }, { 1, 1 } });
    written.curves[1] = makeCurve (1, false, 2, { { 0, -0.5 }, { 1, 0.5 } });
    written.curves[2] = makeCurve (2, false, 0, { { 0, 1.75 }, { 0.5, 0 }, { 1, 2 } });

    const auto tree = quimber::createEventCurvesTree (written);
    EXPECT_EQ (tree.getType().toString(), "EventCurves");
    EXPECT_EQ ((int) tree["version"], 1);
    ASSERT_EQ (tree.getNumChildren(), 3);
    for (int t = 0; t < 3; ++t)
    {
        EXPECT_EQ ((int) tree.getChild (t)["type"], t);
        EXPECT_FALSE (tree.getChild (t).hasProperty ("shape"));
    }

    // readFrom takes the parent and looks for the EventCurves child in it, so the written tree is
    // hung under Controls first.
    juce::ValueTree controls ("Controls");
    controls.appendChild (tree, nullptr);

    for (const auto& stored : { viaXml (controls), viaBinary (controls) })
    {
        EventCurves read;
        // Set to recognisable values before reading, so that a reader overwriting them would show.
        read.curveMode = { 1, 2, 3, 4 };
        read.curveAmount = { 0.1f, 0.2f, 0.3f, 0.4f };
        read.phraseBars = 4;
        read.readFrom (stored);

        EXPECT_EQ (read.curves[0].points, written.curves[0].points);
        EXPECT_EQ (read.curves[0].shape, 0);
        EXPECT_EQ (read.curves[1].points, written.curves[1].points);
        EXPECT_EQ (read.curves[1].shape, 0);
        EXPECT_EQ (read.curves[2], written.curves[2]);

        // Presets are kept elsewhere in Controls and are not touched.
        EXPECT_EQ (read.curveMode, (std::array<std::int32_t, 4> { 1, 2, 3, 4 }));
        EXPECT_EQ (read.curveAmount[3], 0.4f);
        EXPECT_EQ (read.phraseBars, 4);
    }
}

// readFrom starts from defaults instead of adding to what the object held, so an object that is
// read again does not mix old and new curves.
TEST (EventCurves, ReadFromResetsWhatItCannotRead)
{
    // The two texts differ in the sign of the first point, which tells the earlier child from the
    // later one.
    const juce::String timing = R"(<Curve type="1"><Point x="0" y="0.5"/><Point x="1" y="0"/></Curve>)";
    const juce::String timing2 = R"(<Curve type="1"><Point x="0" y="-0.5"/><Point x="1" y="0"/></Curve>)";
    const auto readTiming = makeCurve (1, false, 0, { { 0, 0.5 }, { 1, 0 } });
    const auto readTiming2 = makeCurve (1, false, 0, { { 0, -0.5 }, { 1, 0 } });

    struct Case { juce::String xml; Curve expectedTiming; };
    // Types 5 and -1 lie outside the three curves, and using them as an index would leave the
    // array.
    const Case cases[] = {
        { "<Controls><EventCurves version=\"1\">" + timing + "</EventCurves></Controls>", readTiming },
        { "<Controls/>", Curve (1, false) },
        { "<Controls><EventCurves>" + timing + "</EventCurves></Controls>", Curve (1, false) },
        { "<Controls><EventCurves version=\"2\">" + timing + "</EventCurves></Controls>", Curve (1, false) },
        // Only the first EventCurves child counts.
        { "<Controls><EventCurves version=\"1\"/><EventCurves version=\"1\">" + timing + "</EventCurves></Controls>", Curve (1, false) },
        // A later child of the same type replaces an earlier one; unknown types are skipped.
        { "<Controls><EventCurves version=\"1\">" + timing + timing2 + "</EventCurves></Controls>", readTiming2 },
        { "<Controls><EventCurves version=\"1\">" + timing + "<Curve type=\"5\"/><Curve type=\"-1\"/></EventCurves></Controls>", readTiming },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xml.substring (0, 100));
        EventCurves ec;
        // A flat 0.25 is neutral for none of the three types, so a curve left as it was cannot be
        // taken for a default.
        for (auto& curve : ec.curves)
            curve.points = { { 0, 0.25 }, { 1, 0.25 } }; // stale state that must go

        ec.readFrom (parseTree (c.xml));
        EXPECT_EQ (ec.curves[0], Curve (0, false));
        EXPECT_EQ (ec.curves[1], c.expectedTiming);
        EXPECT_EQ (ec.curves[2], Curve (2, false));
    }
}
