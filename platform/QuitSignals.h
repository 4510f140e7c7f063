#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// Turns the signals that ask a process to end (SIGINT from Ctrl+C in its terminal, SIGTERM from
// kill, logout or shutdown, SIGHUP when its terminal closes) into a request on the message thread,
// so that the app can save and quit in its own orderly way instead of dying or being stopped
// without saving. The handler only wakes the message loop through a pipe. One at a time; while it
// lives the signals never end the process by themselves, and when it ends each signal gets back
// the handling it had before. A hang-up that is ignored when the watch starts (nohup) stays
// ignored: the process was meant to outlive its terminal. Windows sends a windowed app no such
// signals (the framework turns the end of a session into a quit request there), so there it
// watches nothing.
class QuitSignals final
{
public:
    // Call on the message thread, after the message loop exists. `onQuitRequested` runs on the
    // message thread once for each batch of signals that arrived while it was waiting.
    explicit QuitSignals (std::function<void()> onQuitRequested);
    ~QuitSignals();

    // False where signals cannot be watched, or when another one is watching already.
    bool isWatching() const noexcept;

private:
    struct Watch;
    std::unique_ptr<Watch> watch;

    JUCE_DECLARE_NON_COPYABLE (QuitSignals)
};
