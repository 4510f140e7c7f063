/*
 * Checks how stored editor state becomes usable values. The readers take single properties, given
 * here as text, and fall back to a default or clamp; controlsOf finds the Controls of a document
 * or builds them from older root keys; inTodaysForm rewrites stored controls so that their XML can
 * be compared with today's. The tables mix missing, unreadable, out-of-range and valid text,
 * because these cases do not all end in the same value.
 */
#include "editor/main/UiStateRules.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quimber::uistate;

namespace
{
// A tree with one text property, as the XML reader gives every stored value.
juce::ValueTree withText (const char* type, const juce::String& name, const juce::String& text)
{
    juce::ValueTree tree (type);
    // The marker leaves the property out altogether, which lets a table tell a missing value from
    // one that is present but unreadable.
    if (text != "<none>")
        tree.setProperty (name, text, nullptr);
    return tree;
}
} // namespace

TEST (UiStateRules, ScaleAndEditorSize)
{
    struct Case
    {
        const char* text;
        float scale;
        int width, height;
    };
    // The scale is held between 0.8 and 1.5 and multiplies a base of 1080 by 870, so 2.0 becomes
    // 1.5 and gives 1620 by 1305. Text that is no number ends at the lower limit, while NaN and
    // infinity give the default 1.0.
    const Case cases[] = {
        { "<none>", 1.0f, 1080, 870 }, { "2.0", 1.5f, 1620, 1305 }, { "abc", 0.8f, 864, 696 },
        { "nan", 1.0f, 1080, 870 },    { "-inf", 1.0f, 1080, 870 }, { "1.25", 1.25f, 1350, 1088 }, // 1087.5 to even
    };
    for (const auto& c : cases)
    {
        const float scale = readUiScale (withText ("QuimberFullState", "uiScale", c.text));
        EXPECT_EQ (scale, c.scale) << c.text;
        const auto size = editorSizeFor (scale);
        EXPECT_EQ (size.width, c.width) << c.text;
        EXPECT_EQ (size.height, c.height) << c.text;
    }
}

