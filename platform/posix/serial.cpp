// The serial primitives of the common front over termios: open and check a port, set it, hand it a byte, watch its queue.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "backend.h"
#include "posix_layer.h"
#include "unix_os.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace backend {

// Port is the file descriptor itself: open_port hands it out, the calls between cast it back, and
// close_port ends it. Deadlines are absolute milliseconds on the monotonic clock, so setting the
// wall clock cannot move them.
int64_t now_ms()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void nap_ms(int ms)
{
    // tv_nsec must stay below a second: 1500 ms becomes 1 s and 500000000 ns. A signal ends the
    // nap early.
    struct timespec nap = {ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    nanosleep(&nap, nullptr);
}

namespace {
// What the open found, good for that line's first setting: the line has
// been ours alone since, so asking again would tell nothing new.
int found_on = -1;
posixbios::LineFound found;
// A line with no modem lines (a pty) is not asked for them: it will not grow them.
int none_on = -1;
} // namespace

void default_device(int port, char *out, size_t size)
{
    unixos::default_device(port, out, size);
}

const char *variable_value(const char *name, const char **unusable)
{
    *unusable = nullptr; // a path is bytes: any value names a file, or fails to open as one
    return getenv(name);
}

Port open_device(const char *path, PortStory *story)
{
    found_on = posixbios::port_open(path, story, &found);
    if (found_on >= 0 && !found.modem_lines)
        none_on = found_on;
    return found_on;
}

bool set_line(Port p, unsigned char param)
{
    auto fd = static_cast<int>(p);
    struct termios t = found.settings;
    bool known = fd == found_on || tcgetattr(fd, &t) == 0;
    found_on = -1;
    return known && posixbios::line_termios(param, &t) && tcsetattr(fd, TCSANOW, &t) == 0;
}

namespace {
// The line whose queue was last seen empty, with nothing written to it since:
// its close need not ask again.
int drained = -1;
} // namespace

bool write_byte(Port p, unsigned char byte, int64_t deadline)
{
    auto fd = static_cast<int>(p);
    if (drained == fd)
        drained = -1;
    for (;;) {
        ssize_t n = write(fd, &byte, 1);
        if (n == 1)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return false; // hung up, or gone
        // Full: wait for room. Signals neither cut the wait short nor stretch it.
        int64_t left = deadline - now_ms();
        if (left <= 0)
            return false;
        struct pollfd pfd = {fd, POLLOUT, 0};
        int ready = poll(&pfd, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)))
            return false;
    }
}

long queued(Port p)
{
    int n = 0;
    bool asked = ioctl(static_cast<int>(p), TIOCOUTQ, &n) == 0;
    if (asked && n == 0)
        drained = static_cast<int>(p);
    return asked && n > 0 ? n : 0;
}

unsigned modem_lines(Port p)
{
    // A line that turns out to have none says so once.
    int bits;
    if (static_cast<int>(p) == none_on)
        return 0;
    if (ioctl(static_cast<int>(p), TIOCMGET, &bits) != 0) {
        if (errno == ENOTTY || errno == EINVAL)
            none_on = static_cast<int>(p);
        return 0;
    }
    return (bits & TIOCM_CTS ? bios::MODEM_CTS : 0u) | (bits & TIOCM_DSR ? bios::MODEM_DSR : 0u) |
           (bits & TIOCM_RNG ? bios::MODEM_RI : 0u) | (bits & TIOCM_CAR ? bios::MODEM_DCD : 0u);
}

void close_port(Port p)
{
    auto fd = static_cast<int>(p);
    posixbios::port_close(fd, drained == fd);
    // The fd's number may come back for another line: nothing known of it stays.
    for (int *known : {&drained, &none_on, &found_on})
        if (*known == fd)
            *known = -1;
}

} // namespace backend
