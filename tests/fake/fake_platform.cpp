// A platform that only records: each call goes to stderr with how much stdout held at that moment.
//
// stdout must be a regular file for the byte counts to mean anything. The
// status every bioscom answers is $FAKE_STATUS (hex), default 6000.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "platform.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

long stdout_bytes()
{
    fflush(stdout);
    return static_cast<long>(lseek(1, 0, SEEK_CUR));
}

} // namespace

int bioscom(int cmd, int abyte, int port)
{
    const char *status = getenv("FAKE_STATUS");
    fprintf(stderr, "bioscom %d %d %d after %ld\n", cmd, abyte, port, stdout_bytes());
    return status != nullptr ? static_cast<int>(strtol(status, nullptr, 16)) : 0x6000;
}

int int86(int intno, const union REGS *in, union REGS *out)
{
    fprintf(stderr, "int86 %#x\n", static_cast<unsigned>(intno));
    *out = *in;
    out->x.cflag = 1;
    return out->x.ax;
}

void clrscr(void)
{
    fprintf(stderr, "clrscr after %ld\n", stdout_bytes());
}
