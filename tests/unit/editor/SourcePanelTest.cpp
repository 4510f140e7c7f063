/*
 * Checks the free functions behind the source panel: the normalising gain, the info text, the
 * button colours, the target of a file drop and the text for a source that didn't load. Each is
 * called directly with plain values and its result compared, so no panel is built and no file is
 * read.
 */
#include "editor/main/SourcePanel.h"

#include <gtest/gtest.h>

#include <limits>

TEST (SourcePanel, NormaliseGainsByTable)
{
    struct Case { float peak; float gain; }; // gain 0: too quiet
    // The gain is 0.92 divided by the peak: 0.46 gives 2, and 0.046 gives exactly the cap of 20. A
    // peak of 0.01 would need 92 and is held at 20. From 0.0001 downwards the limit is inclusive,
    // so 0.0000999 gets no gain, and neither does NaN.
    const Case cases[] = {
        { 1.0f, 0.92f },    { 0.92f, 1.0f }, { 0.46f, 2.0f },   { 2.0f, 0.46f }, // an overshooting source is brought down
        { 0.046f, 20.0f },  { 0.01f, 20.0f }, // capped at 20
        { 0.0001f, 20.0f }, { 0.0000999f, 0.0f }, { 0.0f, 0.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.peak);
        const auto gain = sourcepanel::normaliseGain (c.peak);
        // A 0 in the table stands for an empty optional, so this must hold before the gain is
        // read.
        ASSERT_EQ (gain.has_value(), c.gain > 0.0f);
        if (gain)
        {
            EXPECT_FLOAT_EQ (*gain, c.gain);
        }
    }
}

TEST (SourcePanel, InfoTextNamesTheFileAndItsSize)
{
    // Units step by 1024, with one decimal from KB upwards and plain bytes below. The name is
    // shown as given, so the dot in "loop.final" doesn't cut it short.
    EXPECT_EQ (sourcepanel::infoText ("Break 04", 2048), "Break 04 (2.0 KB)");
    EXPECT_EQ (sourcepanel::infoText ("loop.final", 10), "loop.final (10 bytes)");
    EXPECT_EQ (sourcepanel::infoText ("long", 5 * 1024 * 1024 + 1024 * 512), "long (5.5 MB)");
}

TEST (SourcePanel, ButtonColoursByState)
{
    const auto grey = juce::Colour (40, 40, 40).brighter (0.1f);
    struct Case { sourcepanel::ButtonColours colours; juce::Colour button, on; };
    // With a false first argument normaliseColours stays grey whatever the second says. For
    // loadColours the source index only matters when the flag is true; both sources share the grey
    // otherwise.
    const Case cases[] = {
        { sourcepanel::normaliseColours (false, false), grey, grey.darker (0.3f) },
        { sourcepanel::normaliseColours (false, true), grey, grey.darker (0.3f) },
        { sourcepanel::normaliseColours (true, true), juce::Colour (0xff4a9eff), juce::Colour (0xff5aa6ff) },
        { sourcepanel::normaliseColours (true, false), juce::Colour (0xff00d23c), juce::Colour (0xff00e642) },
        { sourcepanel::loadColours (0, true), juce::Colour (0xff5a9a5a), juce::Colour (0xff5a9a5a).darker (0.3f) },
        { sourcepanel::loadColours (1, true), juce::Colour (0xff6aaa6a), juce::Colour (0xff6aaa6a).darker (0.3f) },
        { sourcepanel::loadColours (0, false), grey, grey.darker (0.3f) },
        { sourcepanel::loadColours (1, false), grey, grey.darker (0.3f) },
    };
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        EXPECT_EQ (cases[i].colours.button, cases[i].button) << i;
        EXPECT_EQ (cases[i].colours.on, cases[i].on) << i;
    }
    // Pins the shared grey to a fixed value, since the table above only compares it with itself:
    // 255 - 215 / 1.1 is 59.5, cut to 59, or 3b in hex.
    EXPECT_EQ (grey, juce::Colour (0xff3b3b3b)); // (40, 40, 40) a tenth brighter
}

TEST (SourcePanel, DropTargetsByTable)
{
    const juce::Rectangle<int> a (10, 10, 100, 50), b (120, 10, 100, 50), take (10, 70, 210, 50);
    struct Case { juce::Point<int> at; bool loadedA, loadedB; int target; };
    // The target is a source index, or -1 when the drop is refused. Rectangles exclude their right
    // edge, so x = 110 already lies outside a, which covers 10 to 109.
    const Case cases[] = {
        { { 50, 30 }, true, true, 0 },    // on A replaces A
        { { 150, 30 }, true, true, 1 },   // on B replaces B
        { { 150, 30 }, false, false, 1 },
        { { 50, 90 }, false, false, -1 }, // the take panel takes nothing
        { { 500, 500 }, false, false, 0 }, // elsewhere: the first empty source
        { { 500, 500 }, true, false, 1 },
        { { 500, 500 }, false, true, 0 },
        { { 500, 500 }, true, true, -1 },
        { { 110, 30 }, true, false, 1 },  // the gap between the panels counts as elsewhere
    };
    for (const auto& c : cases)
        EXPECT_EQ (sourcepanel::dropTarget (c.at, a, b, take, c.loadedA, c.loadedB), c.target) << c.at.toString();

    // Overlapping panels: B wins.
    EXPECT_EQ (sourcepanel::dropTarget ({ 50, 30 }, a, a, take, true, true), 1);
}

TEST (SourcePanel, MissingTextNamesTheSourceAndItsFile)
{
    using R = SourceSlots::LoadResult;
    struct Case { int source; bool fileExists; R refusal; const char* text; };
    // Whether the file exists is decided first. If it doesn't, the refusal is ignored, so ok and
    // unreadable both read as "missing"; if it does, the refusal picks the closing sentence.
    const Case cases[] = {
        { 0, false, R::ok, "Source A missing: /path/beat.wav" },
        { 1, false, R::unreadable, "Source B missing: /path/beat.wav" }, // nothing was there to refuse
        // A file that is there names the loader's reason, as the load alert does.
        { 1, true, R::unreadable, "Source B could not be loaded: /path/beat.wav. The file cannot be read." },
        { 0, true, R::notAFile, "Source A could not be loaded: /path/beat.wav. Not an existing regular file." },
        { 0, true, R::readFailed, "Source A could not be loaded: /path/beat.wav. Decoding the audio failed." },
        { 1, true, R::noPermission, "Source B could not be loaded: /path/beat.wav. There is no permission to read the file." },
    };
    for (const auto& c : cases)
        EXPECT_EQ (sourcepanel::missingText (c.source, "/path/beat.wav", c.fileExists, c.refusal), c.text);
    EXPECT_EQ (sourcepanel::missingLabel (false), "File missing");
    EXPECT_EQ (sourcepanel::missingLabel (true), "File could not be loaded");
}
