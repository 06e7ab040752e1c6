// What DOS gives a program before main, made so on a Unix: fds 0-2 open, no fatal signals from the terminal.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "posix_layer.h"

#include <csignal>
#include <cstdio>

namespace {

__attribute__((constructor)) void posix_startup()
{
    posixbios::open_stdio();

    // A closed pipe, a hung-up terminal, a run in the background or a full
    // or size-limited file must not change the exit status: a write fails.
    // Held back for good, which the kernel takes as ignored for each of these,
    // in one call where ignoring them costs one each.
    sigset_t quiet;
    sigemptyset(&quiet);
    sigaddset(&quiet, SIGPIPE);
    sigaddset(&quiet, SIGHUP);
    sigaddset(&quiet, SIGTTOU);
    sigaddset(&quiet, SIGXFSZ);
    sigprocmask(SIG_BLOCK, &quiet, nullptr);

    // The message must be on the screen before the port is touched.
    setvbuf(stdout, nullptr, _IONBF, 0);
}

} // namespace
