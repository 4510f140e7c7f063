/*
 * Checks the main menu and the phrase menu as data, without opening them, and then the function
 * that turns a chosen id back into a command. The helpers flatten a menu into rows, so a test can
 * look up an item by id and compare its text, path and state. Menu builders and decodeMenuCommand
 * share one numbering: an id offered by a builder must decode to the matching command. The last
 * tests therefore decode the edges of each id range and then the ids both menus really offer.
 */
#include "editor/main/MainMenus.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace quimber::mainmenu;

namespace
{
// One row per item of a menu, submenus walked depth first; path names the submenus above it.
struct Row
{
    // Empty for the top level, otherwise each submenu's text after a slash, as in "/UI Size".
    juce::String path, text;
    int id = 0;
    bool enabled = true, ticked = false, separator = false, submenu = false;
};

// A submenu's header gets its own row, followed by the rows of its items, whose path is extended
// by the header's text.
std::vector<Row> flatten (const juce::PopupMenu& menu, const juce::String& path = {})
{
    std::vector<Row> rows;
    // The iterator stays on one level here; the recursion below is done by hand because it has to
    // know the path.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Filled by position, so the order must match the fields of Row.
        rows.push_back ({ path, item.text, item.itemID, item.isEnabled, item.isTicked, item.isSeparator, item.subMenu != nullptr });
        if (item.subMenu != nullptr)
            for (auto& row : flatten (*item.subMenu, path + "/" + item.text))
                rows.push_back (row);
    }
    return rows;
}

// The items a user can choose (no separators, no submenu headers).
std::vector<Row> choices (const juce::PopupMenu& menu)
{
    std::vector<Row> out;
    for (auto& row : flatten (menu))
        if (! row.separator && ! row.submenu)
            out.push_back (row);
    return out;
}

// Returns the first row with this id, or null. The pointer refers into the vector passed in, so it
// must not be kept once that vector is gone.
const Row* findRow (const std::vector<Row>& rows, int id)
{
    for (auto& r : rows)
        if (r.id == id)
            return &r;
    return nullptr;
}

// The top level as "text" for items, "[text]" for submenus and "-" for separators.
juce::StringArray topLevel (const juce::PopupMenu& menu)
{
    juce::StringArray out;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        out.add (item.isSeparator ? juce::String ("-") : item.subMenu != nullptr ? "[" + item.text + "]" : item.text);
    }
    return out;
}

// A repeated id would make two items trigger the same command; insert reports it by returning
// false in second.
void expectEveryIdUsableAndUnique (const juce::PopupMenu& menu)
{
    std::set<int> seen;
    for (auto& row : choices (menu))
    {
        EXPECT_NE (row.id, 0) << row.path << "/" << row.text << ": 0 reads as a dismissed menu";
        EXPECT_TRUE (seen.insert (row.id).second) << "id " << row.id << " used twice";
    }
}
} // namespace

