#pragma once

#include <functional>

// A second process for tests of what processes share (file locks, files a crash leaves behind).
// The child is a fork of the test process: it runs one step and reports the step's result (0..255)
// through a pipe, then keeps everything the step left open until it is released, and leaves with
// _exit, running no destructors, as a crashed process would. No assertion may run in the child.
// The child inherits the parent's open files, and with them any lock the parent holds: fork
// before taking a lock the child must compete for.
class ForkedChild
{
public:
    explicit ForkedChild (std::function<int()> step);
    ~ForkedChild();

    // The step's result, or -1 when the child could not run or died before reporting.
    int result();

    // Lets the child end and waits for it.
    void release();

private:
    int pid = -1;
    int toParent = -1, toChild = -1;
    int reported = -2;
};

// Root reads every file, so only an unprivileged user meets a file without read permission: as
// root the step runs as "nobody" (call it in a ForkedChild: the process stays that user), else as
// the test's own user. 255 when the user could not be changed.
int asUnprivilegedUser (const std::function<int()>& step);
