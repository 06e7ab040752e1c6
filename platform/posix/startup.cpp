// What DOS gives a program before main, made so on a Unix: fds 0-2 open, no fatal signals from the terminal.
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

__attribute__((constructor)) void posix_startup()
{
    // A closed fd 0-2 would be the next one open() hands out: a port could
    // land on fd 1 and receive the message. One poll asks after all three
    // (POLLNVAL: not open); each closed one is filled, lowest first.
    struct pollfd fds[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    bool closed = poll(fds, 3, 0) > 0 && ((fds[0].revents | fds[1].revents | fds[2].revents) & POLLNVAL);
    for (int fd = 0; closed && fd <= 2; fd++)
        if ((fds[fd].revents & POLLNVAL) && open("/dev/null", O_RDWR) < 0)
            break;

    // A closed pipe, a hung-up terminal, a run in the background or a full
    // or size-limited file must not change the exit status: a write fails.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    signal(SIGTTOU, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);

    // The message must be on the screen before the port is touched.
    setvbuf(stdout, nullptr, _IONBF, 0);
}

} // namespace
