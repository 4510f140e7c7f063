#pragma once

// On a bare X server (Xvfb with no window manager) the framework sets window properties through
// atoms that only a window manager creates, and the server refuses those calls with a fatal
// BadAtom error. This creates them, as a window manager would, and keeps its connection open so
// that they last for the whole run. Does nothing without a display.
void createWindowManagerAtoms();
