/*
 * Holds the help overlay's wording and turns it into styled text. A tab is first a list of Items,
 * each a kind with its strings; runsFor maps an item to one or more Runs with colour, size and
 * weight, and appendTab adds those runs to an AttributedString. Wording can thus change in the tab
 * functions without touching the styles. runsFor also adds the line breaks, except for two legal
 * kinds whose breaks are part of the wording.
 */
#include "editor/panels/HelpTexts.h"

#include <algorithm>

namespace quimber::help
{
namespace
{
// These makers keep the tab lists short. juce::String takes a plain char pointer as ASCII, so text
// with other characters must go through CharPointer_UTF8, as in about.
Item title (const char* t) { return { Kind::title, t, {} }; }
Item lead (const char* t) { return { Kind::lead, t, {} }; }
Item step (const char* t) { return { Kind::stepHeading, t, {} }; }
// runsFor ends this text with a blank line, so steps stand apart without a spacer.
Item para (const char* t) { return { Kind::stepText, t, {} }; }
Item section (const char* t) { return { Kind::sectionHeading, t, {} }; }
// The one maker that fills both strings. runsFor puts the dash between label and detail, so
// neither should bring its own.
Item bullet (const char* label, const char* detail) { return { Kind::bullet, label, detail }; }
// For a gap after bullets, which end with a single line break and leave none.
Item spacer() { return { Kind::spacer, {}, {} }; }

// Items appear in list order. The step numbers are part of the heading text, so adding or moving a
// step means renumbering by hand.
std::vector<Item> guide()
{
    // Adjacent string literals join with nothing between them, so a piece that continues on the
    // next line has to end in a space.
    return {
        title ("Your sources. Your groove."),
        lead ("Load. Generate. Compare. Take it into your track."),
        step ("1   LOAD"),
        para ("Click an empty Source A or B to choose audio, drop a file there, or use Load. Enter opens a focused "
              "empty source. One source is enough."),
        step ("2   MAKE A TAKE"),
        para ("Choose Style and tempo, then NEW TAKE. Shape the result with the four main knobs. Keep choices "
              "reuses the same random choices."),
        step ("3   COMPARE AND KEEP"),
        para ("Click an empty V1-V4 card to save; a saved card recalls its exact audio. Fill empty takes makes "
              "independent variants in free slots."),
        step ("4   HAND OVER TO YOUR DAW"),
        para ("Drag the rendered waveform or the AUDIO handle to an audio track, or MIDI to an instrument track. "
              "EXPORT asks Audio or MIDI, then opens Save. Auto DAW Mode stops Ostrel and blocks automatic "
              "Host/MIDI starts. PLAY auditions explicitly."),
        section ("SELECTIVE REMIX"),
        bullet ("Slice cards", "Click rendered regions to select or deselect them. NEW TAKE SELECTED replaces those "
                               "sounds in the original take. NEW TAKE ALL generates the whole phrase."),
        bullet ("MIDI", "Drag the MIDI handle above the waveform to an instrument track, or choose MIDI after "
                        "EXPORT. It triggers an instrument; WAV carries the source audio. SET chooses the MIDI "
                        "export key. This generic groove file is separate from the performance key map."),
        section ("GOOD TO KNOW"),
        bullet ("DAW Mode", "keeps tempo sync. Uncheck to resume automatic playback. A cancelled drag stays "
                            "silent; use PLAY to audition."),
        bullet ("Controls", "edits affect the next render. Double-click a knob to reset; hover for a tooltip."),
        bullet ("Normalize", "adjusts the level used for new takes."),
    };
}

// The numbers in these texts, such as base key 60, slices 61-92 or the 2:1 swing, are plain
// wording. A change in the behaviour they describe needs a matching edit here.
std::vector<Item> controls()
{
    // A section heading adds no space above itself. The two spacers open the gaps before ADVANCED
    // and WORKFLOW / PLAYBACK; the other headings follow the last bullet directly.
    return {
        section ("SOURCE RANGE"),
        bullet ("SmartTrim", "drag IN or OUT to trim, drag inside to move the range, drag outside it or with Ctrl "
                             "to select a new range. Alt bypasses Snap and Shift trims finely. Snap offers Off, "
                             "Transient and three beat grids at the current BPM."),
        bullet ("Overview", "drag its lens to pan. Double-click or press Home to fit the file. F fits the "
                            "selection; Full and Part switch views. Zoom with +/- or the wheel in Detail. The "
                            "range stays in place."),
        bullet ("Source markers", "Drag a marker at its top, double-click to add or right-click to remove. Play "
                                  "or P loops the selection."),
        section ("MIDI PERFORMANCE"),
        bullet ("MIDI Trigger / MIDI MAP", "explicitly arm to play. Base 60: current loop; 36-39: V1-V4; 48-51: "
                                           "random All/A/B/Selected; 59: Stop; 61-92: slices. Loops follow held "
                                           "notes, slices are one-shots unless Slice Gate is on. MIDI MAP shows "
                                           "input, channel, pages and Panic. Export/drag disarms again."),
        section ("GROOVE CURVES"),
        bullet ("CURVES", "edit the current take's curves across its full loop. Accent changes event level, Timing "
                          "uses the Advanced timing range, and Density removes existing hits. Draw, then compare "
                          "with Live / Bypass. Each gesture is one undo. WAV and MIDI exports use the current "
                          "curve result."),
        bullet ("Selected curves", "with events selected, NEW TAKE SELECTED applies Timing and Density to those "
                                   "events only. Only New Take All adds fills to open gaps."),
        bullet ("SET > Curve shapes / phrase", "the Timing, Accent, Density and Fade shape presets with their "
                                               "Amount controls and 1, 2 or 4 bar phrases remain available. They "
                                               "combine with the point curves."),
        section ("CORE"),
        bullet ("Slice Shape", "changes slice lengths according to rhythmic importance."),
        bullet ("Spread", "random slice-length variation in milliseconds."),
        bullet ("Fills", "adds notes into Style gaps; exact imported rhythms keep rests."),
        bullet ("Swing", "0% is straight; 100% reaches a 2:1 eighth-note feel."),
        bullet ("Auto", "uses the selected Style's starting values for Slice Shape, Spread, Fills and Swing. Hover "
                        "over an Auto button to see its value."),
        spacer(),
        section ("ADVANCED"),
        bullet ("Timing min / max", "independent random hit offsets in ms; 0 / 0 is straight."),
        bullet ("Silence", "omits hits; stronger beats are less likely to disappear."),
        bullet ("Sensitivity", "changes detection; manual markers remain."),
        bullet ("Variety A / B", "one to ten available slice choices, limited by your source."),
        spacer(),
        section ("WORKFLOW / PLAYBACK"),
        bullet ("V1-V4", "empty: save; saved: recall; right-click: replace or clear."),
        bullet ("Keep choices", "reuses the seed; Undo / Redo recalls rendered takes."),
        bullet ("Host Sync / MIDI", "automatic playback; suppressed in DAW Mode."),
        bullet ("DAW Mode", "stays silent after handoff; PLAY explicitly auditions."),
        bullet ("Auto handoff", "enabled by default; configurable in SET > Playback."),
    };
}

// Built like the guide's steps: after the title and lead, each heading is followed by its own
// paragraph, and the pair has to move together.
std::vector<Item> recipes()
{
    return {
        title ("Start points"),
        lead ("Pick a direction, then compare your takes."),
        step ("STEADY FOUNDATION"),
        para ("Choose a straight Style, Swing 0%, low Spread and Fills. Use Keep choices when refining a good result."),
        step ("A LITTLE SHUFFLE"),
        para ("Raise Swing gradually. Add small Timing offsets separately, generate again and compare."),
        step ("FOUR DIRECTIONS"),
        para ("Load contrasting sources, choose a Style, then Fill empty takes. Compare V1-V4. Right-click a card to "
              "clear or replace it."),
        step ("ONE SOURCE, NEW RHYTHMS"),
        para ("A or B alone supplies both rhythm roles. Raise Variety to explore more of that source."),
        step ("FINISH IN YOUR ARRANGEMENT"),
        para ("Drag your favourite take into the DAW. Leave DAW Mode on while arranging; PLAY auditions without "
              "rearming automatic starts."),
    };
}

// siteHost comes from the caller. HelpOverlay passes the same host name that it puts on its
// website button, so the two agree.
std::vector<Item> about (const juce::String& siteHost)
{
    // The legal kinds have no makers, so the items are written out. The heading has no break of
    // its own; the leading one in the text ends its line. The last two items share a line, the
    // label and then the host name. A hex escape swallows every hex digit that follows it, so the
    // space after the escaped bytes also marks their end.
    return {
        { Kind::legalHeading, "Impressum / Legal", {} },
        { Kind::legalText, juce::String (juce::CharPointer_UTF8 (
                               "\nOstrel is made and published by TREMWICK. The full legal notice gives the postal "
                               "address.\n\xc2\xa9 TREMWICK. All rights reserved.\nInterface artwork drawn for "
                               "Ostrel by TREMWICK.\nBuilt with JUCE.\n\n")), {} },
        { Kind::legalText, "Full legal notice & privacy policy: ", {} },
        { Kind::legalLink, siteHost, {} },
    };
}
} // namespace

// A tab out of range is clamped, not refused: -1 gives the guide and 7 gives the ABOUT list.
std::vector<Item> tabItems (int tab, const juce::String& siteHost)
{
    switch (std::clamp (tab, 0, tabCount - 1))
    {
        case 0: return guide();
        case 1: return controls();
        case 2: return recipes();
        // Tab 3 lands here, the one value the clamp leaves over; as the default it also gives
        // every path a return.
        default: return about (siteHost);
    }
}

// Sets an item's look and its spacing. One trailing break puts the next item directly below, as a
// heading needs; two leave a blank line after a lead or a paragraph.
std::vector<Run> runsFor (const Item& item)
{
    switch (item.kind)
    {
        case Kind::title:          return { { item.text + "\n", accentColour, 17.0f, true } };
        case Kind::lead:           return { { item.text + "\n\n", dimColour, 13.0f, false } };
        case Kind::stepHeading:    return { { item.text + "\n", accentColour, 13.5f, true } };
        case Kind::stepText:       return { { item.text + "\n\n", textColour, 13.0f, false } };
        case Kind::sectionHeading: return { { item.text + "\n", accentColour, 12.0f, true } };
        // Three runs form one line, as only the last ends with a break. The Spread bullet becomes
        // the mark, a bold "Spread" and " - random slice-length variation in milliseconds."
        case Kind::bullet:
            return { { juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa2  ")), dimColour, 13.0f, false },
                     { item.text, textColour, 13.0f, true },
                     { " - " + item.detail + "\n", dimColour, 13.0f, false } };
        // A lone break at 7 points makes a gap lower than a blank line of 13-point text.
        case Kind::spacer:         return { { "\n", dimColour, 7.0f, false } };
        case Kind::legalHeading:   return { { item.text, accentColour, 11.0f, true } };
        // Adds no break, so that a label can be followed by the link on the same line.
        case Kind::legalText:      return { { item.text, dimColour, 11.0f, false } };
        case Kind::legalLink:      return { { item.text + "\n", textColour, 11.0f, true } };
    }
    // Reached only by a value that no case names, and such an item adds nothing to the text.
    // Leaving out a default lets compilers warn when a new kind has no case.
    return {};
}

// Adds to what text already holds, so a caller that wants just this tab clears it first, as
// HelpOverlay::buildText does.
void appendTab (juce::AttributedString& text, int tab, const juce::String& siteHost)
{
    // Run heights are in points. withPointHeight replaces the 10.0f given to the constructor, so
    // the size comes from the run alone.
    for (const auto& item : tabItems (tab, siteHost))
        for (const auto& run : runsFor (item))
            text.append (run.text,
                         juce::Font (juce::Font::getDefaultSansSerifFontName(), 10.0f,
                                     run.bold ? juce::Font::bold : juce::Font::plain)
                             .withPointHeight (run.height),
                         run.colour);
}
} // namespace quimber::help
