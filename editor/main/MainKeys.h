#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Where a key pressed in the main window goes. The first rule that applies wins: a shown alert
// takes every key; Escape ends a curve drag; a shown MIDI map or export chooser takes every key;
// the help takes Return and Escape; a focused text field keeps its keys; otherwise the focused
// source view may use it (F, P, Home) before the window's own keys.
namespace quimber::mainkeys
{
struct KeyContext
{
    bool alertShown = false;
    bool curveDragging = false;
    bool midiMapVisible = false;
    bool exportChooserVisible = false;
    bool helpVisible = false;
    bool textEditorFocused = false;
    bool hasRenderedTake = false;
};

enum class Route
{
    alert,           // the alert decides
    cancelCurveDrag, // used
    midiMap,         // the overlay decides
    exportChooser,   // the overlay decides
    help,            // the overlay decides
    textEditor,      // not used: the field types it
    window,          // the source keys first, then the command
};

enum class Command
{
    none,           // not used
    togglePlayback, // Space with a take
    historyBack,    // Ctrl+Z: cancel a curve drag, then one take back
    historyForward, // Ctrl+Shift+Z: cancel a curve drag, then one take forward
};

struct Decision
{
    Route route = Route::window;
    Command command = Command::none;
};

Decision decideKey (const juce::KeyPress& key, const KeyContext& context);
} // namespace quimber::mainkeys
