// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
/* The least a primer can do: open the line, set 9600 8N1 raw, write 0xFF. The benchmark's floor. */
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include "line_9600.h"

int main(void)
{
    const char *line = getenv("PORTPRIME_COM1");
    int fd;

    if (line == NULL || (fd = open(line, O_RDWR | O_NOCTTY | O_NONBLOCK)) < 0)
        return 1;
    line_9600(fd);
    write(fd, "\xff", 1);
    close(fd);
    return 0;
}
