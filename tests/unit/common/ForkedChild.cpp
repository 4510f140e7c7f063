// POSIX only: files, processes and the environment as Linux and macOS have them.
#ifndef _WIN32

#include "ForkedChild.h"

#include <cerrno>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

ForkedChild::ForkedChild (std::function<int()> step)
{
    int up[2], down[2];
    if (::pipe (up) != 0)
        return;
    if (::pipe (down) != 0)
    {
        ::close (up[0]);
        ::close (up[1]);
        return;
    }

    // Both pipes exist before the fork, so each side has copies of all four ends and closes the
    // two it does not use. The child's branch ends in _exit and never reaches the parent's code
    // below.
    pid = ::fork();
    if (pid == 0)
    {
        ::close (up[0]);
        ::close (down[1]);
        // Having closed its copy of down[1], the child sees end of file on down[0] if the parent
        // dies, and does not linger.
        const auto value = (unsigned char) step();
        (void) ! ::write (up[1], &value, 1);
        char ignored;
        (void) ! ::read (down[0], &ignored, 1); // the parent's release, or its end
        ::_exit (0);
    }

    ::close (up[1]);
    ::close (down[0]);
    if (pid < 0)
    {
        ::close (up[0]);
        ::close (down[1]);
        return;
    }
    toParent = up[0];
    toChild = down[1];
}

ForkedChild::~ForkedChild()
{
    release();
}

int ForkedChild::result()
{
    if (reported != -2)
        return reported;
    unsigned char value = 0;
    ssize_t got;
    do
        got = toParent >= 0 ? ::read (toParent, &value, 1) : -1;
    while (got < 0 && errno == EINTR);
    // A read of 0 bytes means the child ended without reporting, which becomes -1.
    reported = got == 1 ? (int) value : -1;
    return reported;
}

void ForkedChild::release()
{
    if (pid <= 0)
        return;
    result();
    ::close (toChild);
    ::close (toParent);
    int status = 0;
    // Collects the child so that no zombie remains; a wait interrupted by a signal is repeated.
    while (::waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
    pid = -1;
}

int asUnprivilegedUser (const std::function<int()>& step)
{
    constexpr uid_t nobody = 65534;
    if (::geteuid() == 0 && (::setgroups (0, nullptr) != 0 || ::setgid (nobody) != 0 || ::setuid (nobody) != 0))
        return 255;
    return step();
}

#endif
