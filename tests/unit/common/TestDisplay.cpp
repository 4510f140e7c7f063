/*
 * Reports whether windows can be shown: on Linux by the DISPLAY variable and then JUCE's X11
 * connection, elsewhere by the presence of a primary display.
 */
#if defined(__linux__)
 // Has to come before the JUCE GUI header, which exposes the X11 types used below only when this
 // is set.
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "tests/unit/common/TestDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quimber::test
{
bool prepareTestDisplay()
{
   #if JUCE_LINUX
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return false;

    auto* windowSystem = juce::XWindowSystem::getInstance();

    if (windowSystem == nullptr || ! windowSystem->isX11Available() || windowSystem->getDisplay() == nullptr)
        return false;

    // The static makes the handler go in once, however often this is called.
    static const bool handlerInstalled = []
    {
        juce::X11Symbols::getInstance()->xSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });
        return true;
    }();

    return handlerInstalled;
   #else
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
   #endif
}
} // namespace quimber::test
