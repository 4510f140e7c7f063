#pragma once

namespace quimber::test
{
// True when the test run has a display for real windows and menus (run under xvfb-run). On X11
// it also lets the run survive X errors the way the framework's standalone apps do: without a
// window manager some window-manager atoms do not exist, and Xlib's own handler ends the process.
bool prepareTestDisplay();
} // namespace quimber::test
