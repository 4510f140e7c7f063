/*
 * Builds two popup menus from the state passed in and turns a chosen item id back into a command.
 * The builders and decodeMenuCommand share the id scheme: single actions have small ids, while
 * values are encoded as an offset from a base. A change to an offset or range must therefore be
 * made on both sides. Ticks show the current state and are worked out when a menu is built, so a
 * menu has to be rebuilt after a change.
 */
#include "editor/main/MainMenus.h"

#include "release/MakerSite.h"
#include "release/ProductInfo.h"

#include <cmath>

namespace quimber::mainmenu
{
namespace
{
// Indexed by curve, as are the rows of shapeNames; the order must match curveMode and curveAmount
// in EventCurves, which use the same index.
constexpr const char* curveTitles[numPhraseCurves] = { "Timing (up to 15 ms)", "Accent (velocity)",
                                                       "Density (fills only)", "Fade shape" };
constexpr const char* shapeNames[numPhraseCurves][numPhraseShapes] = {
    { "Straight", "Push", "Pull", "Shuffle" },
    { "Flat", "Rolling", "Breathing", "Rising" },
    { "Even", "Build", "Release", "Phrase ends" },
    { "Linear", "Sine", "Smooth", "Squared" },
};

constexpr const char* pluginFormat = "VST3";
} // namespace

juce::String phraseCurveTitle (int curve)
{
    return curve >= 0 && curve < numPhraseCurves ? curveTitles[curve] : "";
}

// Both indices are checked before the table is read; outside the ranges the name is empty.
juce::String phraseShapeName (int curve, int shape)
{
    if (curve < 0 || curve >= numPhraseCurves || shape < 0 || shape >= numPhraseShapes)
        return {};
    return shapeNames[curve][shape];
}

juce::String versionLineText()
{
    return juce::String (tremwick::release::productName) + " " + tremwick::release::productVersion + " / " + pluginFormat;
}

juce::String supportInfoText (const juce::String& operatingSystemName)
{
    // The framework's own version text reads "JUCE v7.0.5"; the line names the framework once.
    const auto frameworkVersion = juce::String (JUCE_MAJOR_VERSION) + "." + juce::String (JUCE_MINOR_VERSION) + "."
                                  + juce::String (JUCE_BUILDNUMBER);
    return juce::String (tremwick::release::makerName) + " " + versionLineText() + " / " + operatingSystemName
           + " / JUCE " + frameworkVersion;
}

juce::PopupMenu buildMainMenu (const MainMenuState& state, juce::LookAndFeel* lookAndFeel)
{
    juce::PopupMenu root;
    root.setLookAndFeel (lookAndFeel);

    juce::PopupMenu keys;
    keys.setLookAndFeel (lookAndFeel);
    // Ids run from 2000 to 2127, one for each MIDI note, with the current key ticked.
    for (int n = 0; n < 128; ++n)
        keys.addItem (midiKeyBase + n, "Note " + juce::String (n), true, n == state.midiKey);
    root.addSubMenu ("MIDI export key", keys);

    root.addItem (exportGrooveMidi, "Export Groove MIDI...", state.grooveMidiAvailable);
    root.addItem (curveShapes, "Curve shapes / phrase...");
    root.addItem (helpGuide, "Help & Quick Start...");
    root.addItem (helpAbout, "About & Legal...");
    root.addSeparator();

    juce::PopupMenu playback;
    playback.setLookAndFeel (lookAndFeel);
    // Without a plug-in processor the Playback submenu stays empty.
    if (state.hasPluginProcessor)
        playback.addItem (autoDawHandoff, "Auto DAW Mode after drag / export", true, state.autoDawHandoff);
    root.addSubMenu ("Playback", playback);

    juce::PopupMenu sizes;
    sizes.setLookAndFeel (lookAndFeel);
    // The tolerance absorbs float rounding. A scale between the choices, such as 1.10, ticks none.
    for (int p : uiSizePercents)
        sizes.addItem (uiSizeBase + p, juce::String (p) + " %", true, std::abs (state.uiScale - (float) p / 100.0f) < 0.01f);
    root.addSubMenu ("UI Size", sizes);
    root.addSeparator();

    root.addItem (resetAll, "Reset all settings to default");
    root.addItem (visitSite, "Visit " + tremwick::release::getMakerSiteHostName());
    root.addItem (copySupportInfo, "Copy support info");
    root.addSeparator();
    // Disabled, so it only displays text; its id has no case in decodeMenuCommand and would give
    // none.
    root.addItem (versionLine, versionLineText(), false);
    return root;
}

// Reads the curves only; a choice comes back as an id that carries both curve and value, so no
// state is needed to decode it.
juce::PopupMenu buildPhraseMenu (const EventCurves& curves)
{
    juce::PopupMenu root;
    for (int c = 0; c < numPhraseCurves; ++c)
    {
        juce::PopupMenu curve;
        for (int s = 0; s < numPhraseShapes; ++s)
            curve.addItem (phraseShapeBase + 100 * c + s, shapeNames[c][s], true, s == curves.curveMode[(size_t) c]);

        juce::PopupMenu amounts;
        // The stride is 101 because 0 to 100 percent are 101 values: curve 1 at 75 % is 4000 + 101
        // + 75 = 4176. An amount within one percent of a choice ticks it.
        for (int v : phraseAmountPercents)
            amounts.addItem (phraseAmountBase + 101 * c + v, juce::String (v) + " %", true,
                             std::abs (curves.curveAmount[(size_t) c] * 100.0f - (float) v) < 1.0f);
        curve.addSubMenu ("Amount", amounts);
        root.addSubMenu (curveTitles[c], curve);
    }

    juce::PopupMenu phrase;
    for (int n : phraseBarChoices)
        phrase.addItem (phraseBarsBase + n, juce::String (n) + " bars", true, n == curves.phraseBars);
    root.addSubMenu ("Phrase", phrase);
    return root;
}

MenuCommand decodeMenuCommand (int id) noexcept
{
    using Kind = MenuCommand::Kind;
    // The four help ids are consecutive, so subtraction gives the tab: id 4 becomes tab 3.
    if (id >= helpGuide && id <= helpAbout)
        return { Kind::showHelpTab, 0, id - helpGuide };
    switch (id)
    {
        case copySupportInfo: return { Kind::copySupportInfo };
        case resetAll: return { Kind::reset };
        case visitSite: return { Kind::visitSite };
        case autoDawHandoff: return { Kind::toggleAutoDawHandoff };
        case exportGrooveMidi: return { Kind::exportGrooveMidi };
        case curveShapes: return { Kind::showPhraseMenu };
        default: break;
    }
    // Accepts any percent in the range, not just the sizes the menu offers: 1110 gives 110.
    if (id >= uiSizeBase + 80 && id <= uiSizeBase + 150)
        return { Kind::setUiSize, 0, id - uiSizeBase };
    if (id >= midiKeyBase && id <= midiKeyBase + 127)
        return { Kind::setMidiKey, 0, id - midiKeyBase };
    if (id >= phraseShapeBase && id <= phraseShapeBase + 399)
    {
        // 3203 splits into curve 2, shape 3. The range also holds ids no item uses, such as 3204
        // with shape 4, and the check turns those into none.
        const int c = (id - phraseShapeBase) / 100, s = (id - phraseShapeBase) % 100;
        if (c < numPhraseCurves && s < numPhraseShapes)
            return { Kind::setPhraseShape, c, s };
        return {};
    }
    if (id >= phraseAmountBase && id <= phraseAmountBase + 403)
    {
        // The last id, 4403, gives 403 / 101 = 3 and remainder 100: curve 3 at 100 %.
        const int c = (id - phraseAmountBase) / 101, v = (id - phraseAmountBase) % 101;
        if (c < numPhraseCurves)
            return { Kind::setPhraseAmount, c, v };
        return {};
    }
    if (id >= phraseBarsBase + 1 && id <= phraseBarsBase + 4)
        return { Kind::setPhraseBars, 0, id - phraseBarsBase };
    return {};
}
} // namespace quimber::mainmenu
