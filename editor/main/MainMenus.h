#pragma once

#include "engine/curves/EventCurves.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The SET menu and the phrase menu: their item ids, how they are built from the window's state
// and what a chosen id means. Built and decoded without showing anything.
namespace quimber::mainmenu
{
enum ItemId
{
    helpGuide = 1, // 1..4: the help overlay's tabs GUIDE, CONTROLS, RECIPES, ABOUT
    helpAbout = 4,
    copySupportInfo = 5,
    resetAll = 6,
    visitSite = 7,
    autoDawHandoff = 8,
    exportGrooveMidi = 9,
    curveShapes = 10,
    versionLine = 99, // the disabled title line; 0 would read as a dismissed menu

    uiSizeBase = 1000,       // + percent, 80..150
    midiKeyBase = 2000,      // + note, 0..127
    phraseShapeBase = 3000,  // + 100 curve + shape
    phraseAmountBase = 4000, // + 101 curve + percent
    phraseBarsBase = 5000,   // + bars
};

constexpr int uiSizePercents[] = { 80, 90, 100, 125, 150 };
constexpr int phraseAmountPercents[] = { 0, 25, 50, 75, 100 };
constexpr int phraseBarChoices[] = { 1, 2, 4 };
constexpr int numPhraseCurves = 4;
constexpr int numPhraseShapes = 4;

// What the SET menu shows besides its fixed items.
struct MainMenuState
{
    int midiKey = 60;
    float uiScale = 1.0f;
    bool grooveMidiAvailable = false; // the current take has a valid arrangement
    bool hasPluginProcessor = false;  // the window is attached to the plug-in's processor
    bool autoDawHandoff = true;
};

// The root menu and every submenu get lookAndFeel (may be null).
juce::PopupMenu buildMainMenu (const MainMenuState& state, juce::LookAndFeel* lookAndFeel);

// One submenu per phrase curve with its shapes and amounts, then "Phrase" with the lengths.
juce::PopupMenu buildPhraseMenu (const EventCurves& curves);

// The phrase curves' submenu titles and shape names (curve 0..3, shape 0..3).
juce::String phraseCurveTitle (int curve);
juce::String phraseShapeName (int curve, int shape);

struct MenuCommand
{
    enum class Kind
    {
        none,
        showHelpTab,          // value: tab 0..3
        copySupportInfo,
        reset,
        visitSite,
        toggleAutoDawHandoff,
        exportGrooveMidi,
        showPhraseMenu,
        setUiSize,            // value: percent 80..150
        setMidiKey,           // value: note 0..127
        setPhraseShape,       // curve, value: shape 0..3
        setPhraseAmount,      // curve, value: percent 0..100
        setPhraseBars,        // value: bars 1..4
    };

    Kind kind = Kind::none;
    int curve = 0;
    int value = 0;

    bool changesPhrase() const noexcept
    {
        return kind == Kind::setPhraseShape || kind == Kind::setPhraseAmount || kind == Kind::setPhraseBars;
    }
};

// Any id of either menu, or one outside them (dismissal gives 0): none.
MenuCommand decodeMenuCommand (int itemId) noexcept;

// "Ostrel 1.0.0 / VST3"
juce::String versionLineText();
// What "Copy support info" puts on the clipboard.
juce::String supportInfoText (const juce::String& operatingSystemName);
} // namespace quimber::mainmenu