TEST (MainMenu, ItemsInOrderWithTheirIdsTextsAndStates)
{
    // The values differ from what the other tests use, so the ticks can be traced: key 36 must
    // tick id 2000 + 36, and a scale of 1.25 must tick id 1000 + 125.
    MainMenuState state;
    state.midiKey = 36;
    state.uiScale = 1.25f;
    state.grooveMidiAvailable = false;
    state.hasPluginProcessor = true;
    state.autoDawHandoff = false;
    const auto menu = buildMainMenu (state, nullptr);

    // This string checks the order and the separators; the table below finds its items by id and
    // so says nothing about their order.
    EXPECT_EQ (topLevel (menu).joinIntoString ("|"),
               "[MIDI export key]|Export Groove MIDI...|Curve shapes / phrase...|Help & Quick Start...|About & Legal...|-|"
               "[Playback]|[UI Size]|-|Reset all settings to default|Visit www.example.com|Copy support info|-|Ostrel 1.0.0 / VST3");

    const auto rows = choices (menu);
    struct Expected { int id; const char* text; bool enabled, ticked; const char* path; };
    const Expected expected[] = {
        { 9, "Export Groove MIDI...", false, false, "" },
        { 10, "Curve shapes / phrase...", true, false, "" },
        { 1, "Help & Quick Start...", true, false, "" },
        { 4, "About & Legal...", true, false, "" },
        { 8, "Auto DAW Mode after drag / export", true, false, "/Playback" },
        { 1080, "80 %", true, false, "/UI Size" },
        { 1100, "100 %", true, false, "/UI Size" },
        { 1125, "125 %", true, true, "/UI Size" },
        { 1150, "150 %", true, false, "/UI Size" },
        { 6, "Reset all settings to default", true, false, "" },
        { 7, "Visit www.example.com", true, false, "" },
        { 5, "Copy support info", true, false, "" },
        { versionLine, "Ostrel 1.0.0 / VST3", false, false, "" },
        { 2000, "Note 0", true, false, "/MIDI export key" },
        { 2036, "Note 36", true, true, "/MIDI export key" },
        { 2127, "Note 127", true, false, "/MIDI export key" },
    };
    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.text);
        const auto* row = findRow (rows, e.id);
        // Stops here when the id is missing, since the row is dereferenced next.
        ASSERT_NE (row, nullptr);
        EXPECT_EQ (row->text, e.text);
        EXPECT_EQ (row->enabled, e.enabled);
        EXPECT_EQ (row->ticked, e.ticked);
        EXPECT_EQ (row->path, e.path);
    }

    // 128 notes, one ticked; five sizes, one ticked.
    int notes = 0, tickedNotes = 0, sizes = 0, tickedSizes = 0;
    // The table above samples just three of the notes, so the counts show that the whole range 0
    // to 127 is there and that no second item is ticked.
    for (auto& r : rows)
    {
        if (r.path == "/MIDI export key") { ++notes; tickedNotes += r.ticked ? 1 : 0; }
        if (r.path == "/UI Size") { ++sizes; tickedSizes += r.ticked ? 1 : 0; }
    }
    EXPECT_EQ (notes, 128);
    EXPECT_EQ (tickedNotes, 1);
    EXPECT_EQ (sizes, 5);
    EXPECT_EQ (tickedSizes, 1);
    expectEveryIdUsableAndUnique (menu);
}

TEST (MainMenu, StateDecidesTicksAndWhatIsOffered)
{
    MainMenuState state;
    state.grooveMidiAvailable = true;
    state.hasPluginProcessor = true;
    state.autoDawHandoff = true;
    state.uiScale = 0.9f;
    auto rows = choices (buildMainMenu (state, nullptr));
    EXPECT_TRUE (findRow (rows, 9)->enabled);
    EXPECT_TRUE (findRow (rows, 8)->ticked);
    EXPECT_TRUE (findRow (rows, 1090)->ticked);
    EXPECT_TRUE (findRow (rows, 2060)->ticked); // the default note

    // A scale between the offered sizes ticks none; one within 0.01 of a size ticks it.
    state.uiScale = 1.1f;
    // 1.1 is 0.1 away from 100 % and 0.15 from 125 %, so no size is close enough.
    for (auto& r : choices (buildMainMenu (state, nullptr)))
        EXPECT_FALSE (r.path == "/UI Size" && r.ticked) << r.text;
    // 1.505 is 0.005 above 150 %, inside the tolerance.
    state.uiScale = 1.505f;
    EXPECT_TRUE (findRow (choices (buildMainMenu (state, nullptr)), 1150)->ticked);

    // Without the plug-in's processor the Playback submenu is there but empty.
    state.hasPluginProcessor = false;
    const auto menu = buildMainMenu (state, nullptr);
    // A null row means that the item is left out altogether, not just disabled as the groove
    // export is.
    EXPECT_EQ (findRow (choices (menu), 8), nullptr);
    EXPECT_TRUE (topLevel (menu).contains ("[Playback]"));
    expectEveryIdUsableAndUnique (menu);
}

