// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
/* The floors' one setting of the line: 9600 8N1, raw, no flow control. */
#ifndef PORTPRIME_BENCH_LINE_9600_H
#define PORTPRIME_BENCH_LINE_9600_H

#include <termios.h>

static void line_9600(int fd)
{
    struct termios t;

    tcgetattr(fd, &t);
    cfmakeraw(&t);
    cfsetspeed(&t, B9600);
    t.c_cflag &= ~(tcflag_t)(PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD;
    tcsetattr(fd, TCSANOW, &t);
}

#endif
