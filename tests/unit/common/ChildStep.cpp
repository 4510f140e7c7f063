// POSIX only: files, processes and the environment as Linux has them.
#ifndef _WIN32

#include "ChildStep.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
constexpr const char* stepOption = "--ostrel-child-step";
// The child finds its ends of the two pipes here.
constexpr int reportFd = 3, releaseFd = 4;

// A local static is built on first use. Registrations at namespace scope run before main, in no
// fixed order across source files, so a plain global map might not exist yet.
std::map<std::string, ChildStep::Function>& steps()
{
    static std::map<std::string, ChildStep::Function> registered;
    return registered;
}

void closeBoth (int (&fds)[2])
{
    ::close (fds[0]);
    ::close (fds[1]);
}

// Both ends close-on-exec and above the two numbers the child gets them at, so that no other child
// the test process starts meanwhile holds them, and moving one end cannot close the other.
bool makePipe (int (&fds)[2])
{
    int made[2];
    if (::pipe2 (made, O_CLOEXEC) != 0)
        return false;
    fds[0] = ::fcntl (made[0], F_DUPFD_CLOEXEC, 10);
    fds[1] = ::fcntl (made[1], F_DUPFD_CLOEXEC, 10);
    closeBoth (made);
    // Either copy can fail alone, so the one that succeeded is closed below before giving up.
    if (fds[0] >= 0 && fds[1] >= 0)
        return true;
    if (fds[0] >= 0)
        ::close (fds[0]);
    if (fds[1] >= 0)
        ::close (fds[1]);
    return false;
}
} // namespace

ChildStep::Registration::Registration (const char* stepName, Function function) : name (stepName)
{
    // emplace keeps the first entry and returns false for a repeated name.
    if (! steps().emplace (stepName, function).second)
    {
        std::fprintf (stderr, "two child steps are named %s\n", stepName);
        std::abort();
    }
}

ChildStep::ChildStep (const Registration& step, const juce::StringArray& arguments)
{
    // The step's result travels through up, the release through down; index 0 is the reading end
    // of each. Every early return leaves pid and toParent at -1, so result() gives -1 and
    // release() does nothing.
    int up[2], down[2];
    if (! makePipe (up))
        return;
    if (! makePipe (down))
    {
        closeBoth (up);
        return;
    }

    char path[4096];
    const auto length = ::readlink ("/proc/self/exe", path, sizeof (path) - 1);
    if (length <= 0)
    {
        closeBoth (up);
        closeBoth (down);
        return;
    }
    // readlink writes no terminating null, so the length must be passed along.
    const std::string program (path, (size_t) length);
    std::vector<std::string> texts { program, stepOption, step.name };
    for (const auto& a : arguments)
        texts.push_back (a.toStdString());
    // These pointers lead into the strings of texts, which must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (auto& t : texts)
        argv.push_back (t.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    bool ready = ::posix_spawn_file_actions_init (&actions) == 0;
    const bool actionsMade = ready;
    // Order matters: the pipe ends sit at 10 or above and are copied to 3 and 4 before everything
    // from 5 up is closed. The copies made by dup2 lose close-on-exec and so survive into the new
    // program.
    ready = ready && ::posix_spawn_file_actions_adddup2 (&actions, up[1], reportFd) == 0
            && ::posix_spawn_file_actions_adddup2 (&actions, down[0], releaseFd) == 0
            && ::posix_spawn_file_actions_addclosefrom_np (&actions, releaseFd + 1) == 0;
    pid_t child = -1;
    if (! ready || ::posix_spawn (&child, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        child = -1;
    if (actionsMade)
        ::posix_spawn_file_actions_destroy (&actions);

    ::close (up[1]);
    ::close (down[0]);
    // The parent has now dropped the child's ends. With up[1] still open here, result() would wait
    // forever for a child that died without reporting.
    if (child <= 0)
    {
        ::close (up[0]);
        ::close (down[1]);
        return;
    }
    pid = child;
    toParent = up[0];
    toChild = down[1];
}

ChildStep::~ChildStep()
{
    release();
}

int ChildStep::result()
{
    // -2 means not read yet. The child sends one byte only, so a second read would block until it
    // ended.
    if (reported != -2)
        return reported;
    unsigned char value = 0;
    ssize_t got;
    do
        got = toParent >= 0 ? ::read (toParent, &value, 1) : -1;
    while (got < 0 && errno == EINTR);
    reported = got == 1 ? (int) value : -1;
    return reported;
}

void ChildStep::release()
{
    if (pid <= 0)
        return;
    // Waits for the step to finish before the pipes close; closing toChild then ends the read the
    // child is blocked in.
    result();
    ::close (toChild);
    ::close (toParent);
    int status = 0;
    while (::waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
    // Makes a second call do nothing, so the destructor may follow an explicit release; result()
    // still returns the stored value.
    pid = -1;
}

void ChildStep::runIfAsked (int argc, char** argv)
{
    if (argc < 3 || std::strcmp (argv[1], stepOption) != 0)
        return;

    const auto found = steps().find (argv[2]);
    if (found == steps().end())
    {
        std::fprintf (stderr, "no child step is named %s\n", argv[2]);
        ::_exit (127); // unreported: the parent sees -1
    }
    juce::StringArray arguments;
    for (int i = 3; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    // Only the low eight bits are sent: a step returning -1 arrives as 255, which keeps -1 free
    // for a child that never reported.
    const auto value = (unsigned char) found->second (arguments);
    (void) ! ::write (reportFd, &value, 1);
    char ignored;
    (void) ! ::read (releaseFd, &ignored, 1); // the parent's release, or its end
    ::_exit (0);
}

int asUnprivilegedUser (const std::function<int()>& step)
{
    constexpr uid_t nobody = 65534;
    // Groups and group id go first, because after setuid the process no longer has the right to
    // change them.
    if (::geteuid() == 0 && (::setgroups (0, nullptr) != 0 || ::setgid (nobody) != 0 || ::setuid (nobody) != 0))
        return 255;
    return step();
}

#endif
