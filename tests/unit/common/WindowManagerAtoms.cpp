#include "WindowManagerAtoms.h"

#if defined (__linux__)
 #include <cstdlib>
 #include <dlfcn.h>
 #include <initializer_list>
#endif

void createWindowManagerAtoms()
{
#if defined (__linux__)
    if (std::getenv ("DISPLAY") == nullptr)
        return;

    // Loaded at run time, as the framework loads it, so the tests need no link to X11.
    auto* x11 = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x11 == nullptr)
        return;

    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    auto openDisplay = reinterpret_cast<OpenDisplay> (::dlsym (x11, "XOpenDisplay"));
    auto internAtom = reinterpret_cast<InternAtom> (::dlsym (x11, "XInternAtom"));
    if (openDisplay == nullptr || internAtom == nullptr)
        return;

    static void* display = openDisplay (nullptr); // stays open: the server drops atoms when its last client leaves
    if (display == nullptr)
        return;

    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE",
                              "_NET_WM_STATE_HIDDEN" })
        internAtom (display, name, 0);
#endif
}
