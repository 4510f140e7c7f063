/*
 * Checks the rules and texts of the creation view by calling free functions with tables of cases
 * and comparing their results. No processor or window is involved: a ValueTree built in the test
 * supplies the stored controls. The cases cover wording, stored ranges, whether a new take starts
 * playing, which button is primary and when two sample rates count as different.
 */
#include "editor/main/CreationRules.h"
#include "editor/main/CreationTexts.h"

#include <gtest/gtest.h>

using namespace creation;

TEST (CreationTexts, SelectionAndRenderLines)
{
    struct Case { int selected; const char* button; const char* info; };
    const Case cases[] = {
        { 0, "NEW TAKE SELECTED", "Click slices to select / drag waveform for audio" },
        { 1, "NEW TAKE SELECTED (1)", "1 slice selected" },
        { 2, "NEW TAKE SELECTED (2)", "2 slices selected" },
        { 37, "NEW TAKE SELECTED (37)", "37 slices selected" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (selectedTakeButtonText (c.selected), c.button);
        EXPECT_EQ (selectionInfoText (c.selected), c.info);
    }

    EXPECT_EQ (renderedAtText (44100.0), "Rendered at 44100 Hz - drag to your DAW");
    EXPECT_EQ (renderedAtText (22050.5), "Rendered at 22050.5 Hz - drag to your DAW");

}

TEST (CreationRules, StoredRangesAreFiniteFractionsInOrder)
{
    // Finite values outside 0 to 1 are clamped, so an end of 3.0 becomes 1.0. Non-finite ones fall
    // back to the default instead: a start of "inf" gives 0.0, not 1.0. "1e400" overflows a double
    // and is expected to behave like "inf". An end before its start is raised to the start, which
    // leaves an empty range at 0.6.
    struct Case { const char* what; juce::var start, end; double expectedStart, expectedEnd; };
    const Case cases[] = {
        { "missing", juce::var(), juce::var(), 0.0, 1.0 },
        { "typed", 0.25, 0.75, 0.25, 0.75 },
        { "as text", "0.125", "0.5", 0.125, 0.5 },
        { "below and above", -0.5, 3.0, 0.0, 1.0 },
        { "end before start", 0.6, 0.2, 0.6, 0.6 },
        { "not a number", "nan", "abc", 0.0, 1.0 },
        { "infinite", "inf", "-inf", 0.0, 1.0 },
        { "huge text", "1e400", "-1e400", 0.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        // Source B carries the same values, so both names are read.
        juce::ValueTree controls ("Controls");
        for (int i = 0; i < 2; ++i)
        {
            // A void value leaves the property absent, so the "missing" case tests the defaults.
            if (! c.start.isVoid())
                controls.setProperty ("rangeStart" + juce::String (i), c.start, nullptr);
            if (! c.end.isVoid())
                controls.setProperty ("rangeEnd" + juce::String (i), c.end, nullptr);
        }
        const auto ranges = storedRanges (controls);
        for (const auto& r : ranges)
        {
            EXPECT_EQ (r.rangeStart, c.expectedStart) << c.what;
            EXPECT_EQ (r.rangeEnd, c.expectedEnd) << c.what;
            EXPECT_EQ (r.gain, 1.0f) << c.what;
        }
    }

    // Each source reads its own pair.
    juce::ValueTree controls ("Controls");
    // Only the second source's start is set; the first must keep its default of 0.0.
    controls.setProperty ("rangeStart1", 0.5, nullptr);
    const auto ranges = storedRanges (controls);
    EXPECT_EQ (ranges[0].rangeStart, 0.0);
    EXPECT_EQ (ranges[1].rangeStart, 0.5);
}

TEST (CreationRules, ANewTakePlaysByItselfOnlyWhenNothingElseDrivesPlayback)
{
    // Playback that was already running continues whatever the other flags say. Otherwise any one
    // of the three is enough to prevent a start.
    struct Case { bool wasPlaying, dawMode, midi, hostPlaying, expected; };
    const Case cases[] = {
        { false, false, false, false, true },  { false, true, false, false, false }, { false, false, true, false, false },
        { false, false, false, true, false },  { true, true, true, true, true },     { true, false, false, false, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (startsPlaying (c.wasPlaying, c.dawMode, c.midi, c.hostPlaying), c.expected)
            << c.wasPlaying << c.dawMode << c.midi << c.hostPlaying;
}

TEST (CreationRules, SelectionMovesThePrimaryButton)
{
    const auto none = selectionLook (0, true);
    EXPECT_FALSE (none.selectedEnabled);
    EXPECT_TRUE (none.createPrimary);
    EXPECT_EQ (none.createTextColour, juce::Colour (0xff211006));

    const auto some = selectionLook (3, true);
    EXPECT_TRUE (some.selectedEnabled);
    EXPECT_FALSE (some.createPrimary);
    EXPECT_EQ (some.createTextColour, juce::Colour (0xfff4f5f6));
    EXPECT_EQ (some.selectedText, "NEW TAKE SELECTED (3)");

    // A take that cannot be edited keeps the count but not the button.
    const auto stale = selectionLook (3, false);
    // createPrimary follows the count alone, so it stays false here although the selection button
    // is disabled.
    EXPECT_FALSE (stale.selectedEnabled);
    EXPECT_FALSE (stale.createPrimary);
    EXPECT_EQ (stale.selectedText, "NEW TAKE SELECTED (3)");
}

TEST (CreationRules, RatesDifferFromAHundredthOfAHertz)
{
    // The cases sit on both sides of 0.01 Hz: 0.009 is the same rate, 0.011 is not. NaN must count
    // as different, which a plain "difference > 0.01" test would miss because comparisons with NaN
    // are false.
    EXPECT_FALSE (ratesDiffer (44100.0, 44100.0));
    EXPECT_FALSE (ratesDiffer (44100.0, 44100.009));
    EXPECT_TRUE (ratesDiffer (44100.0, 44100.011));
    EXPECT_TRUE (ratesDiffer (48000.0, 44100.0));
    EXPECT_TRUE (ratesDiffer (std::nan (""), 44100.0));
}
