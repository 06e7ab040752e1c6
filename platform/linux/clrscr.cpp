// Clears the terminal the user sees with terminfo's clear, never writing it into a redirected stdout.
#include "linux_layer.h"
#include "platform.h"
#include "terminfo.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

const char DEFAULT_CLEAR[] = "\033[H\033[2J";

// stdout if it is a terminal, else the controlling terminal, else stderr's.
// Sets *owned when the fd was opened here.
int screen_fd(bool *owned)
{
    *owned = false;
    if (isatty(1))
        return 1;
    int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        *owned = true;
        return fd;
    }
    return isatty(2) ? 2 : -1;
}

// How long a terminal stopped by flow control (Ctrl-S) may hold up the
// clear before it is given up: the priming must not wait on it.
constexpr int STOPPED_WAIT_MS = 200;

using linuxbios::now_ms;

// Writes len bytes unless the terminal takes none of them until the deadline.
bool write_until(int fd, const char *s, size_t len, long deadline)
{
    while (len > 0) {
        ssize_t n = write(fd, s, len);
        if (n > 0) {
            s += n;
            len -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || errno != EAGAIN)
            return false;
        long left = deadline - now_ms();
        struct pollfd p = {fd, POLLOUT, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
            return false;
    }
    return true;
}

// Writes a terminfo string without its $<..> padding, which the terminal
// emulators of today need none of and which would show as text, run by run
// so that a string of any length goes out whole.
void write_cap(int fd, const char *cap)
{
    long deadline = now_ms() + STOPPED_WAIT_MS;
    while (*cap != '\0') {
        const char *pad = strstr(cap, "$<");
        const char *end = pad != nullptr ? strchr(pad, '>') : nullptr;
        size_t run = end != nullptr ? static_cast<size_t>(pad - cap) : strlen(cap);
        if (!write_until(fd, cap, run, deadline))
            return;
        cap = end != nullptr ? end + 1 : cap + run;
    }
}

} // namespace

void clrscr(void)
{
    bool owned;
    int fd = screen_fd(&owned);
    if (fd < 0)
        return;

    if (linuxbios::terminfo_load(fd)) {
        // A terminal with no clear capability gets nothing rather than junk.
        if (const char *cap = linuxbios::terminfo_string("clear"))
            write_cap(fd, cap);
        linuxbios::terminfo_release();
    } else {
        write_cap(fd, DEFAULT_CLEAR);
    }
    if (owned)
        close(fd);
}
