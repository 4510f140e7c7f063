#include "tests/unit/common/DesktopTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
 #include <dlfcn.h>
#endif

namespace juce
{
// The framework's own dispatch of one queued message (what its run loop calls).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
#if JUCE_LINUX
int ignoreXError (void*, void*)
{
    return 0;
}

void installLenientXErrorHandler()
{
    static const bool installed = [] {
        // The framework loads libX11 itself; the handler is global to that library.
        if (auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        {
            using Handler = int (*) (void*, void*);
            using SetHandler = Handler (*) (Handler);
            if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            {
                set (ignoreXError);
                return true;
            }
        }
        return false;
    }();
    juce::ignoreUnused (installed);
}
#endif
} // namespace

bool prepareDesktopForTests()
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return false;

   #if JUCE_LINUX
    installLenientXErrorHandler();
   #endif
    return true;
}

void deliverPostedMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}
