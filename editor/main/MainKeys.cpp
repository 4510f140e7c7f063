/*
 * Turns a key press and a snapshot of the window's state into a route and a command, without
 * acting on either. The checks run from the most to the least exclusive claim, so their order is
 * the behaviour.
 */
#include "editor/main/MainKeys.h"

namespace quimber::mainkeys
{
namespace
{
bool isZ (const juce::KeyPress& key)
{
    // With Ctrl held some platforms report no text character (or a control code), only the key.
    const auto character = juce::CharacterFunctions::toLowerCase (key.getTextCharacter());
    const auto code = key.getKeyCode();
    return character == 'z' || code == 'z' || code == 'Z';
}
} // namespace

Decision decideKey (const juce::KeyPress& key, const KeyContext& context)
{
    const auto code = key.getKeyCode();
    if (context.alertShown)
        return { Route::alert };
    if (code == juce::KeyPress::escapeKey && context.curveDragging)
        return { Route::cancelCurveDrag };
    if (context.midiMapVisible)
        return { Route::midiMap };
    if (context.exportChooserVisible)
        return { Route::exportChooser };
    // Other keys fall through while the help is open, so Space can still toggle playback.
    if (context.helpVisible && (code == juce::KeyPress::returnKey || code == juce::KeyPress::escapeKey))
        return { Route::help };
    if (context.textEditorFocused)
        return { Route::textEditor };

    // Without a take, Space reaches the last return as a window key with no command.
    if (code == juce::KeyPress::spaceKey && context.hasRenderedTake)
        return { Route::window, Command::togglePlayback };
    if (key.getModifiers().isCtrlDown() && isZ (key))
        return { Route::window, key.getModifiers().isShiftDown() ? Command::historyForward : Command::historyBack };
    return { Route::window, Command::none };
}
} // namespace quimber::mainkeys