TEST (PhraseMenu, CurvesWithShapesAndAmountsThenPhraseLengths)
{
    quimber::EventCurves curves;
    // One entry per curve, in the order of the menu's first four submenus; each value is the index
    // of the ticked shape.
    curves.curveMode = { 1, 0, 3, 2 };
    curves.curveAmount = { 0.5f, 0.745f, 0.2f, 1.0f }; // 0.745 is within 1 % of 75; 0.2 is no offered amount
    curves.phraseBars = 2;
    const auto menu = buildPhraseMenu (curves);

    EXPECT_EQ (topLevel (menu).joinIntoString ("|"),
               "[Timing (up to 15 ms)]|[Accent (velocity)]|[Density (fills only)]|[Fade shape]|[Phrase]");

    const char* shapes[4][4] = { { "Straight", "Push", "Pull", "Shuffle" }, { "Flat", "Rolling", "Breathing", "Rising" },
                                 { "Even", "Build", "Release", "Phrase ends" }, { "Linear", "Sine", "Smooth", "Squared" } };
    const auto rows = choices (menu);
    for (int c = 0; c < 4; ++c)
    {
        SCOPED_TRACE (c);
        for (int s = 0; s < 4; ++s)
        {
            // Each curve has a block of 100 ids for its shapes, so curve 2 with shape 3 is 3203.
            const auto* row = findRow (rows, 3000 + 100 * c + s);
            ASSERT_NE (row, nullptr);
            EXPECT_EQ (row->text, shapes[c][s]);
            EXPECT_EQ (row->path, "/" + phraseCurveTitle (c));
            EXPECT_EQ (row->ticked, s == curves.curveMode[(size_t) c]);
        }
        for (int v : { 0, 25, 50, 75, 100 })
        {
            // Amounts run from 0 to 100 inclusive, which takes 101 ids per curve. Curve 0 ends at
            // 4100 and curve 1 starts at 4101; a step of 100 would make those two the same id.
            const auto* row = findRow (rows, 4000 + 101 * c + v);
            ASSERT_NE (row, nullptr);
            EXPECT_EQ (row->text, juce::String (v) + " %");
            EXPECT_EQ (row->path, "/" + phraseCurveTitle (c) + "/Amount");
        }
    }
    // Gives the first ticked amount of a curve, or -1 when none is ticked. It expects all five
    // items to exist, which the loop above has already asserted.
    auto tickedAmount = [&] (int c)
    {
        for (int v : { 0, 25, 50, 75, 100 })
            if (findRow (rows, 4000 + 101 * c + v)->ticked)
                return v;
        return -1;
    };
    EXPECT_EQ (tickedAmount (0), 50);
    EXPECT_EQ (tickedAmount (1), 75);
    EXPECT_EQ (tickedAmount (2), -1);
    EXPECT_EQ (tickedAmount (3), 100);

    for (int n : { 1, 2, 4 })
    {
        const auto* row = findRow (rows, 5000 + n);
        ASSERT_NE (row, nullptr);
        EXPECT_EQ (row->text, juce::String (n) + " bars");
        EXPECT_EQ (row->ticked, n == 2);
    }
    EXPECT_EQ (findRow (rows, 5003), nullptr); // not offered, but accepted (below)
    expectEveryIdUsableAndUnique (menu);
}

