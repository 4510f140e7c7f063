/*
 * Checks who gets a key press in the main window and whether it triggers a command. Each row of
 * one table gives decideKey a key and a context of flags, and states the expected route and
 * command. Several flags can be set at once, so the rows also pin which rule wins: an alert comes
 * first, Escape during a curve drag beats the MIDI map, and the help's Return beats a focused text
 * field.
 */
#include "editor/main/MainKeys.h"

#include <gtest/gtest.h>

using namespace quimber::mainkeys;

TEST (MainKeys, FirstRuleThatAppliesDecides)
{
    // The undo key comes in two forms: a lower-case key code with its character, and an upper-case
    // code with character 0. Both must give historyBack, so the decision can't rest on the text
    // character.
    const juce::ModifierKeys none, ctrl (juce::ModifierKeys::ctrlModifier),
        ctrlShift (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier);
    const juce::KeyPress escape (juce::KeyPress::escapeKey), space (juce::KeyPress::spaceKey, none, ' '),
        undo ('z', ctrl, 'z'), redo ('Z', ctrlShift, 'Z'), undoNoCharacter ('Z', ctrl, 0), plainZ ('z', none, 'z'),
        f ('f', none, 'f'), enter (juce::KeyPress::returnKey), tab (juce::KeyPress::tabKey);

    // Most contexts copy withTake and set one more flag, so a changed result can be put down to
    // that flag. The copies are taken in order: a flag set on withTake later would not reach them.
    KeyContext idle;
    KeyContext withTake;
    withTake.hasRenderedTake = true;
    KeyContext dragging = withTake;
    dragging.curveDragging = true;
    KeyContext midiMap = withTake;
    midiMap.midiMapVisible = true;
    KeyContext chooser = withTake;
    chooser.exportChooserVisible = true;
    KeyContext typing = withTake;
    typing.textEditorFocused = true;
    KeyContext mapAndDrag = midiMap;
    mapAndDrag.curveDragging = true;
    // Also has a focused text field, so four other claims on the key compete with the alert.
    KeyContext alert = mapAndDrag; // over a drag and the MIDI map
    alert.alertShown = true;
    alert.textEditorFocused = true;
    KeyContext help = withTake;
    help.helpVisible = true;
    KeyContext helpWhileTyping = help;
    helpWhileTyping.textEditorFocused = true;

    // The route names the receiver, and the command is what the window itself carries out. In this
    // table a command other than none appears only together with Route::window; a key handed to
    // someone else triggers nothing here. Space needs a rendered take to toggle playback, while
    // undo works in an idle window too. A curve drag claims Escape but leaves Ctrl+Z alone.
    struct Case { const char* name; juce::KeyPress key; KeyContext context; Route route; Command command; };
    const Case cases[] = {
        { "Escape ends a curve drag", escape, dragging, Route::cancelCurveDrag, Command::none },
        { "Escape ends a curve drag even over the MIDI map", escape, mapAndDrag, Route::cancelCurveDrag, Command::none },
        { "Escape without a drag", escape, withTake, Route::window, Command::none },
        { "Space before the first take", space, idle, Route::window, Command::none },
        { "Space with a take", space, withTake, Route::window, Command::togglePlayback },
        { "Space while typing", space, typing, Route::textEditor, Command::none },
        { "Space over the MIDI map", space, midiMap, Route::midiMap, Command::none },
        { "F over the MIDI map", f, midiMap, Route::midiMap, Command::none },
        { "Space over the export chooser", space, chooser, Route::exportChooser, Command::none },
        { "F goes to the source views", f, withTake, Route::window, Command::none },
        { "Ctrl+Z", undo, withTake, Route::window, Command::historyBack },
        { "Ctrl+Z without a text character", undoNoCharacter, idle, Route::window, Command::historyBack },
        { "Ctrl+Shift+Z", redo, withTake, Route::window, Command::historyForward },
        { "Ctrl+Z while dragging a curve point", undo, dragging, Route::window, Command::historyBack },
        { "Z alone", plainZ, withTake, Route::window, Command::none },
        { "Ctrl+Z while typing", undo, typing, Route::textEditor, Command::none },
        // A shown alert takes every key before any other rule.
        { "Return under an alert", enter, alert, Route::alert, Command::none },
        { "Escape under an alert", escape, alert, Route::alert, Command::none },
        { "Space under an alert", space, alert, Route::alert, Command::none },
        { "Ctrl+Z under an alert", undo, alert, Route::alert, Command::none },
        { "F under an alert", f, alert, Route::alert, Command::none },
        { "Tab under an alert", tab, alert, Route::alert, Command::none },
        // The help takes Return and Escape; the transport and history keys still work under it.
        { "Return over the help", enter, help, Route::help, Command::none },
        { "Escape over the help", escape, help, Route::help, Command::none },
        { "Return over the help while a field under it has the focus", enter, helpWhileTyping, Route::help, Command::none },
        { "Space over the help", space, help, Route::window, Command::togglePlayback },
        { "Ctrl+Z over the help", undo, help, Route::window, Command::historyBack },
        { "Return with nothing shown", enter, withTake, Route::window, Command::none },
    };
    for (const auto& c : cases)
    {
        // Route and command are checked separately, since a key can reach the window and still
        // have no command, as Z alone does.
        const auto decision = decideKey (c.key, c.context);
        EXPECT_EQ (decision.route, c.route) << c.name;
        EXPECT_EQ (decision.command, c.command) << c.name;
    }
}
