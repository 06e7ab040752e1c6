// Clears the terminal the user sees with terminfo's clear, never writing it into a redirected stdout.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "platform.h"
#include "posix_layer.h"
#include "screen_write.h"
#include "terminfo.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char DEFAULT_CLEAR[] = "\033[H\033[2J";

// stdout if it is a terminal, else the controlling terminal, else stderr's.
// Sets *owned when the fd was opened here.
int screen_fd(bool *owned)
{
    *owned = false;
    if (posixbios::stdio_isatty(1))
        return 1;
    int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        *owned = true;
        return fd;
    }
    return posixbios::stdio_isatty(2) ? 2 : -1;
}

// Writes a terminfo string without its $<..> padding, which the terminal
// emulators of today need none of and which would show as text, run by run
// so that a string of any length goes out whole.
void write_cap(const posixbios::Deadline &deadline, int fd, const char *cap)
{
    while (*cap != '\0') {
        const char *pad = strstr(cap, "$<");
        const char *end = pad != nullptr ? strchr(pad, '>') : nullptr;
        size_t run = end != nullptr ? static_cast<size_t>(pad - cap) : strlen(cap);
        if (deadline.write(fd, cap, run) != run)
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

    // One bound for the look-up and the write: a FIFO on the terminfo search
    // path would block the look-up's open, a stopped terminal the write.
    posixbios::Deadline deadline(posixbios::SCREEN_WAIT_MS);
    if (posixbios::terminfo_load(fd)) {
        // A terminal with no clear capability gets nothing rather than junk.
        if (const char *cap = posixbios::terminfo_string("clear"))
            write_cap(deadline, fd, cap);
    } else {
        write_cap(deadline, fd, DEFAULT_CLEAR);
    }
    if (owned)
        close(fd);
}