TEST (MenuCommands, EveryRangeDecodesAndEverythingElseDoesNothing)
{
    using Kind = MenuCommand::Kind;
    // For a command of kind none, curve and value are not compared, so their zeros in the table
    // are fillers.
    struct Case { int id; Kind kind; int curve, value; };
    // The rows sit on both sides of the range edges. Decoding accepts more than the menus offer:
    // 1095 gives 95 % although no such size is listed. For shapes, 3199 is curve 1 with remainder
    // 99, which is above 3, and 3400 would be a fifth curve. For amounts, 4403 is 4000 + 101 * 3 +
    // 100, the last valid id.
    const Case cases[] = {
        { 0, Kind::none, 0, 0 }, // dismissed
        { -1, Kind::none, 0, 0 },
        { 1, Kind::showHelpTab, 0, 0 }, { 2, Kind::showHelpTab, 0, 1 }, { 3, Kind::showHelpTab, 0, 2 }, { 4, Kind::showHelpTab, 0, 3 },
        { 5, Kind::copySupportInfo, 0, 0 }, { 6, Kind::reset, 0, 0 }, { 7, Kind::visitSite, 0, 0 },
        { 8, Kind::toggleAutoDawHandoff, 0, 0 }, { 9, Kind::exportGrooveMidi, 0, 0 }, { 10, Kind::showPhraseMenu, 0, 0 },
        { 11, Kind::none, 0, 0 }, { versionLine, Kind::none, 0, 0 },
        { 1079, Kind::none, 0, 0 }, { 1080, Kind::setUiSize, 0, 80 }, { 1095, Kind::setUiSize, 0, 95 },
        { 1150, Kind::setUiSize, 0, 150 }, { 1151, Kind::none, 0, 0 },
        { 1999, Kind::none, 0, 0 }, { 2000, Kind::setMidiKey, 0, 0 }, { 2127, Kind::setMidiKey, 0, 127 }, { 2128, Kind::none, 0, 0 },
        { 3001, Kind::setPhraseShape, 0, 1 }, { 3303, Kind::setPhraseShape, 3, 3 },
        { 3004, Kind::none, 0, 0 }, { 3199, Kind::none, 0, 0 }, { 3400, Kind::none, 0, 0 }, // shape above 3, past the last curve
        { 4000, Kind::setPhraseAmount, 0, 0 }, { 4075, Kind::setPhraseAmount, 0, 75 }, { 4101, Kind::setPhraseAmount, 1, 0 },
        { 4100, Kind::setPhraseAmount, 0, 100 }, { 4403, Kind::setPhraseAmount, 3, 100 }, { 4404, Kind::none, 0, 0 },
        { 5000, Kind::none, 0, 0 }, { 5001, Kind::setPhraseBars, 0, 1 }, { 5003, Kind::setPhraseBars, 0, 3 },
        { 5004, Kind::setPhraseBars, 0, 4 }, { 5005, Kind::none, 0, 0 },
    };
    for (const auto& c : cases)
    {
        const auto command = decodeMenuCommand (c.id);
        EXPECT_EQ (command.kind, c.kind) << c.id;
        if (c.kind != Kind::none)
        {
            EXPECT_EQ (command.curve, c.curve) << c.id;
            EXPECT_EQ (command.value, c.value) << c.id;
        }
    }

    // Every id either menu offers decodes to a command.
    MainMenuState state;
    // Puts the hand-off item into the Playback submenu, so that its id is among those decoded.
    state.hasPluginProcessor = true;
    quimber::EventCurves curves;
    // Disabled items count as choices too, so the groove export is decoded even when it is greyed
    // out. The version line is skipped because it is just a label and decodes to none.
    for (const auto& menuRows : { choices (buildMainMenu (state, nullptr)), choices (buildPhraseMenu (curves)) })
        for (auto& row : menuRows)
            if (row.id != versionLine)
            {
                EXPECT_NE (decodeMenuCommand (row.id).kind, Kind::none) << row.text;
            }
}

TEST (MenuCommands, SupportInfoNamesMakerProductFormatSystemAndFramework)
{
    // The system's name is passed in, so the result does not depend on the machine running the
    // test. The framework version comes from JUCE's own macros, so the expectation follows the
    // JUCE that is built against.
    EXPECT_EQ (supportInfoText ("Linux"), "TREMWICK Ostrel 1.0.0 / VST3 / Linux / JUCE " + juce::String (JUCE_MAJOR_VERSION) + "."
                                              + juce::String (JUCE_MINOR_VERSION) + "." + juce::String (JUCE_BUILDNUMBER));
}
