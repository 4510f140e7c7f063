#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The platform's drag of files out of the window (to a host or the desktop). The framework's
// drag is the default; tests install their own performer so that no real drag is started.
class ExternalDragPerformer
{
public:
    virtual ~ExternalDragPerformer() = default;

    // Starts the system drag of the given paths as a copy. True when it started; onFinished is
    // then posted to the message thread once the drag has ended, however it ended.
    virtual bool performDrag (const juce::StringArray& paths, juce::Component* source,
                              std::function<void()> onFinished) = 0;

    // The performer in use: the installed one, else the framework's.
    static ExternalDragPerformer& current();

    // Replaces the performer for as long as it lives (tests).
    class ScopedOverride
    {
    public:
        explicit ScopedOverride (ExternalDragPerformer& performer);
        ~ScopedOverride();

    private:
        ExternalDragPerformer* previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedOverride)
    };
};
