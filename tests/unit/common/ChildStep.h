#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// A second process for tests of what processes share (file locks, files a crash leaves behind,
// other users, mount namespaces). The test program is started again (exec'd, so that it inherits
// none of the test process's threads, locks or open files) and runs one registered step from main,
// before anything else; it reports the step's result (0..255) through a pipe, then keeps everything
// the step left open until it is released, and leaves with _exit, running no destructors, as a
// crashed process would. The step gets its arguments as text; no assertion may run in it.
class ChildStep
{
public:
    using Function = int (*) (const juce::StringArray& arguments);

    // A step the test program can run in a child; defined at namespace scope, under a name no other
    // step has (a second registration of a name stops the program at its start).
    class Registration
    {
    public:
        Registration (const char* name, Function function);
        const char* const name;
    };

    ChildStep (const Registration& step, const juce::StringArray& arguments);
    ~ChildStep();

    ChildStep (const ChildStep&) = delete;
    ChildStep& operator= (const ChildStep&) = delete;

    // The step's result, or -1 when the child could not start or ended before reporting.
    int result();

    // Lets the child end and waits for it.
    void release();

    // First thing in main: when the command line names a step, runs it in this process and never
    // returns; otherwise does nothing.
    static void runIfAsked (int argc, char** argv);

private:
    int pid = -1;
    int toParent = -1, toChild = -1;
    int reported = -2;
};

// Root reads every file, so only an unprivileged user meets a file without read permission: as
// root the step runs as "nobody" (call it in a ChildStep: the process stays that user), else as
// the test's own user. 255 when the user could not be changed.
int asUnprivilegedUser (const std::function<int()>& step);