TEST (UiStateRules, RootValuesFallBackAndClamp)
{
    struct Case
    {
        const char* text;
        int midiKey, snap;
    };
    // The key is clamped to 0 to 127 but the snap mode is not: 200 and -3 come back unchanged.
    // Both drop the fraction, so 64.9 gives 64, and both use their default for missing or
    // unreadable text.
    const Case cases[] = { { "<none>", 60, 2 }, { "200", 127, 200 }, { "-3", 0, -3 }, { "abc", 60, 2 }, { "64.9", 64, 64 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (readMidiKey (withText ("QuimberFullState", "midiKey", c.text)), c.midiKey) << c.text;
        EXPECT_EQ (readSnapMode (withText ("QuimberFullState", "sourceSnap1", c.text), 1), c.snap) << c.text;
    }
}

TEST (UiStateRules, ControlsValuesFallBackAndClamp)
{
    struct Case
    {
        const char* text;
        float bpm;
        int preset, phraseBars;
        float amount;
    };
    // The same text goes to four readers, each with its own limits: 3 is too low for a tempo and
    // becomes 60, is kept as preset and phrase length, and is cut to 1 as an amount. The tempo
    // column shows the difference between a fallback and a clamp: "abc" gives 120, "0" gives 60.
    const Case cases[] = {
        { "<none>", 120.0f, 0, 1, 0.0f }, { "250", 200.0f, 88, 4, 1.0f }, { "3", 60.0f, 3, 3, 1.0f },
        { "0", 60.0f, 0, 1, 0.0f },       { "-7", 60.0f, 0, 1, 0.0f },    { "abc", 120.0f, 0, 1, 0.0f },
        { "nan", 120.0f, 0, 1, 0.0f },    { "0.25", 60.0f, 0, 1, 0.25f }, { "97.5", 97.5f, 88, 4, 1.0f },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (readBpm (withText ("Controls", "bpm", c.text)), c.bpm) << c.text;
        // 89 is the number of presets, so the highest index that can come back is 88.
        EXPECT_EQ (readPreset (withText ("Controls", "preset", c.text), 89), c.preset) << c.text;

        quimber::EventCurves presets;
        readPhrasePresets (withText ("Controls", "phraseBars", c.text), presets);
        EXPECT_EQ (presets.phraseBars, c.phraseBars) << c.text;
        readPhrasePresets (withText ("Controls", "curveAmount2", c.text), presets);
        EXPECT_EQ (presets.curveAmount[2], c.amount) << c.text;
        // The digit at the end of the key picks the element; a value for curve 2 must leave curve
        // 0 alone.
        EXPECT_EQ (presets.curveAmount[0], 0.0f);
    }

    quimber::EventCurves presets;
    readPhrasePresets (withText ("Controls", "curveMode1", "9"), presets);
    EXPECT_EQ (presets.curveMode[1], 3);

    // Infinity and a missing property both give no value. A finite number passes without limits,
    // as -4.5 does.
    EXPECT_FALSE (readFinite (withText ("Controls", "groove", "inf"), "groove").has_value());
    EXPECT_FALSE (readFinite (withText ("Controls", "groove", "<none>"), "groove").has_value());
    EXPECT_EQ (readFinite (withText ("Controls", "groove", "-4.5"), "groove"), -4.5);
}

TEST (UiStateRules, SourceSelectionsKeepOnlyWhatIsInRange)
{
    struct Case
    {
        const char *start, *end, *gain;
        double expectedStart, expectedEnd;
        float expectedGain;
    };
    // A bad range is dropped as a whole, not clamped: 0.2 to 1.5 becomes 0 to 1, not 0.2 to 1. The
    // gain is judged separately, so the second row loses its range but keeps 20, the highest gain
    // allowed. Gains of 0 and 20.5 go back to 1.
    const Case cases[] = {
        { "0.25", "0.75", "2", 0.25, 0.75, 2.0f },
        { "0.5", "0.5", "20", 0.0, 1.0, 20.0f },   // empty range
        { "-0.1", "0.5", "20.5", 0.0, 1.0, 1.0f }, // start before the file, gain above 20
        { "0.2", "1.5", "0", 0.0, 1.0, 1.0f },
        { "nan", "0.5", "abc", 0.0, 0.5, 1.0f },   // unreadable start reads as 0
    };
    for (const auto& c : cases)
    {
        juce::ValueTree controls ("Controls");
        controls.setProperty ("rangeStart1", c.start, nullptr);
        controls.setProperty ("rangeEnd1", c.end, nullptr);
        controls.setProperty ("sourceGain1", c.gain, nullptr);
        const auto selection = readSelection (controls, 1);
        EXPECT_EQ (selection.rangeStart, c.expectedStart) << c.start << " " << c.end;
        EXPECT_EQ (selection.rangeEnd, c.expectedEnd) << c.start << " " << c.end;
        EXPECT_EQ (selection.gain, c.expectedGain) << c.gain;
        // The properties set above all end in 1, so source 0 has none and must read as the whole
        // source.
        EXPECT_TRUE (readSelection (controls, 0).isWholeSource());
    }
}

TEST (UiStateRules, OlderDocumentsGetControlsFromTheirRootKeys)
{
    juce::ValueTree root ("QuimberFullState");
    root.setProperty ("currentBPM", "98.5", nullptr);
    root.setProperty ("selectedPattern", "12", nullptr);
    root.setProperty ("fillsValue", "0.25", nullptr);
    root.setProperty ("silenceProbabilityValue", "0.2", nullptr);
    root.setProperty ("transientSensitivityValue", "0.7", nullptr);
    root.setProperty ("timingMinValue", "-2", nullptr);

    // The root has no Controls child yet, so the values are gathered from the root keys under
    // their new names.
    const auto controls = controlsOf (root);
    ASSERT_TRUE (controls.hasType ("Controls"));
    EXPECT_EQ ((double) controls["bpm"], 98.5);
    EXPECT_EQ ((int) controls["preset"], 12);
    // Stored as a fraction, shown as a percent: 0.25 becomes 25.
    EXPECT_EQ ((double) controls["fills"], 25.0);
    EXPECT_EQ ((double) controls["silence"], 0.2) << "copied as stored, not made a percent";
    // 0.7 times 100 need not be exactly 70 in binary floating point, hence the tolerance.
    EXPECT_NEAR ((double) controls["sensitivity"], 70.0, 1e-9);
    EXPECT_EQ ((double) controls["timingMin"], -2.0);
    // The root has no key for this or the next two values, so they come from the defaults.
    EXPECT_EQ ((double) controls["timingMax"], 0.8);
    EXPECT_EQ ((double) controls["groove"], 35.0);
    EXPECT_EQ ((double) controls["spread"], 12.0);
    // The reader turns the percent back into a fraction, so the old value survives the round trip.
    EXPECT_EQ (readSensitivity (controls), 0.7f);

    EXPECT_EQ ((double) controlsOf (juce::ValueTree ("QuimberFullState"))["sensitivity"], 50.0);

    // A document with its own Controls is read as it is.
    juce::ValueTree own ("Controls");
    own.setProperty ("fills", "60", nullptr);
    root.appendChild (own, nullptr);
    // Comparing two ValueTrees with == asks whether they share the same node, so this demands the
    // child itself, not an equal copy. The old keys still on the root are ignored.
    EXPECT_EQ (controlsOf (root), own);
}

TEST (UiStateRules, StoredControlsAreComparedByValueWithTodaysDefaults)
{
    // Today's controls as the window writes them, here at the defaults but for a few values.
    auto today = defaultControls ("1020102010201020");
    today.setProperty ("groove", 41.0, nullptr);
    today.setProperty ("timingMin", -0.7999999999999972, nullptr); // the knob's step at -0.8
    today.setProperty ("custom", true, nullptr);
    juce::ValueTree detection ("RangeDetection");
    detection.appendChild (juce::ValueTree ("Source"), nullptr);
    today.appendChild (detection, nullptr);
    // Taken after the last change to today, because each comparison below is against this exact
    // text.
    const auto todayText = today.toXmlString();

    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, juce::String>> stored;
        bool same;
    };
    // A property missing from the stored tree counts as today's default, not as today's value.
    // That is why leaving out custom, which today holds true, makes a difference, while leaving
    // out bpm does not.
    const Case cases[] = {
        { "an older release's few values", { { "groove", "41.0" }, { "timingMin", "-0.8" }, { "custom", "1" } }, true },
        { "numbers written otherwise", { { "groove", "41" }, { "custom", "true" }, { "phraseBars", "1.0" }, { "bpm", "120" } }, true },
        { "a property no longer written", { { "groove", "41.0" }, { "custom", "1" }, { "timingMin", "-0.8" }, { "oldKnob", "3" } }, true },
        { "a value that differs", { { "groove", "42.0" }, { "custom", "1" } }, false },
        { "a missing value that is not today's default", { { "groove", "41.0" } }, false },
        { "an unreadable value reads as the default", { { "groove", "41.0" }, { "custom", "1" }, { "spread", "abc" } }, true },
        { "an unreadable value where today is not the default", { { "groove", "abc" }, { "custom", "1" } }, false },
        { "a step pattern that differs", { { "groove", "41.0" }, { "custom", "1" }, { "steps", "1111000011110000" } }, false },
    };
    for (const auto& c : cases)
    {
        juce::ValueTree stored ("Controls");
        for (const auto& [name, text] : c.stored)
            stored.setProperty (name, text, nullptr);
        // XML text also shows spelling and property order, so a matching value has to come out as
        // today writes it: a stored "-0.8" must appear as -0.7999999999999972. A property that
        // today lacks, such as oldKnob, must vanish.
        const auto form = inTodaysForm (stored, today, defaultControls ("1020102010201020"));
        EXPECT_EQ (form.toXmlString() == todayText, c.same) << c.what << "\n" << form.toXmlString();
    }

    // Children: the stored one of each type, else the default's, else today's.
    juce::ValueTree stored ("Controls");
    juce::ValueTree storedCurves ("EventCurves");
    // A single property is enough to see that the stored child is taken as it is and not filled up
    // from the default's.
    storedCurves.setProperty ("version", "1", nullptr);
    stored.appendChild (storedCurves, nullptr);
    auto form = inTodaysForm (stored, today, defaultControls ("1020102010201020"));
    EXPECT_TRUE (form.getChildWithName ("EventCurves").isEquivalentTo (storedCurves));
    EXPECT_TRUE (form.getChildWithName ("RangeDetection").isEquivalentTo (detection));
    // With nothing stored, EventCurves has to come from the defaults. They are built here with an
    // empty step string, so the curves must not depend on the steps.
    form = inTodaysForm (juce::ValueTree ("Controls"), today, defaultControls ("1020102010201020"));
    EXPECT_TRUE (form.getChildWithName ("EventCurves").isEquivalentTo (defaultControls ({}).getChildWithName ("EventCurves")));
    // One child for each type, with none doubled by having several places to come from.
    EXPECT_EQ (form.getNumChildren(), 2);
}
