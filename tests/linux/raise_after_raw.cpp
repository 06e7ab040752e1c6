// A test shim (LD_PRELOAD): SIGTERM arrives the moment tcsetattr has set a terminal raw, once.
//
// It lands exactly in the gap between the terminal going raw and the program
// noting that it has, which no timing could hit reliably.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include <csignal>
#include <dlfcn.h>
#include <termios.h>

extern "C" int tcsetattr(int fd, int action, const struct termios *t)
{
    using Real = int (*)(int, int, const struct termios *);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "tcsetattr"));
    static bool raised;
    int result = real(fd, action, t);
    if (result == 0 && !raised && (t->c_lflag & ICANON) == 0) {
        raised = true;
        raise(SIGTERM);
    }
    return result;
}
