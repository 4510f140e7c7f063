#pragma once

// For tests that need real desktop windows (dialogs, menus) under Xvfb.

// True when a display is there. On Linux it also installs an X error handler that ignores errors,
// as hosts and the framework's standalone apps do: a bare Xvfb has no window manager, and the
// framework asks for properties a window manager creates (Xlib's default handler would exit).
bool prepareDesktopForTests();

// Delivers the messages already posted to the message thread (async updates, modal callbacks)
// without a modal loop.
void deliverPostedMessages();
