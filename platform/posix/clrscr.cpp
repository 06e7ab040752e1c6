// Clears the terminal the user sees with terminfo's clear, never writing it into a redirected stdout.
#include "platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <fcntl.h>
#include <term.h>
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

void write_all(int fd, const char *s, size_t len)
{
    while (len > 0) {
        ssize_t n = write(fd, s, len);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return;
        s += n;
        len -= static_cast<size_t>(n);
    }
}

// Copies a terminfo string without its $<..> padding; the terminal emulators
// of today need none and it would show as text.
size_t strip_padding(const char *cap, char *out, size_t size)
{
    size_t len = 0;
    for (const char *p = cap; *p != '\0' && len + 1 < size; p++) {
        if (p[0] == '$' && p[1] == '<') {
            const char *end = strchr(p, '>');
            if (end != nullptr) {
                p = end;
                continue;
            }
        }
        out[len++] = *p;
    }
    out[len] = '\0';
    return len;
}

} // namespace

void clrscr(void)
{
    bool owned;
    int fd = screen_fd(&owned);
    if (fd < 0)
        return;

    char seq[128];
    size_t len = sizeof DEFAULT_CLEAR - 1;
    memcpy(seq, DEFAULT_CLEAR, sizeof DEFAULT_CLEAR);
    const char *term = getenv("TERM");
    int err = 0;
    if (term != nullptr && *term != '\0' && setupterm(term, fd, &err) == OK) {
        char name[] = "clear";
        const char *cap = tigetstr(name);
        // A terminal with no clear capability gets nothing rather than junk.
        len = cap != nullptr && cap != reinterpret_cast<char *>(-1) /* NOLINT(performance-no-int-to-ptr): terminfo's "not a string" */ ? strip_padding(cap, seq, sizeof seq) : 0;
        del_curterm(cur_term);
    }
    write_all(fd, seq, len);
    if (owned)
        close(fd);
}
